#pragma once
// Hard shrink of a 1-byte coverage plane: a byte becomes 0 when any byte of
// its (2r + 1)^2 square is 0, and keeps its value otherwise. Running counts
// of zeros, integers only, so both forms give the same bytes.
#include "hv/image/image_unified.h"

namespace hv {

// Dispatcher for image_simple<1> and image_freeimage (8-bit).
template <typename Impl> void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius);

// Drivers, entered with radius >= 1.
void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

} // namespace hv
