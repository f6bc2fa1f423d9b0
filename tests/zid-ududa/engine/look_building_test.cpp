#include "engine/look_building.h"

#include "engine/look_analysis.h"
#include "engine/lut_operations.h"

#include "hv/lut/lut_masks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

// A colourful source: a hue sweep over three brightness levels.
std::vector<hv::pixel_argb> sweep()
{
    std::vector<hv::pixel_argb> px;
    for (int level : { 50, 130, 220 })
        for (int i = 0; i < 64; ++i) {
            int const r = level, g = std::min(255, level / 2 + i * 2), b = std::max(0, level - i * 3);
            px.push_back(hv::pixel_argb(255, uint8_t(r), uint8_t(g), uint8_t(b)));
        }
    return px;
}

class look_building : public testing::Test {
protected:
    void SetUp() override
    {
        std::ostringstream ignored;
        analyze_source_image(view(), config, results, ignored);
    }

    hv::image_access_argb32 view() { return { pixels.data(), 64, 3, 0 }; }
    hv::lut_rgba_variable build(tw_config const& c) { return image_to_lut(view(), c, results, saturated); }
    hv::lut_rgba_variable build(tw_config const& c, look_analysis_results& r)
    {
        return image_to_lut(view(), c, r, saturated);
    }

    static void expect_same(hv::lut_rgba_variable const& a, hv::lut_rgba_variable const& b)
    {
        ASSERT_EQ(a.edge, b.edge);
        for (std::size_t i = 0; i < a.nodes.size(); ++i)
            ASSERT_EQ(a.nodes[i], b.nodes[i]) << "node " << i;
    }

    static void expect_sound(hv::lut_rgba_variable const& l)
    {
        ASSERT_EQ(l.edge, 17u);
        ASSERT_EQ(l.nodes.size(), 4913u);
        EXPECT_TRUE(l.name.empty());
        for (std::size_t i = 0; i < l.nodes.size(); ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(std::isfinite(l.nodes[i][c]) && l.nodes[i][c] >= 0.0f && l.nodes[i][c] <= 1.0f)
                    << "node " << i << " channel " << c << " = " << l.nodes[i][c];
            ASSERT_EQ(l.nodes[i][3], 1.0f);
        }
    }

    std::vector<hv::pixel_argb> pixels = sweep();
    tw_config config;
    look_analysis_results results;
    hv::lut_mask<17> saturated = hv::build_protect_saturated_mask(20, 50);
};

tw_config everything_on(tw_config c)
{
    c.tint_amount = 2.5f;
    c.protect_skin_tones = true;
    c.protect_skin_tones_amount = 0.8f;
    c.boost_skin_tones = true;
    c.boost_skin_tones_amount = 0.6f;
    c.protect_contrasts = true;
    c.protect_contrasts_amount = 1.4f;
    c.protect_saturated_colors = true;
    c.one_color_look = true;
    return c;
}

} // namespace

TEST_F(look_building, analysed_source_gives_a_sound_look)
{
    ASSERT_TRUE(results.source_analysed);
    hv::lut_rgba_variable plain = build(config);
    expect_sound(plain);
    hv::lut_rgba_variable all = build(everything_on(config));
    expect_sound(all);
    bool differs = false;
    for (std::size_t i = 0; i < all.nodes.size(); ++i)
        differs |= all.nodes[i] != plain.nodes[i];
    EXPECT_TRUE(differs);
}

TEST_F(look_building, skin_protection_at_zero_equals_no_protection)
{
    tw_config c = config;
    c.boost_skin_tones = true; // so that the skin LUT protected colours would take differs from the identity
    hv::lut_rgba_variable unprotected = build(c);
    c.protect_skin_tones = true;
    c.protect_skin_tones_amount = 0.0f;
    expect_same(build(c), unprotected);
    c.protect_skin_tones_amount = 0.5f;
    hv::lut_rgba_variable protected_look = build(c);
    EXPECT_NE(protected_look.nodes[hv::lut_mask<17>::index(16, 12, 8)],
        unprotected.nodes[hv::lut_mask<17>::index(16, 12, 8)]);
}

TEST_F(look_building, one_color_look_uses_the_whole_image_tints)
{
    tw_config one = config;
    one.one_color_look = true;
    look_analysis_results swapped = results;
    for (int k = 1; k <= 3; ++k)
        swapped.tint_colors[k] = results.tint_colors[k + 3];
    tw_config ranges = config;
    expect_same(build(one), build(ranges, swapped));
    expect_same(build(everything_on(config)),
        build(
            [&] {
                tw_config c = everything_on(config);
                c.one_color_look = false;
                return c;
            }(),
            swapped));
}

TEST_F(look_building, contrast_protection_at_its_middle_leaves_the_points_out)
{
    // Ranges too colourful to desaturate and too grey to boost stay identity
    // LUTs; without a tint the look is their merge, then the point mapping.
    look_analysis_results r = results;
    r.average_chroma[1] = r.average_chroma[2] = r.average_chroma[3] = 10000;
    tw_config c = config;
    c.tint_amount = 0.0f;
    c.desaturate_c_dark = c.desaturate_c_mid = c.desaturate_c_light = 5000;
    hv::lut_rgba_variable const identity(17, true);
    hv::lut_rgba_variable const merged = merge_luts(identity, identity, identity);

    c.protect_contrasts = true;
    c.protect_contrasts_amount = 1.0f;
    expect_same(build(c, r), merged);

    c.protect_contrasts = false;
    hv::lut_rgba_variable const mapped = build(c, r);
    EXPECT_FLOAT_EQ(mapped.nodes.front()[0], r.black_point);
    EXPECT_FLOAT_EQ(mapped.nodes.back()[2], r.white_point);
}

TEST_F(look_building, saturated_colours_stay_when_protected)
{
    tw_config c = config;
    c.protect_contrasts = true; // keep the point mapping out of the comparison
    c.protect_contrasts_amount = 1.0f;
    c.protect_saturated_colors = true;
    hv::lut_rgba_variable const l = build(c);
    auto const red = l.nodes[hv::lut_mask<17>::index(16, 0, 0)];
    EXPECT_FLOAT_EQ(red[2], 1.0f);
    EXPECT_FLOAT_EQ(red[1], 0.0f);
    EXPECT_FLOAT_EQ(red[0], 0.0f);
}

TEST_F(look_building, hidden_debug_extremes_never_reach_the_lut_as_nan)
{
    // Tint channels at 0 and 1, a boost threshold at full chroma met by a
    // range at full chroma, and an empty saturated band.
    look_analysis_results r = results;
    for (int k = 1; k <= 6; ++k)
        r.tint_colors[k] = hv::pixel<4, float>(0.0f, 1.0f, k % 2 ? 0.0f : 1.0f, 1.0f);
    r.average_chroma[1] = r.average_chroma[2] = r.average_chroma[3] = 100000;
    tw_config c = everything_on(config);
    c.boost_colors_c_min = 100;
    for (bool one : { false, true }) {
        c.one_color_look = one;
        saturated = hv::build_protect_saturated_mask(30, 30);
        expect_sound(build(c, r));
    }
}

TEST_F(look_building, tint_channels_at_the_ends_keep_white_and_black)
{
    // A tint channel of 0 pulls a channel down but keeps 1.0 at 1.0; one of 1
    // lifts it but keeps 0.0 at 0.0, also at the very ends of the curve.
    tw_config c = config;
    c.protect_contrasts = true;
    c.protect_contrasts_amount = 1.0f;
    look_analysis_results r = results;
    r.average_chroma[1] = r.average_chroma[2] = r.average_chroma[3] = 10000;
    c.desaturate_c_dark = c.desaturate_c_mid = c.desaturate_c_light = 5000;
    c.tint_scale_dark = c.tint_scale_mid = c.tint_scale_light = 1.0f;
    for (int k = 1; k <= 3; ++k)
        r.tint_colors[k] = hv::pixel<4, float>(0.0f, 0.0f, 0.0f, 1.0f);
    hv::lut_rgba_variable dark = build(c, r);
    EXPECT_EQ(dark.nodes.back(), (hv::pixel<4, float>(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(dark.nodes[hv::lut_mask<17>::index(8, 8, 8)], (hv::pixel<4, float>(0.0f, 0.0f, 0.0f, 1.0f)));
    for (int k = 1; k <= 3; ++k)
        r.tint_colors[k] = hv::pixel<4, float>(1.0f, 1.0f, 1.0f, 1.0f);
    hv::lut_rgba_variable light = build(c, r);
    EXPECT_EQ(light.nodes.front(), (hv::pixel<4, float>(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(light.nodes[hv::lut_mask<17>::index(8, 8, 8)], (hv::pixel<4, float>(1.0f, 1.0f, 1.0f, 1.0f)));
}
