#pragma once
// Soft alpha shrink of 4-byte images: the alpha recedes from fully
// transparent pixels over a soft ramp, colours unchanged. Each of two
// separable passes maps the window's alpha sum S to clamp((S - H) * E, 0, 255):
// half opaque or less gives 0, fully opaque gives 255. Pixels of alpha 0 stay
// as they are. Reached as blur_transparent_adjacent of 4-byte images and as
// shrink_from_transparent_bpp4; the two names compute the same.
#include "hv/image/image_unified.h"

namespace hv {

// Dispatchers for image_simple<4>, image_crossbreed and image_freeimage
// (32-bit).
template <typename Impl> void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius);
template <typename Impl> void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius);

// Drivers, entered with radius >= 1.
void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

} // namespace hv
