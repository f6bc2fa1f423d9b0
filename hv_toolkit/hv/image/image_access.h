#pragma once
// A non-owning view of 32-bit pixels, handed by value to code that walks
// pixel rows without caring which image store holds them.
#include "hv/image/pixel.h"

namespace hv {

// Row y starts (width + pad) * y pixels after data. Valid while the image it
// was taken from lives and keeps its buffer.
template <typename Pixel>
struct image_access {
    Pixel* data = nullptr;
    int width = 0;
    int height = 0;
    int pad = 0;
};

using image_access_argb32 = image_access<pixel_argb>;

} // namespace hv
