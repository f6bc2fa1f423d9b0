#pragma once
// Soft blur of a 1-byte coverage plane next to its transparent (0) pixels:
// every covered pixel takes the mean of its (2r + 1)^2 square, stretched so
// that half covered or less gives 0 and fully covered gives 255. Zeros stay
// zero. Every value goes through truncating scalar steps, so both forms give
// the same bytes.
#include "hv/image/image_unified.h"

namespace hv {

// Dispatcher for image_simple<1> and image_freeimage (8-bit).
template <typename Impl> void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius);

// Drivers, entered with radius >= 1.
void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

} // namespace hv
