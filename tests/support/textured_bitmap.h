#pragma once
// A 16-bit RGB or RGBA FreeImage bitmap textured like a photograph's detail:
// noise over the whole 16-bit range on top of ramps, so that the low and the
// high byte of every channel differ from pixel to pixel.
#include <FreeImage.h>

namespace tw_test {

// type is FIT_RGB16 or FIT_RGBA16; seed picks the noise.
FIBITMAP* textured_16(FREE_IMAGE_TYPE type, int w, int h, unsigned seed = 2024);

} // namespace tw_test
