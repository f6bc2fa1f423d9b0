/*
 * Scalar references for the image effects that reproduce where the optimized code rounds to
 * nearest and where it truncates. Work is cut into bands as the parallel loops cut it, and which
 * rows or columns of a band a vector path covers depends on the SIMD form, the worker count and,
 * for the shadow, the address alignment; covered values are rounded, the rest truncated. Around
 * these sit random test images, a first-difference report, copies between byte_image and the
 * library's image types, and a scoped worker count kept in global storage.
 */
#include "support/effect_reference.h"

#include "hv/core/global_storage.h"
#include "hv/core/simd_availability.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>

namespace tw_test {

namespace {

// Inclusive bounds: first and last both belong to the band.
struct span {
    int first;
    int last;
};

// n - 1 parts of extent / n, then the rest; empty parts are left out.
std::vector<span> bands(int extent, int n)
{
    std::vector<span> out;
    // Example: extent 10 in 3 parts gives 0–2, 3–5 and 6–9; extent 2 in 4 parts gives size 0, so
    // only the last part, 0–1.
    int const size = extent / n;
    for (int i = 0; i < n - 1; ++i)
        if (size > 0)
            out.push_back({ i * size, (i + 1) * size - 1 });
    // False only for an empty extent, which then yields no bands at all.
    if ((n - 1) * size <= extent - 1)
        out.push_back({ (n - 1) * size, extent - 1 });
    return out;
}

// Clamping repeats the edge pixels for windows that reach past the image.
int clamp_to(int t, int n) { return std::min(std::max(t, 0), n - 1); }

// nearbyint rounds to nearest with ties to even under the default rounding mode.
int rounded(float v) { return std::clamp(int(std::nearbyint(v)), 0, 255); }

// int() truncates toward zero; negative results then clamp to 0.
int truncated(float v) { return std::clamp(int(v), 0, 255); }

// The columns of a band that its vector groups hold, counted from the band's
// first column.
int vector_columns(int n, effect_form form) { return form == effect_form::sse2 ? 16 * (n / 16) : 32 * (n / 32); }

// Rounds toward negative infinity, unlike integer division: floor_div(-3, 8) is -1, which matters
// when a band is shorter than eight rows.
int floor_div(int a, int b) { return int(std::floor(double(a) / double(b))); }

// Rows of a row band that the AVX2 groups of 8 hold, for the given bound of
// the groups' first rows.
std::vector<bool> grouped_rows(int height, int workers, int (*bound)(int last_row))
{
    // Each band marks groups of eight rows from its first row; both bounds keep the last group
    // inside the band.
    std::vector<bool> grouped(size_t(height), false);
    for (span b : bands(height, workers))
        for (int y = b.first; y <= bound(b.last); y += 8)
            for (int j = 0; j < 8; ++j)
                grouped[size_t(y + j)] = true;
    return grouped;
}

byte_image box_rows(byte_image const& img, int r, effect_form form, int workers)
{
    byte_image out = img;
    int const d = 2 * r + 1;
    float const k = 1.0f / float(d);
    // Four-byte images are rounded on every row; one-byte images are truncated unless AVX2 groups
    // their rows.
    std::vector<bool> grouped(size_t(img.height), img.bpp == 4);
    if (img.bpp == 1 && form == effect_form::avx2)
        grouped = grouped_rows(img.height, workers, [](int last) { return 8 * floor_div(last - 7, 8); });
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < img.bpp; ++c) {
                int s = 0;
                for (int t = x - r; t <= x + r; ++t)
                    s += img.at(clamp_to(t, img.width), y, c);
                // With r = 1 a sum of 5 gives 1.67: rounded 2, truncated 1.
                out.at(x, y, c) = grouped[size_t(y)] ? rounded(float(s) * k) : truncated(float(s) * k);
            }
    return out;
}

byte_image box_columns(byte_image const& img, int r, effect_form form, int workers)
{
    byte_image out = img;
    int const d = 2 * r + 1;
    float const k = 1.0f / float(d);
    for (span b : bands(img.width, workers)) {
        // For a band of 40 columns SSE2 covers 16 × 2 = 32 and AVX2 32 × 1 = 32; for 20 columns
        // SSE2 covers 16 and AVX2 none.
        int const vector_end = b.first + vector_columns(b.last - b.first + 1, form);
        for (int x = b.first; x <= b.last; ++x)
            for (int y = 0; y < img.height; ++y)
                for (int c = 0; c < img.bpp; ++c) {
                    int s = 0;
                    for (int t = y - r; t <= y + r; ++t)
                        s += img.at(x, clamp_to(t, img.height), c);
                    int v;
                    if (x < vector_end)
                        v = rounded(float(s) * k);
                    else
                        v = img.bpp == 4 ? s / d : truncated(float(s) * k);
                    out.at(x, y, c) = static_cast<unsigned char>(v);
                }
    }
    return out;
}

// Maps a window sum so that half of the full sum or less gives 0 and the full sum 255.
struct alpha_ramp {
    int half;
    float scale;

    explicit alpha_ramp(int r)
    {
        int const full = 255 * (2 * r + 1);
        // Truncated: for r = 1 the full sum is 765 and half is 382, not 382.5.
        half = int(float(full) * 0.5f);
        scale = 255.0f / float(full - half);
    }

    // Traced for r = 1: scale is 255 / 383, so a sum of 573 gives 191 × 0.6658 = 127.17, and both
    // roundings give 127.
    int operator()(int sum, bool vector) const
    {
        float const v = float(sum - half) * scale;
        return vector ? rounded(v) : truncated(v);
    }
};

// Bytes from an address to the next multiple of 32, capped at n: address 40 gives 24, an aligned
// address 0.
int64_t to_boundary(int64_t address, int64_t n) { return std::min(n, (32 - (address & 31)) & 31); }

} // namespace

// The form the library's own dispatch picks from its availability report.
effect_form dispatched_form() { return simd_availability::instance().avx2 ? effect_form::avx2 : effect_form::sse2; }

// Asks the processor directly through the compiler builtin, independent of the library's report.
bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

// The same seed gives the same image with the same standard library, since mt19937 is fully
// specified.
byte_image random_image(int width, int height, int bpp, unsigned seed, bool sparse)
{
    byte_image img { width, height, bpp, std::vector<unsigned char>(size_t(width) * height * bpp) };
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : img.bytes)
        b = static_cast<unsigned char>(byte(generator));
    if (sparse)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (byte(generator) < 85)
                    img.at(x, y, bpp - 1) = 0;
    return img;
}

// Empty when the images are equal; otherwise a size mismatch, or the first differing byte in
// row-major order.
std::string first_difference(byte_image const& got, byte_image const& want)
{
    std::ostringstream text;
    if (got.width != want.width || got.height != want.height || got.bpp != want.bpp) {
        text << "size " << got.width << "x" << got.height << "x" << got.bpp << " instead of " << want.width << "x"
             << want.height << "x" << want.bpp;
        return text.str();
    }
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            for (int c = 0; c < got.bpp; ++c)
                if (got.at(x, y, c) != want.at(x, y, c)) {
                    text << "pixel (" << x << ", " << y << ") byte " << c << ": " << int(got.at(x, y, c))
                         << " instead of " << int(want.at(x, y, c));
                    return text.str();
                }
    return {};
}

// The column pass reads the row pass's result, as the separable blur does.
byte_image box_blur_reference(byte_image const& img, int r, bool rows, bool columns, effect_form form, int workers)
{
    byte_image out = img;
    if (rows)
        out = box_rows(out, r, form, workers);
    if (columns)
        out = box_columns(out, r, form, workers);
    return out;
}

// Only alpha changes: a row pass into temp, then a column pass into out, with the same ramp and
// rounding rules as the box blur.
byte_image soft_alpha_shrink_reference(byte_image const& img, int r, effect_form form, int workers)
{
    alpha_ramp const ramp(r);
    int const w = img.width;
    int const h = img.height;
    std::vector<bool> grouped(size_t(h), false);
    if (form == effect_form::avx2)
        grouped = grouped_rows(h, workers, [](int last) { return 8 * (last / 8) - 8; });
    byte_image temp = img;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels with zero alpha are skipped and keep their alpha of 0.
            if (img.at(x, y, 3) == 0)
                continue;
            int s = 0;
            for (int t = x - r; t <= x + r; ++t)
                s += img.at(clamp_to(t, w), y, 3);
            temp.at(x, y, 3) = static_cast<unsigned char>(ramp(s, grouped[size_t(y)]));
        }
    byte_image out = img;
    for (span b : bands(w, workers)) {
        int const vector_end = b.first + vector_columns(b.last - b.first + 1, form);
        for (int x = b.first; x <= b.last; ++x)
            for (int y = 0; y < h; ++y) {
                // The column pass skips on temp, the row pass's result, not on the input.
                if (temp.at(x, y, 3) == 0)
                    continue;
                int s = 0;
                for (int t = y - r; t <= y + r; ++t)
                    s += temp.at(x, clamp_to(t, h), 3);
                out.at(x, y, 3) = static_cast<unsigned char>(ramp(s, x < vector_end));
            }
    }
    return out;
}

// A two-pass blur of a one-byte coverage mask: the row pass averages the window and truncates, the
// column pass applies the half-to-full ramp, and zeros stay zero in both.
byte_image coverage_blur_reference(byte_image const& img, int r)
{
    int const w = img.width;
    int const h = img.height;
    // 255 / (255 × (2r + 1)) is simply 1 / (2r + 1), the average over the window.
    float const row_factor = 255.0f / float(255 * (2 * r + 1));
    byte_image temp = img;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int t = x - r; t <= x + r; ++t)
                s += img.at(clamp_to(t, w), y);
            temp.at(x, y) = img.at(x, y) == 0 ? 0 : static_cast<unsigned char>(truncated(float(s) * row_factor));
        }
    float const full = float(255 * (2 * r + 1));
    // Unlike alpha_ramp, half stays fractional: 382.5 for r = 1.
    float const half = 0.5f * full;
    float const factor = 255.0f / (full - half);
    byte_image out = img;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (temp.at(x, y) == 0)
                continue;
            int s = 0;
            for (int t = y - r; t <= y + r; ++t)
                s += temp.at(x, clamp_to(t, h));
            out.at(x, y) = static_cast<unsigned char>(truncated((float(s) - half) * factor));
        }
    return out;
}

// A pixel becomes 0 when any pixel in its (2r + 1)² window is 0; the window is cut at the image
// edge rather than clamped.
byte_image coverage_shrink_reference(byte_image const& img, int r)
{
    byte_image out = img;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int v = std::max(0, y - r); v <= std::min(img.height - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(img.width - 1, x + r); ++u)
                    if (img.at(u, v) == 0)
                        out.at(x, y) = 0;
    return out;
}

// Builds a shadow from the alpha channel, subtracts a shifted and blurred mask of the same alpha,
// premultiplies the colour by alpha, then adds the shadow to alpha. Blur radii are fractions of
// the longer side, and rounding follows the vector coverage of each row band.
byte_image shadow_reference(byte_image const& img, float strength, float shadow_blur, float mask_blur, float mask_shift,
    float mask_preblur, effect_form form, effect_form blur_form, int workers, int view_offset, int shadow_offset)
{
    int const w = img.width;
    int const h = img.height;
    // The negated test also returns the image unchanged when strength is NaN.
    if (w == 0 || h == 0 || !(strength > 0.0f))
        return img;
    byte_image shadow { w, h, 1, std::vector<unsigned char>(size_t(w) * h) };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shadow.at(x, y) = img.at(x, y, 3);
    float const longer = float(std::max(w, h));
    // Radii are truncated: a 200 × 100 image with shadow_blur 0.02 gives c = 4.
    int const c = int(longer * shadow_blur);
    int const g = int(longer * mask_blur);
    int const s = int(longer * mask_shift);
    int const d = int(longer * mask_preblur);
    byte_image mask = shadow;
    // Mask row y takes alpha row y + s; rows whose source is outside the image become 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.at(x, y) = y + s >= 0 && y + s < h ? shadow.at(x, y + s) : 0;

    if (d > 0)
        mask = box_blur_reference(mask, d, true, false, blur_form, workers);
    // After the row preblur any nonzero value becomes fully set, so the mask is 0 or 255.
    for (auto& b : mask.bytes)
        b = b != 0 ? 255 : 0;
    if (g > 0)
        for (int i = 0; i < 3; ++i)
            mask = box_blur_reference(mask, g, true, true, blur_form, workers);

    if (c > 0)
        for (int i = 0; i < 2; ++i)
            shadow = box_blur_reference(shadow, c, true, true, blur_form, workers);
    for (span b : bands(h, workers)) {
        // Band rows are contiguous in the one-byte image, so a band is the byte range first to
        // first + n.
        int64_t const first = int64_t(b.first) * w;
        int64_t const n = int64_t(b.last - b.first + 1) * w;
        int64_t head = n;
        int64_t blocks = 0;
        if (form == effect_form::avx2) {
            // Traced with shadow_offset 0, first 100 and n 300: 100 & 31 = 4 gives a head of 28,
            // then 272 / 32 = 8 blocks, so bytes 28–283 are rounded and the rest truncated.
            head = to_boundary(shadow_offset + first, n);
            blocks = (n - head) / 32;
        }
        for (int64_t i = 0; i < n; ++i) {
            unsigned char& v = shadow.bytes[size_t(first + i)];
            // The product is capped at 255 before it is rounded or truncated.
            float const product = std::min(float(v) * strength, 255.0f);
            bool const vector = i >= head && i < head + 32 * blocks;
            v = static_cast<unsigned char>(vector ? rounded(product) : truncated(product));
        }
    }
    if (c > 0)
        shadow = box_blur_reference(shadow, c, true, true, blur_form, workers);

    // The mask is subtracted byte by byte, floored at 0.
    for (size_t i = 0; i < shadow.bytes.size(); ++i)
        shadow.bytes[i] = static_cast<unsigned char>(std::max(0, shadow.bytes[i] - mask.bytes[i]));

    byte_image out = img;
    for (span b : bands(h, workers)) {
        int64_t const first = int64_t(b.first) * w;
        int64_t const n = int64_t(b.last - b.first + 1) * w;
        int64_t head = n;
        int64_t blocks = 0;
        if (form == effect_form::avx2) {
            // Alignment is in bytes of the four-byte view, so head becomes pixels: view_offset 0
            // and first 10 give 40 bytes, 24 to the boundary, 6 pixels.
            head = to_boundary(view_offset + 4 * first, 4 * n) / 4;
            // Blocks are eight pixels, 32 bytes, and never more than n / 32: with n = 100 and head
            // 6 that is min(3, 11), so pixels 6–29 are rounded.
            blocks = std::min(n / 32, (n - head) / 8);
        }
        for (int64_t i = 0; i < n; ++i) {
            unsigned char* const p = &out.bytes[size_t(first + i) * 4];
            int const a = p[3];
            bool const vector = i >= head && i < head + 8 * blocks;
            float const af = float(a) * (1.0f / 255.0f);
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<unsigned char>(vector ? rounded(float(p[ch]) * af) : p[ch] * a / 255);
            // Alpha gains the shadow and is capped at 255.
            p[3] = static_cast<unsigned char>(std::min(255, a + shadow.bytes[size_t(first + i)]));
        }
    }
    return out;
}

// Copies row by row because each image type reaches its rows its own way and the image's rows may
// be longer than the byte_image's packed rows; the image must be at least from's size.
template <typename Impl> void put_bytes(hv::image_unified<Impl>& img, byte_image const& from)
{
    size_t const row = size_t(from.width) * from.bpp;
    for (int y = 0; y < from.height; ++y) {
        unsigned char* out;
        if constexpr (std::is_same<Impl, hv::image_crossbreed>::value)
            out = img.impl.bits() + int64_t(y) * img.impl.bytesPerLine();
        else if constexpr (std::is_same<Impl, hv::image_freeimage>::value)
            out = img.impl.data_row(y);
        else
            out = img.impl.row(y);
        std::memcpy(out, from.bytes.data() + row * y, row);
    }
}

template <typename Impl> byte_image get_bytes(hv::image_unified<Impl> const& img)
{
    // The copy's rows are packed with no padding, whatever the image's row length.
    byte_image out { img.width(), img.height(), img.bytes_per_pixel(), {} };
    size_t const row = size_t(out.width) * out.bpp;
    out.bytes.resize(row * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.bytes.data() + row * y, img.row(y), row);
    return out;
}

template <typename Impl> hv::image_unified<Impl> make_image(byte_image const& from)
{
    hv::image_unified<Impl> img;
    // A one-byte image of this type is built from a single-channel pixel value; every other case
    // uses the image's width and height constructor.
    if constexpr (std::is_same<Impl, hv::image_freeimage>::value) {
        if (from.bpp == 1)
            img.impl = hv::image_freeimage(from.width, from.height, hv::pixel<1, unsigned char>(0));
        else
            img = hv::image_unified<Impl>(from.width, from.height, false);
    } else {
        img = hv::image_unified<Impl>(from.width, from.height, false);
    }
    put_bytes(img, from);
    return img;
}

// The templates are defined in this file, so only these four image types are instantiated for
// other files to link against.
template void put_bytes(hv::image_unified<hv::image_simple<1, unsigned char>>&, byte_image const&);
template void put_bytes(hv::image_unified<hv::image_simple<4, unsigned char>>&, byte_image const&);
template void put_bytes(hv::image_unified<hv::image_crossbreed>&, byte_image const&);
template void put_bytes(hv::image_unified<hv::image_freeimage>&, byte_image const&);
template byte_image get_bytes(hv::image_unified<hv::image_simple<1, unsigned char>> const&);
template byte_image get_bytes(hv::image_unified<hv::image_simple<4, unsigned char>> const&);
template byte_image get_bytes(hv::image_unified<hv::image_crossbreed> const&);
template byte_image get_bytes(hv::image_unified<hv::image_freeimage> const&);
template hv::image_unified<hv::image_simple<1, unsigned char>> make_image(byte_image const&);
template hv::image_unified<hv::image_simple<4, unsigned char>> make_image(byte_image const&);
template hv::image_unified<hv::image_crossbreed> make_image(byte_image const&);
template hv::image_unified<hv::image_freeimage> make_image(byte_image const&);

// Sets the worker count under "custom_core_count" while the object lives, under the storage's
// lock; the destructor erases the key, ending the override.
scoped_worker_count::scoped_worker_count(int n)
{
    std::lock_guard<std::mutex> lock(hv::global_storage<std::string, int>::lock());
    hv::global_storage<std::string, int>::data()["custom_core_count"] = n;
}

scoped_worker_count::~scoped_worker_count()
{
    std::lock_guard<std::mutex> lock(hv::global_storage<std::string, int>::lock());
    hv::global_storage<std::string, int>::data().erase("custom_core_count");
}

} // namespace tw_test
