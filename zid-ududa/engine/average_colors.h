#pragma once
// The average colours of an image, whole and by tonal range, optionally
// leaving out the colours a mask rejects; the measurement behind the source
// analysis.
#include "hv/image/image_access.h"
#include "hv/image/pixel.h"
#include "hv/lut/lut_rgba_variable.h"

#include <cstdint>

// Averages of the pixels' colours: of all counted pixels and of those whose
// level (R + G + B) / 3 is dark (<= 64), mid (<= 192) or light; an empty range
// takes a neighbour's average. With a mask, a pixel counts only where the
// mask's red channel, sampled at the pixel's colour, is at least threshold.
// Alpha is ignored; the averages get alpha 255. Returns the number of pixels
// counted; with none, every average is opaque black.
uint64_t get_average_colors(hv::image_access_argb32 image, hv::pixel<4, unsigned char>& whole,
    hv::pixel<4, unsigned char>& dark, hv::pixel<4, unsigned char>& mid, hv::pixel<4, unsigned char>& light,
    hv::lut_rgba_variable const* mask, float threshold);
