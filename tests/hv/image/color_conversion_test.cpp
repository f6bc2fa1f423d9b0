/*
 * Pins the exact numbers of the colour conversions: rgb_to_hcl and the hcl_to_rgb templates, the
 * integer and float HSV routines, pixel_hsv, and multiplying a QImage by a QColor. The HCL
 * routines keep hue in thousandths of a degree and chroma and lightness in units of 1/100000. Each
 * case is a table of inputs with exact expected outputs, truncation included.
 */
#include "hv/image/color_conversion.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct hcl {
    int h, c, l;
};

struct hcl_case {
    unsigned char r, g, b;
    hcl expected;
};

} // namespace

TEST(color_conversion, rgb_to_hcl_8_bit)
{
    // Lightness is (max + min) / 2 and chroma is max − min, both over 255 and truncated. For (128,
    // 64, 32) that gives 80/255 → 31372 and 96/255 → 37647, with hue 60 · (64 − 32)/96 = 20
    // degrees → 20000. Greys get hue and chroma 0.
    hcl_case const cases[] = {
        {255, 0, 0, {360000, 100000, 50000}}, // red with green == blue is not folded to 0
        {0, 255, 0, {120000, 100000, 50000}},
        {0, 0, 255, {240000, 100000, 50000}},
        {128, 64, 32, {20000, 37647, 31372}},
        {0, 0, 0, {0, 0, 0}},
        {77, 77, 77, {0, 0, 30196}},
        {255, 255, 255, {0, 0, 100000}},
        {255, 0, 255, {300000, 100000, 50000}},
        {255, 255, 0, {60000, 100000, 50000}},
        {0, 255, 255, {180000, 100000, 50000}},
        {200, 100, 150, {330000, 39215, 58823}},
    };
    for (auto const& t : cases) {
        int h = -1, c = -1, l = -1;
        hv::rgb_to_hcl(t.r, t.g, t.b, h, c, l);
        EXPECT_EQ(h, t.expected.h) << int(t.r) << "," << int(t.g) << "," << int(t.b);
        EXPECT_EQ(c, t.expected.c) << int(t.r) << "," << int(t.g) << "," << int(t.b);
        EXPECT_EQ(l, t.expected.l) << int(t.r) << "," << int(t.g) << "," << int(t.b);
    }
}

TEST(color_conversion, rgb_to_hcl_16_bit_folds_full_turn)
{
    int h = -1, c = -1, l = -1;
    hv::rgb_to_hcl(static_cast<unsigned short>(65535), static_cast<unsigned short>(0),
                   static_cast<unsigned short>(0), h, c, l);
    // Unlike the 8-bit case, pure red comes out as hue 0 rather than 360000.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(c, 100000);
    EXPECT_EQ(l, 50000);

    // Green leads and blue is just over half of it, so hue is 120 + 60 · 32768/65535 = 150.0005
    // degrees, truncated to 150000.
    hv::rgb_to_hcl(static_cast<unsigned short>(0), static_cast<unsigned short>(65535),
                   static_cast<unsigned short>(32768), h, c, l);
    EXPECT_EQ(h, 150000);
    EXPECT_EQ(c, 100000);
}

TEST(color_conversion, hcl_to_rgb_8)
{
    // Hue wraps modulo 360000 from either side. At lightness 90000, chroma is limited to 2 ·
    // (100000 − 90000) = 20000, so red is 0.9 + 0.1 → 255 and green and blue are 0.9 − 0.1 → 204.
    // A negative chroma and a lightness above 100000 are clamped.
    struct {
        hcl in;
        int r, g, b;
    } const cases[] = {
        {{0, 100000, 50000}, 255, 0, 0},
        {{20000, 37647, 31372}, 128, 64, 32},
        {{-1, 100000, 50000}, 255, 0, 0},        // hue 359999
        {{-360000, 100000, 50000}, 255, 0, 0},   // a full negative turn
        {{720000 + 120000, 100000, 50000}, 0, 255, 0},
        {{0, 100000, 90000}, 255, 204, 204},     // chroma limited to 20000
        {{0, -5, 150000}, 255, 255, 255},        // chroma and lightness limited
        {{240000, 100000, 50000}, 0, 0, 255},
    };
    for (auto const& t : cases) {
        int r = -1, g = -1, b = -1;
        hv::hcl_to_rgb_8<int>(t.in.h, t.in.c, t.in.l, r, g, b);
        EXPECT_EQ(r, t.r) << t.in.h << "," << t.in.c << "," << t.in.l;
        EXPECT_EQ(g, t.g) << t.in.h << "," << t.in.c << "," << t.in.l;
        EXPECT_EQ(b, t.b) << t.in.h << "," << t.in.c << "," << t.in.l;
    }
    // At lightness 100000 no chroma fits, so every hue gives white.
    for (int h : {0, 12345, 180000, 359999}) {
        unsigned char r = 0, g = 0, b = 0;
        hv::hcl_to_rgb_8<unsigned char>(h, 0, 100000, r, g, b);
        EXPECT_EQ(r, 255);
        EXPECT_EQ(g, 255);
        EXPECT_EQ(b, 255);
    }
}

// The engine depends on the truncating round trip: it may lower a channel,
// never raise one, and most colours survive it unchanged.
TEST(color_conversion, hcl_round_trip_over_all_8_bit_colours)
{
    int h = 0, c = 0, l = 0;
    // (0, 1, 207) comes back as (0, 0, 207): the round trip lowers green by one.
    hv::rgb_to_hcl(static_cast<unsigned char>(0), static_cast<unsigned char>(1), static_cast<unsigned char>(207), h, c, l);
    int r = -1, g = -1, b = -1;
    hv::hcl_to_rgb_8<int>(h, c, l, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 207);

    long unchanged = 0;
    long raised = 0;
    for (int rr = 0; rr < 256; ++rr)
        for (int gg = 0; gg < 256; ++gg)
            for (int bb = 0; bb < 256; ++bb) {
                hv::rgb_to_hcl(static_cast<unsigned char>(rr), static_cast<unsigned char>(gg),
                               static_cast<unsigned char>(bb), h, c, l);
                hv::hcl_to_rgb_8<int>(h, c, l, r, g, b);
                unchanged += (r == rr && g == gg && b == bb);
                raised += (r > rr || g > gg || b > bb);
            }
    EXPECT_EQ(raised, 0);
    EXPECT_GT(unchanged, 16777216L / 2);
}

TEST(color_conversion, hcl_to_rgb_16_and_adapt_luminance)
{
    unsigned short r = 0, g = 0, b = 0;
    hv::hcl_to_rgb_16<unsigned short>(0, 100000, 50000, r, g, b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);

    float fr = 0, fg = 0, fb = 0;
    hv::hcl_to_rgb_16<float>(0, 100000, 90000, fr, fg, fb);
    int ir = 0, ig = 0, ib = 0;
    hv::hcl_to_rgb_16<int>(0, 100000, 90000, ir, ig, ib);
    EXPECT_EQ(fr, float(ir));
    EXPECT_EQ(fg, float(ig));
    // 0.8 · 65535 = 52428 after truncation. The float output equals the integer one, so the float
    // variant truncates too.
    EXPECT_EQ(ib, ig); // chroma cut to 20000 around lightness 90000
    EXPECT_EQ(ir, 65535);
    EXPECT_EQ(ig, 52428);

    // Keeps the chroma and moves the lightness to 50000 instead.
    hv::hcl_to_rgb_16_adapt_luminance<unsigned short>(0, 100000, 90000, r, g, b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // Lightness 5000 cannot carry chroma 40000, so the result matches the plain conversion at
    // lightness 20000, half the chroma.
    hv::hcl_to_rgb_16_adapt_luminance<unsigned short>(120000, 40000, 5000, r, g, b);
    unsigned short r2 = 0, g2 = 0, b2 = 0;
    hv::hcl_to_rgb_16<unsigned short>(120000, 40000, 20000, r2, g2, b2);
    EXPECT_EQ(r, r2);
    EXPECT_EQ(g, g2);
    EXPECT_EQ(b, b2);
}

TEST(color_conversion, rgb_to_hsv)
{
    // rgb_to_hsv returns hue in whole degrees and saturation and value in percent, all truncated.
    int h = -1, s = -1, v = -1;
    hv::rgb_to_hsv(0, 0, 255, h, s, v);
    EXPECT_EQ(h, 239); // 239.99998 truncated
    EXPECT_EQ(s, 100);
    EXPECT_EQ(v, 100);
    hv::rgb_to_hsv(255, 0, 0, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(v, 100);
    hv::rgb_to_hsv(0, 0, 0, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0);

    float fh = 0, fs = 0, fv = 0;
    // The float hue is 60 · 128/255 = 30.1176. For (51, 102, 204) blue leads, giving hue 240 + 60
    // · (51 − 102)/153 = 220, saturation 153/204 = 0.75 and value 204/255 = 0.8.
    hv::rgb_to_hsv_float(255, 128, 0, fh, fs, fv);
    EXPECT_NEAR(fh, 30.1176f, 0.001f);
    EXPECT_FLOAT_EQ(fs, 1.0f);
    EXPECT_FLOAT_EQ(fv, 1.0f);
    hv::rgb_to_hsv_float(51, 102, 204, fh, fs, fv);
    EXPECT_NEAR(fh, 220.0f, 0.001f);
    EXPECT_FLOAT_EQ(fs, 0.75f);
    EXPECT_FLOAT_EQ(fv, 0.8f);
}

TEST(color_conversion, pixel_hsv)
{
    // Four-byte pixels come out with red in the third byte and 0 in the fourth, while three-byte
    // pixels put red first. Negative hues wrap, so −120 is 240 degrees, blue.
    auto const red = hv::pixel_hsv<hv::pixel<4, unsigned char>>(0, 100, 100);
    EXPECT_EQ(red, (hv::pixel<4, unsigned char>(0x00, 0x00, 0xFF, 0x00)));

    auto const rgb = hv::pixel_hsv<hv::pixel<3, unsigned char>>(-120, 100, 100); // 240 degrees
    EXPECT_EQ(rgb, (hv::pixel<3, unsigned char>(0, 0, 255)));

    auto const grey = hv::pixel_hsv<hv::pixel<3, unsigned char>>(77, 0, 50);
    EXPECT_EQ(grey, (hv::pixel<3, unsigned char>(127, 127, 127)));

    // At 180 degrees, value 80 and saturation 50, the maximum is 0.8 · 255 = 204 and the minimum
    // half of it, 102. Grey at value 50 truncates 127.5 to 127.
    auto const teal = hv::pixel_hsv<hv::pixel<3, unsigned char>>(180, 50, 80);
    EXPECT_EQ(teal, (hv::pixel<3, unsigned char>(102, 204, 204)));

    auto const orange = hv::pixel_hsv_float<hv::pixel<4, unsigned char>>(30.0f, 1.0f, 1.0f);
    EXPECT_EQ(orange, (hv::pixel<4, unsigned char>(0, 128, 255, 0)));
    auto const wrapped = hv::pixel_hsv_float<hv::pixel<3, unsigned char>>(-330.0f, 1.0f, 1.0f);
    EXPECT_EQ(wrapped, (hv::pixel<3, unsigned char>(255, 128, 0)));
    auto const float_grey = hv::pixel_hsv_float<hv::pixel<3, unsigned char>>(10.0f, 0.0f, 0.5f);
    EXPECT_EQ(float_grey, (hv::pixel<3, unsigned char>(127, 127, 127)));
}

TEST(color_conversion, image_times_colour_scales_matching_channels)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(200, 100, 50));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    // Each channel is scaled by the colour's channel over 255 and truncated: green 100 · 128/255 =
    // 50.2 → 50, and blue times 0 is 0. The result is a new ARGB32 image.
    QImage const scaled = image * QColor(255, 128, 0, 255);
    ASSERT_EQ(scaled.format(), QImage::Format_ARGB32);
    EXPECT_EQ(scaled.pixel(0, 0), qRgba(200, 50, 0, 255));
    EXPECT_EQ(scaled.pixel(1, 0), qRgba(255, 128, 0, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(200, 100, 50)); // the caller's image stays
}
