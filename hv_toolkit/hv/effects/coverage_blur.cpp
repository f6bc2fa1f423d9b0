/*
 * Blurs a 1-byte coverage plane in two passes over a same-size temporary, run by run_two_passes.
 * rows_pass stores each non-zero byte's truncated row-window mean in the temporary and 0
 * elsewhere. columns_pass sums those means down each column window and stretches the sum. All four
 * drivers share one scalar template, so neither form nor store changes the bytes.
 */
#include "hv/effects/coverage_blur.h"

#include "hv/effects/effect_planes.h"

#include <algorithm>

namespace hv {

namespace {

using effects::plane;

// Casting to int truncates toward zero before the clamp, so -0.5 gives 0 and 255.9 gives 255.
inline unsigned char truncated_byte(float v)
{
    return static_cast<unsigned char>(std::clamp(static_cast<int>(v), 0, 255));
}

void rows_pass(plane src, plane dst, QRect band, int r)
{
    // The factor is 1 / (2r + 1): with r = 1, row values 10, 20, 31 sum to 61 and store 20.
    float const factor = 255.0f / static_cast<float>(255 * (2 * r + 1));
    for (int y = band.top(); y <= band.bottom(); ++y) {
        unsigned char const* const in = src.row(y);
        unsigned char* const out = dst.row(y);
        effects::running_window(
            src.width, r, [in](int x) { return int(in[x]); },
            [in, out, factor](
                int x, int s) { out[x] = in[x] == 0 ? 0 : truncated_byte(static_cast<float>(s) * factor); });
    }
}

void columns_pass(plane src, plane dst, QRect band, int r)
{
    float const full = static_cast<float>(255 * (2 * r + 1));
    float const half = 0.5f * full;
    // Since half = full / 2, the factor is 2 / (2r + 1): with r = 1, full = 765 and half = 382.5,
    // so a column sum of 500 gives 117.5 * 255 / 382.5 = 78.3, stored as 78, and any sum at or
    // below 382.5 gives 0.
    float const factor = 255.0f / (full - half);
    for (int x = band.left(); x <= band.right(); ++x) {
        unsigned char const* const in = src.first + x;
        unsigned char* const out = dst.first + x;
        std::ptrdiff_t const in_stride = src.stride;
        std::ptrdiff_t const out_stride = dst.stride;
        effects::running_window(
            src.height, r, [in, in_stride](int y) { return int(in[y * in_stride]); },
            [=](int y, int t) {
                // Image bytes whose temporary byte is 0, every original zero among them, keep
                // their value.
                if (in[y * in_stride] != 0)
                    out[y * out_stride] = truncated_byte((static_cast<float>(t) - half) * factor);
            });
    }
}

// The 256-bit form differs from the 128-bit one only in how it could form
// the first window sums; the values are the same, so both run these passes.
template <typename Impl> void coverage_blur_driver(image_unified<Impl>& img, int r)
{
    effects::run_two_passes(
        img, "blur_transparent_adjacent_bpp1 total blur", uint64_t(img.width()) * uint64_t(img.height()),
        [r](plane src, plane dst, QRect band) { rows_pass(src, dst, band, r); },
        [r](plane src, plane dst, QRect band) { columns_pass(src, dst, band, r); });
}

} // namespace

void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    coverage_blur_driver(img, radius);
}

void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    coverage_blur_driver(img, radius);
}

void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    coverage_blur_driver(img, radius);
}

void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    coverage_blur_driver(img, radius);
}

template <typename Impl> void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius)
{
    assert_check(img.bytes_per_pixel() == 1, __FILE__, __LINE__, __PRETTY_FUNCTION__, "img.bytes_per_pixel()==1");
    // Returns on radius <= 0 and refuses radii above max_radius before choosing the driver by form
    // and store.
    effects::run_bpp1_driver(img, radius, "blur_transparent_adjacent",
        {&blur_transparent_adjacent_bpp1_sse2_simple1, &blur_transparent_adjacent_bpp1_avx2_simple1, &blur_transparent_adjacent_bpp1_sse2_freeimage, &blur_transparent_adjacent_bpp1_avx2_freeimage});
}

template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);

} // namespace hv
