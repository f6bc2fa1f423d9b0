/*
 * Tests the 17-point LUT operations: chroma removal, boost and addition, masked blending, merging
 * of dark, mid and light LUTs, black and white points, colorising, applying a LUT to itself and
 * delta LUTs. Most checks compare node bits against colours built from 8-bit levels, so any change
 * in quantisation fails at once. Others feed NaN, infinite or huge amounts and only require every
 * node to stay finite and within [0, 1]. Each case starts from a fresh identity LUT, a LUT with
 * hand-set nodes or a varied LUT whose alpha is 0.5, so that changes to alpha show.
 */
#include "engine/lut_operations.h"

#include "hv/core/assert.h"
#include "hv/image/color_conversion.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using lut = hv::lut_rgba_variable;
using color = lut::color;

float const nan_value = std::numeric_limits<float>::quiet_NaN();
float const inf_value = std::numeric_limits<float>::infinity();

color level_color(int r, int g, int b)
{
    // The colour stores blue first, so level_color(r, g, b) puts b/255 in channel 0 and r/255 in
    // channel 2; the channel checks below rely on this order.
    return color(b / 255.0f, g / 255.0f, r / 255.0f, 1.0f);
}

bool same_bits(color const& a, color const& b)
{
    // Compares bits rather than values, so a NaN matches only a NaN with the same bits, and −0
    // differs from 0.
    return std::memcmp(&a, &b, sizeof(color)) == 0;
}

bool all_finite_in_unit_range(lut const& l)
{
    for (auto const& n : l.nodes)
        for (int c = 0; c < 4; ++c)
            if (!(n[c] >= 0.0f && n[c] <= 1.0f))
                return false;
    return true;
}

struct image {
    std::vector<hv::pixel_argb> pixels;
    int width = 0;
    int height = 0;
    // Pad 0 makes the rows contiguous, so pixel i is at row i / width.
    hv::image_access_argb32 view() { return {pixels.data(), width, height, 0}; }
};

image uniform(int width, int height, uint32_t value)
{
    // The pixel count is formed in size_t, so even 1000 × 1000 is computed without int arithmetic.
    return image{std::vector<hv::pixel_argb>(std::size_t(width) * height, hv::pixel_argb(value)), width, height};
}

} // namespace

TEST(lut_operations, remove_chroma)
{
    // Amount 1: every node grey at its own lightness.
    lut grey(17, true);
    lut_remove_chroma(grey, 1.0f);
    for (auto const& n : grey.nodes) {
        ASSERT_EQ(n[0], n[1]);
        ASSERT_EQ(n[1], n[2]);
        ASSERT_EQ(n[3], 1.0f);
    }
    // Node (16, 0, 0), pure red: lightness 50000 gives level 128.
    EXPECT_TRUE(same_bits(grey.nodes[grey.index(16, 0, 0)], level_color(128, 128, 128)));

    // Amount 0 still re-quantises by truncation: 1/16 is level 15.9375.
    lut same(17, true);
    lut_remove_chroma(same, 0.0f);
    EXPECT_TRUE(same_bits(same.nodes[same.index(1, 1, 1)], level_color(15, 15, 15)));
    EXPECT_TRUE(same_bits(same.nodes[same.index(16, 16, 16)], level_color(255, 255, 255)));
    // The identity node holds 1/16, not 15/255, so even amount 0 changes its bits.
    EXPECT_FALSE(same_bits(same.nodes[same.index(1, 1, 1)], lut(17, true).nodes[same.index(1, 1, 1)]));

    // A NaN amount changes no chroma; the result is the amount-0 LUT.
    lut from_nan(17, true);
    lut_remove_chroma(from_nan, nan_value);
    for (std::size_t i = 0; i < same.nodes.size(); ++i)
        ASSERT_TRUE(same_bits(from_nan.nodes[i], same.nodes[i]));

    // A channel above 1 saturates at level 255 instead of wrapping to 126.
    lut bright(17, false);
    bright.nodes[0] = color(1.5f, 1.5f, 1.5f, 1.0f);
    lut_remove_chroma(bright, 0.0f);
    EXPECT_TRUE(same_bits(bright.nodes[0], level_color(255, 255, 255)));
}

TEST(lut_operations, boost_chroma_proportional)
{
    lut l(17, true);
    lut_boost_chroma_proportional(l, 1.0f);
    // Node (8, 6, 6) is level (127, 95, 95): chroma 12549 doubles to 25098,
    // which at lightness 43529 gives (143, 79, 79).
    EXPECT_TRUE(same_bits(l.nodes[l.index(8, 6, 6)], level_color(143, 79, 79)));
    // Greys have no chroma to scale.
    EXPECT_TRUE(same_bits(l.nodes[l.index(8, 8, 8)], level_color(127, 127, 127)));

    // Any amount, also infinite, keeps the nodes finite and in range.
    for (float amount : {inf_value, -inf_value, nan_value, 1e30f, -5.0f}) {
        // A fresh identity for each amount, so one extreme amount cannot hide behind another's
        // result.
        lut extreme(17, true);
        lut_boost_chroma_proportional(extreme, amount);
        EXPECT_TRUE(all_finite_in_unit_range(extreme)) << amount;
    }
    lut saturated(17, true);
    lut_boost_chroma_proportional(saturated, inf_value);
    // Chroma is limited to what lightness 43529 admits.
    EXPECT_TRUE(same_bits(saturated.nodes[saturated.index(8, 6, 6)], level_color(222, 0, 0)));
}

TEST(lut_operations, add_chroma_is_gated_by_chroma_and_mask)
{
    struct {
        int r, g, b;     // level colour of the node
        int er, eg, eb;  // expected after adding 10 % through weight 1
    } const cases[] = {
        {128, 128, 128, 128, 128, 128}, // grey: gate 0, only re-quantised
        {100, 90, 90, 106, 84, 84},     // chroma 3921: gate 0.4868, adds 4868
        {200, 100, 100, 213, 87, 87},   // chroma 39215: the full 10000
    };
    for (auto const& t : cases) {
        // Inverted mode with weight 0 must add exactly what normal mode with weight 1 adds.
        for (auto mode : {hv::mask_mode::normal, hv::mask_mode::inverted}) {
            lut l(17, false);
            l.nodes[0] = level_color(t.r, t.g, t.b);
            float const weight = mode == hv::mask_mode::normal ? 1.0f : 0.0f;
            lut_add_chroma(l, 10, hv::lut_mask<17>(weight), mode);
            EXPECT_TRUE(same_bits(l.nodes[0], level_color(t.er, t.eg, t.eb))) << t.r << "," << t.g << "," << t.b;
        }
        // Weight 0: no addition.
        lut l(17, false);
        l.nodes[0] = level_color(t.r, t.g, t.b);
        // The nodes already sit on exact levels, so with weight 0 their bits come back unchanged.
        lut_add_chroma(l, 10, hv::lut_mask<17>(0.0f), hv::mask_mode::normal);
        EXPECT_TRUE(same_bits(l.nodes[0], level_color(t.r, t.g, t.b)));
    }

    // A mode other than inverted counts as normal; a NaN weight adds nothing.
    lut other(17, false);
    other.nodes[0] = level_color(200, 100, 100);
    other.nodes[1] = level_color(200, 100, 100);
    hv::lut_mask<17> mask(1.0f);
    mask[1] = nan_value;
    // 7 names no enumerator; the first node must still get the full 10 % as in normal mode.
    lut_add_chroma(other, 10, mask, static_cast<hv::mask_mode>(7));
    EXPECT_TRUE(same_bits(other.nodes[0], level_color(213, 87, 87)));
    EXPECT_TRUE(same_bits(other.nodes[1], level_color(200, 100, 100)));

    // Removing more chroma than there is leaves grey, not a wrapped colour.
    lut negative(17, false);
    negative.nodes[0] = level_color(200, 100, 100);
    lut_add_chroma(negative, -100, hv::lut_mask<17>(1.0f), hv::mask_mode::normal);
    // Channels 0 and 2 are blue and red, so their equality means the chroma went to zero instead
    // of reversing.
    EXPECT_EQ(negative.nodes[0][0], negative.nodes[0][2]);

    lut wrong(9, true);
    // This edge check throws a std::string, not an hv::exception.
    EXPECT_THROW(lut_add_chroma(wrong, 10, hv::lut_mask<17>(), hv::mask_mode::normal), std::string);
}

TEST(lut_operations, blend_luts_by_mask)
{
    lut const b(17, true);
    lut a(17, false);
    for (auto& n : a.nodes)
        n = color(0.25f, 0.5f, 0.75f, 1.0f);
    lut const original = a;

    lut unchanged = a;
    // Mode 2 leaves a as it was whatever the mask holds, here 0.5; mode 0 with weight 1 copies b
    // whole.
    blend_luts_by_mask(hv::lut_mask<17>(0.5f), unchanged, b, 2);
    for (std::size_t i = 0; i < a.nodes.size(); ++i)
        ASSERT_TRUE(same_bits(unchanged.nodes[i], original.nodes[i]));

    lut to_b = a;
    blend_luts_by_mask(hv::lut_mask<17>(1.0f), to_b, b, 0);
    for (std::size_t i = 0; i < a.nodes.size(); ++i)
        ASSERT_TRUE(same_bits(to_b.nodes[i], b.nodes[i]));

    // Mode 1: protected nodes (mask 0) take b, the others keep a.
    hv::lut_mask<17> mask(1.0f);
    mask[5] = 0.0f;
    mask[6] = 0.75f;
    mask[7] = nan_value;
    lut protect = a;
    blend_luts_by_mask(mask, protect, b, 1);
    EXPECT_TRUE(same_bits(protect.nodes[5], b.nodes[5]));
    EXPECT_TRUE(same_bits(protect.nodes[4], a.nodes[4]));
    EXPECT_TRUE(same_bits(protect.nodes[7], a.nodes[7])); // a NaN weight leaves the node
    // In mode 1 the weight is the share kept from a: node 6 keeps 0.75 of a's blue of 0.75 and
    // takes 0.25 of b's.
    EXPECT_FLOAT_EQ(protect.nodes[6][2], 0.75f * 0.75f + 0.25f * b.nodes[6][2]);

    // A node without alpha carries no colour: its channels come from b.
    lut clear(17, false);
    // Every node of a zero-initialised LUT has alpha 0; the result takes its channels from b and
    // its alpha from the weight, 0.25.
    blend_luts_by_mask(hv::lut_mask<17>(0.25f), clear, b, 0);
    EXPECT_EQ(clear.nodes[300][0], b.nodes[300][0]);
    EXPECT_EQ(clear.nodes[300][2], b.nodes[300][2]);
    EXPECT_EQ(clear.nodes[300][3], 0.25f);

    lut small(5, true);
    try {
        blend_luts_by_mask(mask, small, b, 0);
        ADD_FAILURE() << "edge 5 was accepted";
    } catch (hv::exception const& e) {
        EXPECT_EQ(e.message, "Edge length of both LUTs must be 17. Got a=5 and b=17");
    }
    lut other = a;
    // The edge check comes before any node is written, so a rejected call leaves a untouched, as
    // the loop below confirms.
    EXPECT_THROW(blend_luts_by_mask(mask, other, lut(33, true), 2), hv::exception);
    for (std::size_t i = 0; i < a.nodes.size(); ++i)
        ASSERT_TRUE(same_bits(other.nodes[i], original.nodes[i]));
}

TEST(lut_operations, merge_luts_along_the_diagonal)
{
    auto filled = [](float v) {
        lut l(17, false);
        for (auto& n : l.nodes)
            n = color(v, v, v, 1.0f);
        return l;
    };
    lut const dark = filled(0.1f), mid = filled(0.5f), light = filled(0.9f);
    lut const merged = merge_luts(dark, mid, light);
    EXPECT_EQ(merged.edge, 17u);
    EXPECT_TRUE(same_bits(merged.nodes[merged.index(0, 0, 0)], dark.nodes[0]));
    EXPECT_TRUE(same_bits(merged.nodes[merged.index(8, 8, 8)], mid.nodes[0]));
    EXPECT_TRUE(same_bits(merged.nodes[merged.index(16, 16, 16)], light.nodes[0]));
    // Mean coordinate 1/4: halfway from dark to mid.
    EXPECT_FLOAT_EQ(merged.nodes[merged.index(4, 4, 4)][1], 0.3f);
    // Mean coordinate 3/4 lies halfway from mid to light: 0.5 + (0.9 − 0.5) / 2 = 0.7.
    EXPECT_FLOAT_EQ(merged.nodes[merged.index(12, 12, 12)][1], 0.7f);
    // Coordinates 16, 8 and 0 average to 8, so the weight follows the mean of the three
    // coordinates, not each one, and the node is mid's 0.5.
    EXPECT_FLOAT_EQ(merged.nodes[merged.index(16, 8, 0)][0], 0.5f);

    lut const identity(17, true);
    // Three identical inputs must give that input back within rounding.
    lut const same = merge_luts(identity, identity, identity);
    for (std::size_t i = 0; i < same.nodes.size(); ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(same.nodes[i][c], identity.nodes[i][c], 1e-7f);
}

TEST(lut_operations, black_and_white_points)
{
    // Indices are sums of three 8-bit levels, 0 to 765. A uniform image gives a black point one
    // below its sum and a white point one above: 0x40 × 3 = 192 gives 191 and 193, and white
    // clamps at 763 and 764. The third image has alpha 0, which plays no part in the count.
    struct {
        image img;
        int black_index, white_index;
    } cases[] = {
        {uniform(40, 25, 0xFFFFFFFFu), 763, 764},
        {uniform(40, 25, 0xFF000000u), 0, 1},
        {uniform(40, 25, 0x00404040u), 191, 193},
    };
    for (auto& c : cases) {
        look_analysis_results results;
        lut l(17, true);
        adjust_lut_black_white(c.img.view(), l, 0.1f, 0.0f, results);
        EXPECT_TRUE(results.black_white_cached);
        EXPECT_EQ(results.black_point, float(c.black_index) / 3.0f / 255.0f);
        EXPECT_EQ(results.white_point, float(c.white_index) / 3.0f / 255.0f);
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            ASSERT_TRUE(same_bits(l.nodes[i], lut(17, true).nodes[i])); // amount 0 changes nothing
    }

    // 1000 pixels at 0.1 %: a level needs more than one pixel to pass.
    image mixed = uniform(100, 10, 0xFF646464u); // level sum 300
    mixed.pixels[0] = hv::pixel_argb(0xFF0A0A0Au); // sum 30
    mixed.pixels[1] = hv::pixel_argb(0xFF0A0A0Au);
    mixed.pixels[2] = hv::pixel_argb(0xFFC8C8C8u); // sum 600
    mixed.pixels[3] = hv::pixel_argb(0xFFFF00FFu); // sum 510
    mixed.pixels[4] = hv::pixel_argb(0xFFC8C8C8u);
    mixed.pixels[5] = hv::pixel_argb(0xFFFFFFEAu); // sum 744
    look_analysis_results results;
    lut l(17, true);
    adjust_lut_black_white(mixed.view(), l, 0.1f, 1.0f, results);
    // Counts accumulate from each end and a point is set when they exceed 0.1 % of 1000, that is 1
    // pixel. The two pixels at sum 30 pass, so black is 29. From the top, the single 744 does not
    // pass, and adding the two at 600 does, so white is 601.
    EXPECT_EQ(results.black_point, 29.0f / 3.0f / 255.0f);
    EXPECT_EQ(results.white_point, 601.0f / 3.0f / 255.0f);
    // Amount 1 maps 0..1 onto black..white.
    EXPECT_FLOAT_EQ(l.nodes[0][0], results.black_point);
    EXPECT_FLOAT_EQ(l.nodes[l.index(16, 16, 16)][2], results.white_point);
    EXPECT_EQ(l.nodes[l.index(16, 16, 16)][3], 1.0f);

    // Cached points are reused, whatever image comes next.
    lut again(17, true);
    // The same nodes as amount 1 come out although the image and the amount of 2 differ, because
    // the cached points are used.
    adjust_lut_black_white(uniform(4, 4, 0xFFFFFFFFu).view(), again, 0.1f, 2.0f, results);
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        ASSERT_TRUE(same_bits(again.nodes[i], l.nodes[i]));

    // Half the amount: black halves, white moves halfway to 1.
    lut half(17, true);
    adjust_lut_black_white(mixed.view(), half, 0.1f, 0.5f, results);
    EXPECT_FLOAT_EQ(half.nodes[0][1], results.black_point * 0.5f);
    EXPECT_FLOAT_EQ(half.nodes[half.index(16, 16, 16)][1],
                    results.white_point + 0.5f * (1.0f - results.white_point));

    // Negative: contrast around the middle, clamped.
    lut contrast(17, true);
    adjust_lut_black_white(mixed.view(), contrast, 0.1f, -1.0f, results);
    // At amount −1 the black node's channel goes to 0, channel 0 of node (0, 0, 16) goes to 1, and
    // the middle node stays at 0.5.
    EXPECT_EQ(contrast.nodes[0][0], 0.0f);
    EXPECT_EQ(contrast.nodes[contrast.index(0, 0, 16)][0], 1.0f);
    EXPECT_FLOAT_EQ(contrast.nodes[contrast.index(0, 0, 8)][0], 0.5f);

    // A large image is counted in several runs whose counts add up: 0.1 % of
    // a million pixels is 1000, so 600 pixels of one level do not pass.
    image large = uniform(1000, 1000, 0xFF646464u);
    for (int i = 0; i < 600; ++i) {
        large.pixels[std::size_t(i)] = hv::pixel_argb(0xFF0A0A0Au);             // sum 30, first rows
        large.pixels[large.pixels.size() - 1 - i] = hv::pixel_argb(0xFF141414u); // sum 60, last rows
    }
    for (int i = 0; i < 700; ++i)
        large.pixels[500000 + std::size_t(i)] = hv::pixel_argb(0xFFFAFAC8u); // sum 700, middle rows
    for (int i = 0; i < 400; ++i)
        large.pixels[990000 + std::size_t(i)] = hv::pixel_argb(0xFFC8C8C8u); // sum 600, last rows
    look_analysis_results counted;
    lut unused(17, true);
    adjust_lut_black_white(large.view(), unused, 0.1f, 0.0f, counted);
    // Counted from the dark end, 600 pixels at sum 30 stay below 1000, and 600 more at 60 bring
    // 1200, so black is 59. From the top, 700 at sum 700 stay below, and 400 at 600 bring 1100, so
    // white is 601. This holds only if the runs over the first, middle and last rows add their
    // counts.
    EXPECT_EQ(counted.black_point, 59.0f / 3.0f / 255.0f);
    EXPECT_EQ(counted.white_point, 601.0f / 3.0f / 255.0f);

    for (float amount : {nan_value, inf_value, -inf_value}) {
        lut odd(17, true);
        adjust_lut_black_white(mixed.view(), odd, 0.1f, amount, results);
        // NaN and infinite amounts must still leave every node in range.
        EXPECT_TRUE(all_finite_in_unit_range(odd)) << amount;
    }
}

namespace {

lut varied17()
{
    lut l(17, true);
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        // fmod wraps the scaled and offset channel back into [0, 1), so neighbouring nodes differ
        // unevenly; alpha 0.5 lets alpha changes show.
        l.nodes[i][0] = std::fmod(l.nodes[i][0] * 1.7f + 0.05f * float(i % 7), 1.0f);
        l.nodes[i][3] = 0.5f;
    }
    return l;
}

TEST(lut_further_operations, colorize_follows_the_tint_curve_and_lerps)
{
    lut l = varied17();
    lut const before = l;
    color const tint(0.25f, 0.5f, 0.9f, 1.0f);
    colorize_lut(l, tint, 0.5f);
    // Checks every 97th node, a spread sample of the 4913.
    for (std::size_t i = 0; i < l.nodes.size(); i += 97) {
        color const& v = before.nodes[i];
        // Blue: t <= 0.5 pulls down keeping 1; green 0.5 is the identity; red lifts.
        float const blue = std::min(std::max(1.0f - (1.0f - v[0]) / 0.5f, 0.0f), 1.0f);
        // With tint 0.9, red is v / 0.2 clamped: 0.1 maps to 0.5, and anything from 0.2 up maps to
        // 1.
        float const red = std::min(std::max(v[2] / (2.0f * (1.0f - 0.9f)), 0.0f), 1.0f);
        EXPECT_TRUE(same_bits(l.nodes[i], color(hv::lut_lerp(v[0], blue, 0.5f), hv::lut_lerp(v[1], v[1], 0.5f),
                                                hv::lut_lerp(v[2], red, 0.5f), hv::lut_lerp(0.5f, 1.0f, 0.5f))))
            << i;
    }
    lut ends = varied17();
    colorize_lut(ends, color(0.0f, 1.0f, 0.5f, 1.0f), 1.0f);
    EXPECT_TRUE(all_finite_in_unit_range(ends)) << "tints 0 and 1 divide by zero in the plain formula";
}

TEST(lut_further_operations, applying_a_lut_to_itself)
{
    lut identity(17, true);
    lut same = identity;
    // An identity sampled at its own values returns them bit for bit.
    apply_lut_to_self(same, 1.0f);
    for (std::size_t i = 0; i < same.nodes.size(); ++i)
        EXPECT_TRUE(same_bits(same.nodes[i], identity.nodes[i])) << i;

    lut l = varied17();
    lut const before = l;
    apply_lut_to_self(l, 0.0f);
    EXPECT_TRUE(same_bits(l.nodes[1234], before.nodes[1234]));
    apply_lut_to_self(l, 0.25f);
    for (std::size_t i : { std::size_t(0), std::size_t(1234), std::size_t(4912) }) {
        color const& v = before.nodes[i];
        // Samples take channels 2, 1 and 0 in that order, and the expectation uses the LUT as it
        // was before the amount-0 call, so that call must have left the sampled nodes unchanged.
        color const s = before.sample(v[2], v[1], v[0]);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(l.nodes[i][c], hv::lut_lerp(v[c], s[c], 0.25f)) << i << " " << c;
    }
}

TEST(lut_further_operations, identity_delta_changes_only_range_and_alpha)
{
    lut l = varied17();
    l.nodes[5][2] = 1.5f;
    l.nodes[6][1] = -0.25f;
    lut const before = l;
    // An identity delta only clamps channels into [0, 1]: node 5's 1.5 becomes 1 and node 6's
    // −0.25 becomes 0. Alpha goes from 0.5 to 1.
    apply_delta_lut(l, lut(17, true), 0.7f);
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(l.nodes[i][c], hv::lut_clamp_unit(before.nodes[i][c])) << i;
        EXPECT_EQ(l.nodes[i][3], 1.0f);
    }
    lut delta(17, true);
    delta.nodes[10][0] += 0.2f;
    apply_delta_lut(l, delta, 0.5f);
    // A delta of +0.2 at amount 0.5 adds 0.1 to the clamped value.
    EXPECT_FLOAT_EQ(l.nodes[10][0], hv::lut_clamp_unit(before.nodes[10][0]) + 0.1f);
    // A delta of another edge throws.
    EXPECT_THROW(apply_delta_lut(l, lut(9, true), 1.0f), hv::exception);
}

} // namespace
