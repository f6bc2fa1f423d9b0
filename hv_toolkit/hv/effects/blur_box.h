#pragma once
// Box blur: every byte becomes the mean of the same byte over 2r + 1
// positions along the row, the column, or both (the square), edge pixels
// repeated outward. Running sums keep the cost independent of the radius.
// Vector lanes round to nearest even, scalar lanes truncate; which lanes a
// pixel falls into depends on the form and on the band layout.
#include "hv/image/image_unified.h"

namespace hv {

// Dispatchers: check the pixel size, then run the AVX2 or the SSE2 driver.
// Instances: blur_box_bpp1 for image_simple<1> and image_freeimage (8-bit),
// blur_box_bpp4 for image_simple<4>, image_crossbreed and image_freeimage.
template <typename Impl> void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns);
template <typename Impl> void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns);

// Drivers, entered with radius >= 1.
void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_sse2(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_avx2(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_simple4(
    image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_simple4(
    image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);

} // namespace hv
