#pragma once
// Conversions of single colours between RGB and two cylindrical models: the
// integer HCL model in which the look engine edits its lattice (hue, chroma
// and lightness in thousandths; exact truncating arithmetic that the engine's
// results depend on) and HSV.
#include "hv/image/pixel.h"

class QColor;
class QImage;

namespace hv {

// HCL: hue 0..359999 thousandths of a degree (0 red, 120000 green, 240000
// blue), chroma = max - min and lightness = (max + min) / 2, both 0..100000.
// The 8-bit form gives 360000 for a red-maximum colour whose green equals its
// blue; the 16-bit form folds that to 0.
void rgb_to_hcl(unsigned char r, unsigned char g, unsigned char b, int& h, int& c, int& l);
void rgb_to_hcl(unsigned short r, unsigned short g, unsigned short b, int& h, int& c, int& l);

// HCL to channels 0..255 (T = int or unsigned char). Chroma is limited to what
// the lightness admits; the scale is 256, capped at 255.
template <typename T>
void hcl_to_rgb_8(int h, int c, int l, T& r, T& g, T& b);

// HCL to channels 0..65535 (T = unsigned short, int or float).
template <typename T>
void hcl_to_rgb_16(int h, int c, int l, T& r, T& g, T& b);

// Like hcl_to_rgb_16, but a chroma the lightness cannot carry moves the
// lightness instead of cutting the chroma.
template <typename T>
void hcl_to_rgb_16_adapt_luminance(int h, int c, int l, T& r, T& g, T& b);

// HSV in single precision: hue in degrees, saturation and value 0..100 (int)
// or 0..1 (float).
void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, int& h, int& s, int& v);
void rgb_to_hsv_float(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v);

// A pixel (P = pixel<3, unsigned char> or pixel<4, unsigned char>, the latter
// with alpha 0) from hue in degrees and s, v in percent.
template <typename P>
P pixel_hsv(int h, int s, int v);

// The same from hue in degrees and s, v in 0..1, channels rounded.
template <typename P>
P pixel_hsv_float(float h, float s, float v);

} // namespace hv

// Multiplies every channel of a 32-bit copy of the image by the matching
// channel of the colour (as a factor 0..1), alpha by alpha.
QImage operator*(QImage image, QColor colour);
