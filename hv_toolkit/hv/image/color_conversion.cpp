/*
 * Converts single colours between RGB and the integer HCL model or HSV, and scales images by a
 * colour. rgb_to_hcl picks the extreme channels with fixed tie rules, derives chroma and lightness
 * from them and computes the hue within the maximum channel's sector. The inverse, shared by the
 * 8- and 16-bit forms, limits chroma to what the lightness allows, interpolates the middle channel
 * across the hue's 60-degree sector and scales the result to the channel range. HSV to pixel uses
 * one sector table for both its integer and float forms. No state is kept between calls.
 */
#include "hv/image/color_conversion.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace hv {

namespace {

// Which channel is the maximum and which the minimum on ties decides the hue
// of colours with two equal channels, so the choice is spelled out exactly.
enum class max_channel { red, green, blue };

template <typename V>
max_channel choose_extremes(V r, V g, V b, V& mx, V& mn)
{
    // Ties: blue beats green when both exceed red, and red wins any tie it is part of. For example
    // (0, 200, 200) takes blue as the maximum and red as the minimum, giving hue 240000 - 60000 =
    // 180000.
    if (b > r && b >= g) {
        mx = b;
        mn = r >= g ? g : r;
        return max_channel::blue;
    }
    if (b > r && b < g) {
        mx = g;
        mn = r;
        return max_channel::green;
    }
    if (b <= r && g > r) {
        mx = g;
        mn = b;
        return max_channel::green;
    }
    mx = r;
    mn = g > b ? b : g;
    return max_channel::red;
}

// Hue in thousandths of a degree; the red sector adds a full turn when green
// is the minimum, which maps red with green == blue to 360000.
int64_t hue_of(max_channel which, int64_t r, int64_t g, int64_t b, int64_t chroma)
{
    // Grey returns before any division by a zero chroma.
    if (chroma == 0)
        return 0;
    switch (which) {
    case max_channel::red: {
        // Division truncates toward zero. For (255, 0, 255) red is the maximum because the tie
        // goes to red; h = -255 * 60000 / 255 = -60000, and adding 360000 gives 300000.
        int64_t h = (g - b) * 60000 / chroma;
        if (g <= b)
            h += 360000;
        return h;
    }
    case max_channel::green:
        return (b - r) * 60000 / chroma + 120000;
    case max_channel::blue:
        break;
    }
    return (r - g) * 60000 / chroma + 240000;
}

// Shared inverse: Q is the scale (256 or 65536), M the cap (255 or 65535).
void hcl_to_rgb_int(int h, int c, int l, int64_t q, int64_t m, int64_t& r, int64_t& g, int64_t& b)
{
    int64_t const lightness = std::clamp<int64_t>(l, 0, 100000);
    int64_t const e = std::llabs(lightness - 50000);
    int64_t chroma = std::clamp<int64_t>(c, 0, 100000);
    // The chroma is cut so that the minimum stays at or above 0 and the maximum at or below
    // 100000: with l = 20000 and c = 80000, e = 30000 and the chroma becomes 40000, so mn = 0 and
    // mx = 40000.
    if (chroma + 2 * e > 100000)
        chroma = 100000 - 2 * e;
    int64_t const half = chroma / 2;
    int64_t mn = lightness - half;
    int64_t mx = lightness + half;

    int64_t hue = h;
    // Adds whole turns plus one to make the hue non-negative before the modulo: -30000 becomes
    // 330000.
    if (hue < 0)
        hue += (std::llabs(hue) / 360000) * 360000 + 360000;
    hue %= 360000;

    int64_t const k = hue / 60000;
    int64_t const f = hue % 60000;
    // In even sectors the middle channel rises from mn to mx across the sector, and in odd sectors
    // it falls; at hue 30000 it lies halfway between them.
    int64_t mid = (k % 2 == 0) ? (mn * (60000 - f) + mx * f) / 60000 : (mx * (60000 - f) + mn * f) / 60000;

    // Full lightness gives 100000 * 256 / 100000 = 256, which the cap turns into 255.
    auto const scale = [q, m](int64_t v) { return std::min(v * q / 100000, m); };
    mx = scale(mx);
    mid = scale(mid);
    mn = scale(mn);

    // At a sector boundary mid equals mx or mn, so giving the boundary hue to the lower branch
    // yields the same channels as the upper one.
    if (hue <= 60000) {
        r = mx, g = mid, b = mn;
    } else if (hue <= 120000) {
        r = mid, g = mx, b = mn;
    } else if (hue <= 180000) {
        r = mn, g = mx, b = mid;
    } else if (hue <= 240000) {
        r = mn, g = mid, b = mx;
    } else if (hue <= 300000) {
        r = mid, g = mn, b = mx;
    } else {
        r = mx, g = mn, b = mid;
    }
}

template <typename T>
void hcl_to_rgb_as(int h, int c, int l, int64_t q, int64_t m, T& r, T& g, T& b)
{
    int64_t rr = 0, gg = 0, bb = 0;
    hcl_to_rgb_int(h, c, l, q, m, rr, gg, bb);
    r = static_cast<T>(rr);
    g = static_cast<T>(gg);
    b = static_cast<T>(bb);
}

template <typename P>
P make_pixel(unsigned char r, unsigned char g, unsigned char b);

template <>
pixel<3, unsigned char> make_pixel(unsigned char r, unsigned char g, unsigned char b)
{
    return pixel<3, unsigned char>(r, g, b);
}

template <>
pixel<4, unsigned char> make_pixel(unsigned char r, unsigned char g, unsigned char b)
{
    return pixel<4, unsigned char>(b, g, r, 0);
}

// Values outside 0..100 percent are documented to yield the low byte.
unsigned char low_byte(int v)
{
    return static_cast<unsigned char>(static_cast<unsigned int>(v) & 0xFFu);
}

unsigned char rounded_byte(float v)
{
    return static_cast<unsigned char>(static_cast<unsigned long>(std::lroundf(v)) & 0xFFu);
}

// The channels of a hue sector: V the maximum, Pb the minimum, M the one
// that moves across the sector.
template <typename P>
P sector_pixel(int sector, unsigned char V, unsigned char M, unsigned char Pb)
{
    switch (sector) {
    case 0:
        return make_pixel<P>(V, M, Pb);
    case 1:
        return make_pixel<P>(M, V, Pb);
    case 2:
        return make_pixel<P>(Pb, V, M);
    case 3:
        return make_pixel<P>(Pb, M, V);
    case 4:
        return make_pixel<P>(M, Pb, V);
    default:
        return make_pixel<P>(V, Pb, M);
    }
}

} // namespace

// Pure red (255, 0, 0) gives chroma 100000, lightness 255 * 100000 / 510 = 50000, and hue 360000
// through red's tie rule.
void rgb_to_hcl(unsigned char r, unsigned char g, unsigned char b, int& h, int& c, int& l)
{
    int mx = 0;
    int mn = 0;
    max_channel const which = choose_extremes<int>(r, g, b, mx, mn);
    int const chroma = mx - mn;
    int const sum = mx + mn;
    h = static_cast<int>(hue_of(which, r, g, b, chroma));
    c = chroma * 100000 / 255;
    l = sum * 100000 / 510;
}

void rgb_to_hcl(unsigned short r, unsigned short g, unsigned short b, int& h, int& c, int& l)
{
    int64_t mx = 0;
    int64_t mn = 0;
    max_channel const which = choose_extremes<int64_t>(r, g, b, mx, mn);
    int64_t const chroma = mx - mn;
    int64_t const sum = mx + mn;
    int64_t hue = hue_of(which, r, g, b, chroma);
    if (hue >= 360000)
        hue = 0;
    h = static_cast<int>(hue);
    c = static_cast<int>(chroma * 100000 / 65535);
    l = static_cast<int>(sum * 100000 / 131070);
}

template <typename T>
void hcl_to_rgb_8(int h, int c, int l, T& r, T& g, T& b)
{
    hcl_to_rgb_as<T>(h, c, l, 256, 255, r, g, b);
}

template <typename T>
void hcl_to_rgb_16(int h, int c, int l, T& r, T& g, T& b)
{
    hcl_to_rgb_as<T>(h, c, l, 65536, 65535, r, g, b);
}

template <typename T>
void hcl_to_rgb_16_adapt_luminance(int h, int c, int l, T& r, T& g, T& b)
{
    // The lightness moves to the nearest value that carries the chroma: with c = 80000 and l =
    // 90000 it becomes 60000, so hcl_to_rgb_16 no longer cuts the chroma.
    int const chroma = std::clamp(c, 0, 100000);
    int lightness = std::clamp(l, 0, 100000);
    if (chroma + 2 * std::abs(lightness - 50000) > 100000)
        lightness = lightness <= 50000 ? chroma / 2 : 100000 - chroma / 2;
    hcl_to_rgb_16<T>(h, chroma, lightness, r, g, b);
}

// Because the templates are defined here, only these instantiations can be used from other files.
template void hcl_to_rgb_8<int>(int, int, int, int&, int&, int&);
template void hcl_to_rgb_8<unsigned char>(int, int, int, unsigned char&, unsigned char&, unsigned char&);
template void hcl_to_rgb_16<unsigned short>(int, int, int, unsigned short&, unsigned short&, unsigned short&);
template void hcl_to_rgb_16<int>(int, int, int, int&, int&, int&);
template void hcl_to_rgb_16<float>(int, int, int, float&, float&, float&);
template void hcl_to_rgb_16_adapt_luminance<unsigned short>(int, int, int, unsigned short&, unsigned short&,
                                                            unsigned short&);

// The swaps leave the maximum in red and build the sector offset in k. For pure blue, k ends at
// 2/3 and the chroma is 1, so h = 240. The 1e-20 terms keep grey from dividing by zero; black
// gives 0 for both h and s.
void rgb_to_hsv_float(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v)
{
    float red = static_cast<float>(r / 255.0);
    float green = static_cast<float>(g / 255.0);
    float blue = static_cast<float>(b / 255.0);
    float k = 0.0f;
    if (blue > green) {
        std::swap(green, blue);
        k = -1.0f;
    }
    if (green > red) {
        std::swap(red, green);
        k = -0.33333334f - k;
    }
    float const chroma = red - std::min(green, blue);
    h = std::fabs(k + (green - blue) / (6.0f * chroma + 1e-20f)) * 360.0f;
    s = chroma / (red + 1e-20f);
    v = red;
}

void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, int& h, int& s, int& v)
{
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    rgb_to_hsv_float(r, g, b, hue, saturation, value);
    h = static_cast<int>(hue);
    s = static_cast<int>(saturation * 100.0f);
    v = static_cast<int>(value * 100.0f);
}

template <typename P>
P pixel_hsv(int h, int s, int v)
{
    // For example h 30, s 100, v 100 gives value 255, p 0 and mid (255 - 255 * 30 / 60) * 255 /
    // 255 = 128, hence red 255, green 128 and blue 0.
    int const value = v * 255 / 100;
    if (s < 1)
        return make_pixel<P>(low_byte(value), low_byte(value), low_byte(value));

    int64_t hue = h;
    if (hue < 0)
        hue += (std::llabs(hue) / 360) * 360 + 360;
    hue %= 360;
    int const saturation = s * 255 / 100;
    int const sector = static_cast<int>(hue / 60);
    int const f = static_cast<int>(hue % 60);
    int const p = (255 - saturation) * value / 255;
    int const x = (sector % 2 == 1) ? f : 60 - f;
    int const mid = (255 - saturation * x / 60) * value / 255;

    return sector_pixel<P>(sector, low_byte(value), low_byte(mid), low_byte(p));
}

template <typename P>
P pixel_hsv_float(float h, float s, float v)
{
    float const value = v * 255.0f;
    if (s <= 0.0f) {
        unsigned char const grey = low_byte(static_cast<int>(value));
        return make_pixel<P>(grey, grey, grey);
    }

    float hue = h;
    if (hue < 0.0f)
        hue = std::fmod(hue, 360.0f) + 360.0f;
    hue = std::fmod(hue, 360.0f);
    int const sector = static_cast<int>(hue / 60.0f);
    float const f = std::fmod(hue, 60.0f);
    float const saturation = s * 255.0f;
    float const p = (255.0f - saturation) * value / 255.0f;
    float const x = (sector % 2 == 1) ? f : 60.0f - f;
    float const mid = (255.0f - saturation * x / 60.0f) * value / 255.0f;

    return sector_pixel<P>(sector, rounded_byte(value), rounded_byte(mid), rounded_byte(p));
}

template pixel<3, unsigned char> pixel_hsv<pixel<3, unsigned char>>(int, int, int);
template pixel<4, unsigned char> pixel_hsv<pixel<4, unsigned char>>(int, int, int);
template pixel<3, unsigned char> pixel_hsv_float<pixel<3, unsigned char>>(float, float, float);
template pixel<4, unsigned char> pixel_hsv_float<pixel<4, unsigned char>>(float, float, float);

} // namespace hv

QImage operator*(QImage image, QColor colour)
{
    // The conversion and the scaling act on the by-value copy, so the caller's image is left
    // unchanged.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Format_ARGB32 keeps B, G, R, A in memory on this platform; each byte is
    // scaled by the colour channel it holds.
    float const factor[4] = {colour.blue() / 255.0f, colour.green() / 255.0f, colour.red() / 255.0f,
                             colour.alpha() / 255.0f};
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            unsigned char* px = row + 4 * x;
            for (int i = 0; i < 4; ++i)
                px[i] = static_cast<unsigned char>(std::min(255L, std::lroundf(factor[i] * px[i])));
        }
    }
    return image;
}
