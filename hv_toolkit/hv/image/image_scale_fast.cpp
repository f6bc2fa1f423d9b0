/*
 * Nearest-neighbour scaling of image_unified, plain and with a translation, for every
 * implementation instantiated at the end. scaled_fast maps each destination pixel to one source
 * pixel by the size ratio: the FreeImage form rounds in float for 1-byte pixels and uses 10-bit
 * fixed point for 4-byte ones, while the other forms truncate and clamp to the last row and
 * column. scaled_and_translated_fast samples source = i·scale + offset and leaves every pixel that
 * falls outside the source zero. Rows or bands are handed to workers through
 * image_threaded_process, and each worker reads the source through a captured pointer.
 */
#include "hv/core/assert.h"
#include "hv/core/timer.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace hv {

namespace {

// Compile-time switch between the FreeImage branches and the generic ones.
template <typename Impl> constexpr bool is_freeimage = std::is_same<Impl, image_freeimage>::value;

// The FreeImage forms copy 1- or 4-byte pixels only; other depths are
// refused on the calling thread, before any worker reads a pixel.
void require_one_or_four_bytes(int pixel_size)
{
    // Checked before any worker starts, so the throw reaches the caller directly.
    if (pixel_size != 1 && pixel_size != 4)
        throw exception("ERROR: only 1 and 4 BPP supported");
}

// A FreeImage result in the source's depth (1 or 4 bytes) whose pixels are
// all written by the caller.
image_unified<image_freeimage> freeimage_result(int w, int h, int pixel_size)
{
    image_unified<image_freeimage> result;
    // Nothing here clears the pixels, so the worker must write all w pixels of every row.
    result.impl = image_freeimage::unfilled(w, h, pixel_size);
    return result;
}

// The same, of any depth, zero where the caller writes nothing: a 32-bit
// bitmap, which FreeImage clears, converted to that depth.
image_unified<image_freeimage> zeroed_freeimage_result(int w, int h, int pixel_size)
{
    image_unified<image_freeimage> result;
    // The bitmap is made at 32 bits first and converted only when the source depth differs.
    result.impl = image_freeimage(w, h, false);
    if (pixel_size != 4)
        result.impl.set_bytes_per_pixel(pixel_size);
    return result;
}

// Destination row runs of the pixel-iterator form, walked row by row.
template <typename F> void each_row_of_run(unified_pixel_iterator<image_freeimage> begin,
                                           unified_pixel_iterator<image_freeimage> end, F fn)
{
    // A null start or a non-positive pitch means there are no rows to walk.
    if (!begin.pixel || begin.pitch <= 0)
        return;
    for (auto* row = static_cast<unsigned char*>(begin.pixel); row < static_cast<unsigned char*>(end.pixel);
         row += begin.pitch) {
        // The iterator is moved to each row's start so that row() reports that row's index.
        begin.pixel = row;
        fn(row, begin.row());
    }
}

// A centring offset as an int: beyond the int range (a scale of ±1e30 or an
// infinite one) it is held at the range's end, where it samples nothing as
// the exact offset would; not a number (a NaN scale, which samples nothing
// anyway) it is 0.
int offset_of(float v)
{
    if (std::isnan(v))
        return 0;
    // 2147483520 is the largest float below 2^31; 2^31 itself would overflow the cast, while -2^31
    // is exact.
    return static_cast<int>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// width x height x bytes per pixel for the timer's rate, held at the largest
// count where the product passes it.
uint64_t byte_count(int width, int height, int pixel_size)
{
    if (width <= 0 || height <= 0 || pixel_size <= 0)
        return 0;
    uint64_t bytes = 0;
    // A product that overflows saturates to UINT64_MAX instead of wrapping.
    if (__builtin_mul_overflow(uint64_t(width), uint64_t(height), &bytes)
        || __builtin_mul_overflow(bytes, uint64_t(pixel_size), &bytes))
        return UINT64_MAX;
    return bytes;
}

// Source index of destination index i at source = i·scale + offset (single
// precision), or -1 when it falls outside 0..extent-1 after truncation.
inline int sampled(int i, float scale, float offset, int extent)
{
    float const v = static_cast<float>(i) * scale + offset;
    // The test keeps values above -1 because truncation sends -0.5 to 0, a valid index. NaN fails
    // both comparisons and gives -1. With extent 10, v = 9.99 gives 9 and v = 10 gives -1.
    if (!(v > -1.0f && v < static_cast<float>(extent)))
        return -1;
    return static_cast<int>(v);
}

} // namespace

template <typename Impl> image_unified<Impl> image_unified<Impl>::scaled_fast(int w, int h) const
{
    if constexpr (is_freeimage<Impl>) {
        // Non-positive destination sizes fall back to 10.
        w = w <= 0 ? 10 : w;
        h = h <= 0 ? 10 : h;
        int const sw = width();
        int const sh = height();
        // Sources smaller than 3 in either direction come back unscaled.
        if (sw < 3 || sh < 3)
            return *this;
        int const pixel_size = bytes_per_pixel();
        require_one_or_four_bytes(pixel_size);
        image_unified result = freeimage_result(w, h, pixel_size);
        image_unified const* const source = this;
        if (pixel_size == 1) {
            // Worked case: sw = 100 and w = 40 give rx = 2.5, so x = 3 reads column int(7.5 + 0.5)
            // = 8.
            float const rx = float(sw) / float(w);
            float const ry = float(sh) / float(h);
            image_threaded_process(result, [source, rx, ry, w](image_unified&, unified_pixel_iterator<Impl> begin,
                                                               unified_pixel_iterator<Impl> end, unsigned) {
                each_row_of_run(begin, end, [&](unsigned char* row, int y) {
                    int const sy = static_cast<int>(float(y) * ry + 0.5f);
                    for (int x = 0; x < w; ++x)
                        row[x] = source->impl.get8(static_cast<int>(float(x) * rx + 0.5f), sy);
                });
            });
        } else {
            // Ratios carry 10 fractional bits. Adding 1536 before dividing adds 1.5 source pixels
            // and truncates: with sw = 200 and w = 100, fx = 2048, so x = 10 reads column (20480 +
            // 1536) / 1024 = 21.
            int64_t const fx = int64_t(sw) * 1024 / w;
            int64_t const fy = int64_t(sh) * 1024 / h;
            image_threaded_process(result, [source, fx, fy, w](image_unified&, unified_pixel_iterator<Impl> begin,
                                                               unified_pixel_iterator<Impl> end, unsigned) {
                each_row_of_run(begin, end, [&](unsigned char* row, int y) {
                    // The product is computed in 64 bits and held at INT32_MAX before narrowing to
                    // int.
                    int const sy = int(std::min<int64_t>((y * fy + 1536) / 1024, INT32_MAX));
                    auto* out = reinterpret_cast<pixel_argb*>(row);
                    for (int x = 0; x < w; ++x)
                        out[x] = source->impl.get(int(std::min<int64_t>((x * fx + 1536) / 1024, INT32_MAX)), sy);
                });
            });
        }
        return result;
    } else {
        // An empty source is returned as it is.
        int const sw = width();
        int const sh = height();
        if (sw <= 0 || sh <= 0)
            return *this;
        // Non-positive sizes become 1 here, not 10 as in the FreeImage branch.
        w = std::max(w, 1);
        h = std::max(h, 1);
        image_unified result(w, h, false);
        // An empty result has no rows to write, so it is returned before any worker runs.
        if (result.empty())
            return result;
        float const rx = float(sw) / float(w);
        float const ry = float(sh) / float(h);
        constexpr int size = sizeof(pixel_type);
        image_unified const* const source = this;
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, w, h),
            [source, rx, ry, sw, sh](image_unified& img, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    // Truncation with a clamp, so float error can never pick a row past the last.
                    // For example, sh = 3 and h = 2 give ry = 1.5, so y = 1 reads row 1.
                    int const sy = std::min(static_cast<int>(float(y) * ry), sh - 1);
                    unsigned char const* const from = source->row(sy);
                    unsigned char* const to = img.row(y);
                    for (int x = band.left(); x <= band.right(); ++x) {
                        int const sx = std::min(static_cast<int>(float(x) * rx), sw - 1);
                        // Each pixel is copied whole, as sizeof(pixel_type) bytes.
                        std::memcpy(to + std::ptrdiff_t(x) * size, from + std::ptrdiff_t(sx) * size, size);
                    }
                }
            },
            false);
        return result;
    }
}

template <typename Impl>
image_unified<Impl> image_unified<Impl>::scaled_and_translated_fast(int dx, int dy, int w, int h, float scale,
                                                                    [[maybe_unused]] bool centre) const
{
    // An empty source counts as 0 x 0, so the check further down returns the blank result.
    int const sw = empty() ? 0 : width();
    int const sh = empty() ? 0 : height();
    int pixel_size = sizeof(pixel_type);
    // The FreeImage form reports its time on every road out.
    std::optional<timer> t;
    image_unified result;
    if constexpr (is_freeimage<Impl>) {
        pixel_size = empty() ? 0 : bytes_per_pixel();
        // The byte count uses the larger of the source and destination extents, saturated by
        // byte_count.
        t.emplace("hv::image_unified<hv::image_freeimage> hv::image_unified<hv::image_freeimage>::scaled_and_"
                  "translated_fast(int, int, int, int, float, bool) const [Impl = hv::image_freeimage] " +
                      std::to_string(w) + "x" + std::to_string(h),
                  true, byte_count(std::max(sw, w), std::max(sh, h), pixel_size));
        // The default of 10 differs from the generic default of 2.
        w = w <= 0 ? 10 : w;
        h = h <= 0 ? 10 : h;
        if (sw < 3 || sh < 3)
            return image_unified(w, h, true);
        result = zeroed_freeimage_result(w, h, pixel_size);
        // The zeroed result is allocated before the depth check; a throw here discards it.
        require_one_or_four_bytes(pixel_size);
        if (centre) {
            // The integer centre of the source (sw / 2) is scaled and offset by the destination's
            // centre. For example, sw = 100, scale 0.5 and w = 40 give -25 + 20 = -5.
            dx = offset_of(-float(sw / 2) * scale + float(w / 2));
            dy = offset_of(-float(sh / 2) * scale + float(h / 2));
        }
    } else {
        w = w <= 0 ? 2 : w;
        h = h <= 0 ? 2 : h;
        result = image_unified(w, h, false);
        // Cleared up front because unsampled pixels are never written.
        result.fill(pixel_type());
    }
    // Empty sources and empty results leave the blank result as the answer.
    if (result.empty() || sw <= 0 || sh <= 0)
        return result;
    image_unified const* const source = this;
    float const offset_x = static_cast<float>(dx);
    float const offset_y = static_cast<float>(dy);
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h),
        [source, scale, offset_x, offset_y, sw, sh, pixel_size](image_unified& img, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                // A row whose source row falls outside the source stays zero; the whole row is
                // skipped.
                int const sy = sampled(y, scale, offset_y, sh);
                if (sy < 0)
                    continue;
                unsigned char const* const from = source->row(sy);
                unsigned char* const to = img.row(y);
                for (int x = band.left(); x <= band.right(); ++x) {
                    int const sx = sampled(x, scale, offset_x, sw);
                    // Columns are sampled the same way, one at a time, within a sampled row.
                    if (sx >= 0)
                        std::memcpy(to + std::ptrdiff_t(x) * pixel_size, from + std::ptrdiff_t(sx) * pixel_size,
                                    size_t(pixel_size));
                }
            }
        },
        false);
    return result;
}

// Explicit instantiations keep these definitions in this file for the four implementations.
template image_unified<image_simple<1, unsigned char>> image_unified<image_simple<1, unsigned char>>::scaled_fast(int, int) const;
template image_unified<image_simple<4, unsigned char>> image_unified<image_simple<4, unsigned char>>::scaled_fast(int, int) const;
template image_unified<image_freeimage> image_unified<image_freeimage>::scaled_fast(int, int) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::scaled_fast(int, int) const;
template image_unified<image_simple<1, unsigned char>>
image_unified<image_simple<1, unsigned char>>::scaled_and_translated_fast(int, int, int, int, float, bool) const;
template image_unified<image_simple<4, unsigned char>>
image_unified<image_simple<4, unsigned char>>::scaled_and_translated_fast(int, int, int, int, float, bool) const;
template image_unified<image_freeimage>
image_unified<image_freeimage>::scaled_and_translated_fast(int, int, int, int, float, bool) const;
template image_unified<image_crossbreed>
image_unified<image_crossbreed>::scaled_and_translated_fast(int, int, int, int, float, bool) const;

} // namespace hv
