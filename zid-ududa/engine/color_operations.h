#pragma once
// Single-colour rules in the HCL model that the look engine builds its tint
// colours with, and small channel-wise operations on LUT colours.
#include "hv/image/pixel.h"

// The colour of hue h, chroma c and lightness l (HCL thousandths) as a LUT
// colour: blue, green, red in 0 .. 1 (multiples of 1/255), alpha 1.0.
hv::pixel<4, float> color_of_hcl(int h, int c, int l);

// The pixel's hue in thousandths of a degree.
int get_h(hv::pixel<4, unsigned char> const& p);

// Returns the pixel's chroma through `chroma`, and the colour of the pixel's
// hue with chroma c and lightness l (both in percent).
hv::pixel<4, float> adjust_color(hv::pixel<4, unsigned char> const& p, int& chroma, int c, int l);

// A lightness in thousandths for hue h: l percent, rising by d percent over
// the blues (180 to 240 degrees) and falling by 2d over the purples (240 to
// 360 degrees), so that blue tints still show in the shadows.
int lightness_for_hue(int h, int l, int d);
// lightness_for_hue of the pixel's hue, in whole percent.
int calculate_new_l_from_h(hv::pixel<4, unsigned char> const& p, int l, int d);

hv::pixel<4, float> sub(hv::pixel<4, float> const& a, hv::pixel<4, float> const& b);
hv::pixel<4, float> mul(hv::pixel<4, float> const& a, float f);

namespace hv {
// v minus each channel, and the channel-wise quotient.
pixel<4, float> operator-(float v, pixel<4, float> p);
pixel<4, float> operator/(pixel<4, float> a, pixel<4, float> b);
} // namespace hv
