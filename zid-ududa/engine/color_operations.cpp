/*
 * Converts 8-bit colours to and from HCL in thousandths, builds LUT colours of one hue, gives a
 * hue-dependent lightness for tints, and does channel-wise arithmetic on float pixels.
 */
#include "engine/color_operations.h"

#include "hv/image/color_conversion.h"

hv::pixel<4, float> color_of_hcl(int h, int c, int l)
{
    int r = 0, g = 0, b = 0;
    hv::hcl_to_rgb_8<int>(h, c, l, r, g, b);
    // The LUT colour keeps blue at index 0 and red at index 2, so the converted red goes last
    // among the colour channels.
    return hv::pixel<4, float>(float(b) / 255.0f, float(g) / 255.0f, float(r) / 255.0f, 1.0f);
}

int get_h(hv::pixel<4, unsigned char> const& p)
{
    int h = 0, c = 0, l = 0;
    // The pixel is stored blue, green, red, so index 2 is passed as red.
    hv::rgb_to_hcl(p[2], p[1], p[0], h, c, l);
    return h;
}

hv::pixel<4, float> adjust_color(hv::pixel<4, unsigned char> const& p, int& chroma, int c, int l)
{
    int h = 0, lightness = 0;
    hv::rgb_to_hcl(p[2], p[1], p[0], h, chroma, lightness);
    // The pixel's own lightness is dropped: only its hue is kept, with c and l turned from percent
    // into thousandths.
    return color_of_hcl(h, c * 1000, l * 1000);
}

int lightness_for_hue(int h, int l, int d)
{
    float const lf = float(l * 1000);
    float const df = float(d * 1000);
    float lt;
    // Worked number: h = 210000, l = 55, d = 10 gives 55000 + 10000 * 0.5 = 60000, and at h =
    // 240000 the curve reaches lf + df = 65000.
    if (h >= 180000 && h < 240000)
        lt = lf + df * (float(h - 180000) / 60000.0f);
    else if (h >= 240000 && h < 360000)
        lt = 2.0f * (df * (float(h - 240000) / -120000.0f)) + (lf + df);
    else
        lt = lf;
    // The conversion to int truncates toward zero.
    return int(lt);
}

int calculate_new_l_from_h(hv::pixel<4, unsigned char> const& p, int l, int d)
{
    // Integer division drops the fraction, for example 60999 becomes 60.
    return lightness_for_hue(get_h(p), l, d) / 1000;
}

hv::pixel<4, float> sub(hv::pixel<4, float> const& a, hv::pixel<4, float> const& b)
{
    return hv::pixel<4, float>(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}

hv::pixel<4, float> mul(hv::pixel<4, float> const& a, float f)
{
    return hv::pixel<4, float>(a[0] * f, a[1] * f, a[2] * f, a[3] * f);
}

namespace hv {

pixel<4, float> operator-(float v, pixel<4, float> p)
{
    return pixel<4, float>(v - p[0], v - p[1], v - p[2], v - p[3]);
}

pixel<4, float> operator/(pixel<4, float> a, pixel<4, float> b)
{
    return pixel<4, float>(a[0] / b[0], a[1] / b[1], a[2] / b[2], a[3] / b[3]);
}

} // namespace hv
