/*
 * Implements fill and translated for the image_unified stores, with explicit instantiations for
 * the five store types. Both split the image into row bands that image_threaded_process runs. fill
 * writes each row with fill_row, which uses SSE2 streaming stores for 1- and 4-byte pixels and
 * 48-byte groups for 3-byte ones. translated fills a new image with the given value and then
 * copies the overlapping part of each source row into it.
 */
#include "hv/core/assert.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <QRect>

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace hv {

namespace {

// The pixel value repeated over 16 bytes (1- and 4-byte pixels).
template <int Size> __m128i replicated(unsigned char const* value)
{
    // Only sizes 1 and 4 reach here; the 4-byte value is read through memcpy, so its alignment
    // does not matter.
    if constexpr (Size == 1) {
        return _mm_set1_epi8(static_cast<char>(value[0]));
    } else {
        int32_t v;
        std::memcpy(&v, value, 4);
        return _mm_set1_epi32(v);
    }
}

// Single pixels up to the first 16-byte boundary, streaming stores over the
// aligned middle, single pixels after it; nothing past the row's last pixel.
template <int Size> void fill_row(unsigned char* row, int width, unsigned char const* value)
{
    unsigned char* p = row;
    unsigned char* const end = row + std::ptrdiff_t(width) * Size;
    // E.g. a row that starts 8 bytes past a boundary, with 4-byte pixels, gets two single pixels
    // before the streaming stores begin.
    while (p < end && (reinterpret_cast<uintptr_t>(p) & 15) != 0) {
        std::memcpy(p, value, Size);
        p += Size;
    }
    // A 4-byte row that does not start on a pixel multiple of 4 bytes never
    // reaches a boundary by whole pixels; it is written pixel by pixel.
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) {
        __m128i const v = replicated<Size>(value);
        // The loop stops with under 16 bytes left: an aligned row of 10 four-byte pixels gets two
        // stores covering 32 bytes, then two single pixels.
        for (; end - p >= 16; p += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    }
    for (; p < end; p += Size)
        std::memcpy(p, value, Size);
}

// 3-byte pixels: 16 pixels (48 bytes) at a time with ordinary stores.
template <> void fill_row<3>(unsigned char* row, int width, unsigned char const* value)
{
    // 48 bytes are both whole pixels and whole 16-byte blocks; e.g. width 35 takes two groups and
    // then three single pixels.
    unsigned char group[48];
    for (int i = 0; i < 16; ++i)
        std::memcpy(group + 3 * i, value, 3);
    int x = 0;
    for (; x + 16 <= width; x += 16)
        std::memcpy(row + std::ptrdiff_t(x) * 3, group, 48);
    for (; x < width; ++x)
        std::memcpy(row + std::ptrdiff_t(x) * 3, value, 3);
}

template <typename Impl> void require_four_bytes(image_unified<Impl> const& image, char const* function)
{
    // Only FreeImage stores are checked, because their pixel size is known only at run time; an
    // empty image passes.
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        assert_check(image.empty() || image.bytes_per_pixel() == 4, __FILE__, __LINE__, function,
                     "bytes_per_pixel()==4");
}

} // namespace

template <typename Impl> void image_unified<Impl>::fill(pixel_type value)
{
    require_four_bytes(*this, __PRETTY_FUNCTION__);
    if (empty())
        return;
    constexpr int size = sizeof(pixel_type);
    int const w = width();
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, height()),
        [value, w](image_unified<Impl>& img, QRect band) {
            auto const* bytes = reinterpret_cast<unsigned char const*>(&value);
            for (int y = band.top(); y <= band.bottom(); ++y)
                fill_row<size>(img.row(y), w, bytes);
            // Streaming stores are weakly ordered: they must be visible
            // before the band reports itself done to the waiting caller.
            _mm_sfence();
        },
        false);
}

template <typename Impl> image_unified<Impl> image_unified<Impl>::translated(int dx, int dy, pixel_type value) const
{
    if (dx == 0 && dy == 0)
        return *this;
    require_four_bytes(*this, __PRETTY_FUNCTION__);
    int const w = empty() ? 0 : width();
    int const h = empty() ? 0 : height();
    image_unified result(w, h, false);
    result.fill(value);
    // These are 64-bit so that negating INT_MIN cannot overflow: dx = INT_MIN becomes 2147483648,
    // which is at least w, so the filled result is returned.
    int64_t const shift_x = dx;
    int64_t const shift_y = dy;
    if (result.empty() || (shift_x < 0 ? -shift_x : shift_x) >= w || (shift_y < 0 ? -shift_y : shift_y) >= h)
        return result;
    // E.g. w = 10, dx = 3: result columns 0..6 take source columns 3..9, and columns 7..9 keep the
    // value; dx = -3 puts source columns 0..6 into columns 3..9.
    int const first = dx < 0 ? -dx : 0;
    int const last = dx < 0 ? w - 1 : w - 1 - dx;
    size_t const bytes = size_t(last - first + 1) * sizeof(pixel_type);
    image_unified const* const source = this;
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h),
        [source, dx, dy, h, first, bytes](image_unified<Impl>& img, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                // Result row y takes source row y - dy; e.g. dy = 2 leaves rows 0 and 1 with the
                // value.
                int const from = y - dy;
                if (from < 0 || from >= h)
                    continue;
                std::memcpy(img.row(y) + std::ptrdiff_t(first) * sizeof(pixel_type),
                            source->row(from) + std::ptrdiff_t(first + dx) * sizeof(pixel_type), bytes);
            }
        },
        false);
    return result;
}

// These templates are defined in this file, so they exist only for the store types instantiated
// here.
template void image_unified<image_simple<1, unsigned char>>::fill(pixel<1, unsigned char>);
template void image_unified<image_simple<3, unsigned char>>::fill(pixel<3, unsigned char>);
template void image_unified<image_simple<4, unsigned char>>::fill(pixel<4, unsigned char>);
template void image_unified<image_freeimage>::fill(pixel_argb);
template void image_unified<image_crossbreed>::fill(pixel_argb);
template image_unified<image_simple<1, unsigned char>>
image_unified<image_simple<1, unsigned char>>::translated(int, int, pixel<1, unsigned char>) const;
template image_unified<image_simple<3, unsigned char>>
image_unified<image_simple<3, unsigned char>>::translated(int, int, pixel<3, unsigned char>) const;
template image_unified<image_simple<4, unsigned char>>
image_unified<image_simple<4, unsigned char>>::translated(int, int, pixel<4, unsigned char>) const;
template image_unified<image_freeimage> image_unified<image_freeimage>::translated(int, int, pixel_argb) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::translated(int, int, pixel_argb) const;

} // namespace hv
