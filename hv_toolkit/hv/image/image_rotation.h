#pragma once
// Rotation about the centre is a member of hv::image_unified
// (image_rotation.cpp); this is the bilinear sampler of 3-byte images that
// both of its workers use.
#include "hv/image/image_simple.h"
#include "hv/image/pixel.h"

namespace hv {

// Each interpolation step rounds its two products half up on its own and
// saturates; positions outside the image read the nearest edge pixel.
pixel<3, unsigned char> get_bilinear(image_simple<3, unsigned char> const& image, float x, float y);

} // namespace hv
