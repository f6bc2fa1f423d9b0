/*
 * Shrinks a 1-byte coverage plane in two passes over a same-size temporary, run by run_two_passes.
 * rows_pass writes 255 into the temporary where the row window holds no zero, and 0 otherwise.
 * columns_pass counts the temporary's zeros down each column window and clears the image byte when
 * it finds one, so a byte is cleared exactly when its square holds a zero. Bytes never cleared
 * keep their value.
 */
#include "hv/effects/coverage_shrink.h"

#include "hv/effects/effect_planes.h"


namespace hv {

namespace {

using effects::plane;

// The temporary plane holds 255 where the row window has no zero, else 0.
void rows_pass(plane src, plane dst, QRect band, int r)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        unsigned char const* const in = src.row(y);
        unsigned char* const out = dst.row(y);
        // Edge positions are repeated by running_window, which adds no zero beyond those already
        // in the line.
        effects::running_window(
            src.width, r, [in](int x) { return in[x] == 0 ? 1 : 0; },
            [out](int x, int zeros) { out[x] = zeros == 0 ? 255 : 0; });
    }
}

void columns_pass(plane src, plane dst, QRect band, int r)
{
    for (int x = band.left(); x <= band.right(); ++x) {
        unsigned char const* const in = src.first + x;
        unsigned char* const out = dst.first + x;
        std::ptrdiff_t const in_stride = src.stride;
        std::ptrdiff_t const out_stride = dst.stride;
        effects::running_window(
            src.height, r, [in, in_stride](int y) { return in[y * in_stride] == 0 ? 1 : 0; },
            [out, out_stride](int y, int zeros) {
                // With r = 1, a single 0 at (5, 5) zeros the temporary at x 4 ... 6 of row 5, and
                // this clears the image over x 4 ... 6 and y 4 ... 6.
                if (zeros != 0)
                    out[y * out_stride] = 0;
            });
    }
}

// Counts are exact in any lane, so the 256-bit form runs these passes too.
template <typename Impl> void coverage_shrink_driver(image_unified<Impl>& img, int r)
{
    effects::run_two_passes(
        img, "shrink_from_transparent_bpp1 total shrink", uint64_t(img.width()) * uint64_t(img.height()),
        [r](plane src, plane dst, QRect band) { rows_pass(src, dst, band, r); },
        [r](plane src, plane dst, QRect band) { columns_pass(src, dst, band, r); });
}

} // namespace

void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    coverage_shrink_driver(img, radius);
}

void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    coverage_shrink_driver(img, radius);
}

void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    coverage_shrink_driver(img, radius);
}

void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    coverage_shrink_driver(img, radius);
}

template <typename Impl> void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    // The radius test, the max_radius limit and the choice of form and store are left to
    // run_bpp1_driver.
    assert_check(img.bytes_per_pixel() == 1, __FILE__, __LINE__, __PRETTY_FUNCTION__, "img.bytes_per_pixel()==1");
    effects::run_bpp1_driver(img, radius, "shrink_from_transparent",
        {&shrink_from_transparent_bpp1_sse2_simple1, &shrink_from_transparent_bpp1_avx2_simple1, &shrink_from_transparent_bpp1_sse2_freeimage, &shrink_from_transparent_bpp1_avx2_freeimage});
}

template void shrink_from_transparent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);

} // namespace hv
