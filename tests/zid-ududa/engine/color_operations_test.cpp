/*
 * Tests the colour helpers: lightness_for_hue, which raises or lowers a base lightness by hue; the
 * pixel rules that take a pixel's hue, checked against hv::rgb_to_hcl and hcl_to_rgb_8; and
 * channel-wise subtraction, scaling and division of float pixels.
 */
#include "engine/color_operations.h"

#include "hv/image/color_conversion.h"

#include <gtest/gtest.h>

namespace {

using color = hv::pixel<4, float>;
using byte_pixel = hv::pixel<4, unsigned char>;

// Blue, green, red, alpha.
byte_pixel bgr(int b, int g, int r) { return byte_pixel((unsigned char)b, (unsigned char)g, (unsigned char)r, 255); }

TEST(color_operations, lightness_rises_over_the_blues_and_falls_twice_as_far_over_the_purples)
{
    // Hues are in thousandths of a degree: base 55 with 10 stays 55000 up to 180°, rises to 65000
    // at 240°, is back to 55000 at 300°, drops to 45000 just below 360° and returns to 55000 at
    // 360°.
    struct {
        int hue, expected;
    } const cases[] = {
        { 0, 55000 }, { 179999, 55000 }, { 180000, 55000 }, { 210000, 60000 }, { 240000, 65000 },
        { 300000, 55000 }, { 359999, 45000 }, { 360000, 55000 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(lightness_for_hue(c.hue, 55, 10), c.expected) << c.hue;
}

TEST(color_operations, pixel_rules_use_the_pixels_hue)
{
    // Pure red has hue 0; pick a pixel whose hue lies in the blues.
    EXPECT_EQ(calculate_new_l_from_h(bgr(0, 0, 255), 55, 10), 55);
    byte_pixel const sky = bgr(255, 128, 0);
    int h = 0, c = 0, l = 0;
    // rgb_to_hcl takes red, green, blue while bgr lists blue first, so sky is red 0, green 128,
    // blue 255.
    hv::rgb_to_hcl((unsigned char)0, (unsigned char)128, (unsigned char)255, h, c, l);
    ASSERT_GE(h, 180000);
    ASSERT_LT(h, 240000);
    EXPECT_EQ(get_h(sky), h);
    // The pixel rule returns whole lightness: lightness_for_hue's thousandths divided by 1000.
    EXPECT_EQ(calculate_new_l_from_h(sky, 55, 10), lightness_for_hue(h, 55, 10) / 1000);
    EXPECT_GT(calculate_new_l_from_h(sky, 55, 10), 55);

    int chroma = -1;
    color const adjusted = adjust_color(sky, chroma, 30, 45);
    EXPECT_EQ(chroma, c);
    int r = 0, g = 0, b = 0;
    hv::hcl_to_rgb_8<int>(h, 30000, 45000, r, g, b);
    // adjust_color keeps the hue, sets chroma 30 and lightness 45 (thousandths for hcl_to_rgb_8),
    // reports the old chroma, and returns blue, green, red scaled to 0..1.
    EXPECT_EQ(adjusted, color(b / 255.0f, g / 255.0f, r / 255.0f, 1.0f));
}

TEST(color_operations, channel_wise_arithmetic)
{
    using hv::operator-;
    using hv::operator/;
    color const a(0.5f, 0.25f, 1.0f, 2.0f), b(0.25f, 0.5f, 0.5f, 4.0f);
    EXPECT_EQ(sub(a, b), color(0.25f, -0.25f, 0.5f, -2.0f));
    EXPECT_EQ(mul(a, 2.0f), color(1.0f, 0.5f, 2.0f, 4.0f));
    // The scalar minus a pixel subtracts each channel, alpha included.
    EXPECT_EQ(1.0f - a, color(0.5f, 0.75f, 0.0f, -1.0f));
    EXPECT_EQ(a / b, color(2.0f, 0.5f, 2.0f, 0.5f));
}

} // namespace
