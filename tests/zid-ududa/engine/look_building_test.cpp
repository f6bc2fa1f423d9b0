/*
 * Checks image_to_lut, which turns an analysed source, the settings and a saturated-colour mask
 * into a 17-node-per-axis RGBA LUT. The fixture analyses a hue sweep once in SetUp, and every
 * build reuses those results, either as they are or as an edited copy. Fixture tests compare whole
 * LUTs node by node, check that every node is finite and in range, and check the effect of single
 * settings. The golden tests run a table of settings on a fixed source and compare each node to an
 * independent step-by-step model, then check the corner points, a checksum and four pinned nodes.
 */
#include "engine/look_building.h"

#include "engine/look_analysis.h"
#include "engine/lut_operations.h"

#include "hv/image/color_conversion.h"
#include "hv/lut/lut_masks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A colourful source: a hue sweep over three brightness levels.
std::vector<hv::pixel_argb> sweep()
{
    // Three levels of 64 pixels each make 192 pixels, read as 3 rows of 64. Green climbs by 2 and
    // is capped at 255, and blue falls by 3 and is floored at 0.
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
        // image_to_lut reads the analysis results, so this must run before any build; it also
        // writes its derived settings into config.
        analyze_source_image(view(), config, results, ignored);
    }

    hv::image_access_argb32 view() { return { pixels.data(), 64, 3, 0 }; }
    // Builds from the fixture's own results; the overload below takes an edited copy instead.
    hv::lut_rgba_variable build(tw_config const& c) { return image_to_lut(view(), c, results, saturated); }
    hv::lut_rgba_variable build(tw_config const& c, look_analysis_results& r)
    {
        return image_to_lut(view(), c, r, saturated);
    }

    static void expect_same(hv::lut_rgba_variable const& a, hv::lut_rgba_variable const& b)
    {
        // The edges are compared first, so equal edges are what lets the loop index b with a's
        // node count; the first differing node stops the test.
        ASSERT_EQ(a.edge, b.edge);
        for (std::size_t i = 0; i < a.nodes.size(); ++i)
            ASSERT_EQ(a.nodes[i], b.nodes[i]) << "node " << i;
    }

    static void expect_sound(hv::lut_rgba_variable const& l)
    {
        // 17 nodes per axis give 17^3 = 4913 nodes; every colour channel must be finite and within
        // 0..1, and alpha exactly 1.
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
    // Shared by every build; the NaN test rebuilds it with another band.
    hv::lut_mask<17> saturated = hv::build_protect_saturated_mask(20, 50);
};

// Switches on every optional step with amounts away from neutral. c is taken by value, so the
// caller's config is left alone.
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
    // At least one node must move once the optional steps are on.
    EXPECT_TRUE(differs);
}

TEST_F(look_building, skin_protection_at_zero_equals_no_protection)
{
    tw_config c = config;
    c.boost_skin_tones = true; // so that the skin LUT protected colours would take differs from the identity
    hv::lut_rgba_variable unprotected = build(c);
    c.protect_skin_tones = true;
    c.protect_skin_tones_amount = 0.0f;
    // An amount of 0 gives a protect weight of 1, and blending toward the skin-boosted colour by 1
    // - 1 = 0 changes nothing.
    expect_same(build(c), unprotected);
    c.protect_skin_tones_amount = 0.5f;
    hv::lut_rgba_variable protected_look = build(c);
    // At 0.5 the protect weight equals the skin mask's weight, so this node moves toward the
    // skin-boosted colour.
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
    // The same holds with every other step switched on.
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
    // A chroma of 10000 is at or above the 5000 thresholds set below, so no range is desaturated.
    r.average_chroma[1] = r.average_chroma[2] = r.average_chroma[3] = 10000;
    tw_config c = config;
    c.tint_amount = 0.0f;
    c.desaturate_c_dark = c.desaturate_c_mid = c.desaturate_c_light = 5000;
    hv::lut_rgba_variable const identity(17, true);
    hv::lut_rgba_variable const merged = merge_luts(identity, identity, identity);

    c.protect_contrasts = true;
    // An amount of 1 makes the point-mapping factor 1 - 1 - black_white_offset, which leaves scale
    // 1 and offset 0 when the offset is 0.
    c.protect_contrasts_amount = 1.0f;
    expect_same(build(c, r), merged);

    c.protect_contrasts = false;
    hv::lut_rgba_variable const mapped = build(c, r);
    // Without protection the factor is 1: black maps to black_point, and scale (white_point -
    // black_point) plus black_point takes the last node's red channel to white_point.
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
    // Node (16, 0, 0) is pure red; in blue, green, red order it must stay (0, 0, 1).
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
    // With boost_colors_c_min at 100 the boost threshold is 100000, which this chroma meets,
    // making the boost amount (100000 - 100000) / (100000 - 100000).
    r.average_chroma[1] = r.average_chroma[2] = r.average_chroma[3] = 100000;
    tw_config c = everything_on(config);
    c.boost_colors_c_min = 100;
    for (bool one : { false, true }) {
        c.one_color_look = one;
        // Start and stop are equal, so the saturated band is empty.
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
    // A tint of 1 on every channel lifts mid grey to 1.
    hv::lut_rgba_variable light = build(c, r);
    EXPECT_EQ(light.nodes.front(), (hv::pixel<4, float>(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(light.nodes[hv::lut_mask<17>::index(8, 8, 8)], (hv::pixel<4, float>(1.0f, 1.0f, 1.0f, 1.0f)));
}

// Golden looks: for a table of settings on one fixed source, the LUT is pinned
// by a checksum of all 4913 nodes and four nodes in full, and every node is
// recomputed by an independent model of the look rules written from the
// rules themselves (only the HCL conversion, the masks and the LUT
// interpolation are shared with the engine). A pin that fails with the model
// still agreeing points at a changed primitive; a model that disagrees points
// at a wrong step, order or formula.
namespace {

using node = hv::pixel<4, float>;
using mask17 = hv::lut_mask<17>;

// 40 x 30 pixels: bluish darks, skin tones beside greens in the mids, warm
// lights, and a few pixels near black and white for the points.
std::vector<hv::pixel_argb> golden_source()
{
    // 40 x 30 = 1200 pixels: rows 0..9 are darks, rows 10..19 split at x = 24 into skin tones and
    // greens, and rows 20..29 are lights.
    std::vector<hv::pixel_argb> px;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int r, g, b;
            if (y < 10) {
                r = 12 + x / 2, g = 22 + y, b = 60 + x;
            } else if (y < 20) {
                if (x < 24)
                    r = 200 + x, g = 140 + x, b = 110 + y;
                else
                    r = 80 + y, g = 150 + x / 2, b = 70 + x / 4;
            } else {
                r = 240 + x / 4, g = 225 - x / 2, b = 170 + y;
            }
            // Pixels where 7x + 3y is a multiple of 97 become level 4 in the upper half and 251 in
            // the lower half; x = 0, y = 0 is the first one.
            if ((x * 7 + y * 3) % 97 == 0)
                r = g = b = (y < 15 ? 4 : 251);
            px.push_back(hv::pixel_argb(255, uint8_t(r), uint8_t(g), uint8_t(b)));
        }
    return px;
}
// The height is taken as the pixel count over this width, 30.
constexpr int golden_width = 40;

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// A grid index over 16 gives the channel, so 8 is 0.5 and 16 is 1.0; channels are stored blue,
// green, red, alpha.
node identity_node(unsigned r, unsigned g, unsigned b) { return node(b / 16.0f, g / 16.0f, r / 16.0f, 1.0f); }

// The chroma operations' round trip: 8-bit levels by truncation, HCL, the new
// chroma, back to 8 bits, then / 255.
template <typename Chroma> node through_hcl(node n, Chroma chroma)
{
    auto const level = [](float v) {
        float const p = v * 255.0f;
        // Truncates, so 0.5 gives 127, and anything at or below 0 gives 0.
        return static_cast<unsigned char>(p > 0.0f ? int(p) & 0xFF : 0);
    };
    int h = 0, c = 0, l = 0;
    hv::rgb_to_hcl(level(n[2]), level(n[1]), level(n[0]), h, c, l);
    int r = 0, g = 0, b = 0;
    hv::hcl_to_rgb_8<int>(h, chroma(c), l, r, g, b);
    return node(b / 255.0f, g / 255.0f, r / 255.0f, 1.0f);
}

node lerp(node const& a, node const& b, float w)
{
    node out;
    for (int c = 0; c < 4; ++c)
        out[c] = hv::lut_lerp(a[c], b[c], w);
    return out;
}

float tint_curve(float v, float t)
{
    // For t <= 0.5 the curve keeps 1 at 1 and pulls down, so t = 0.25 takes 0.5 to 0; above 0.5 it
    // keeps 0 at 0 and lifts, so t = 0.75 takes 0.5 to 1. t = 0.5 is the identity on both
    // branches.
    return clamp01(t <= 0.5f ? 1.0f - (1.0f - v) / (2.0f * t) : v / (2.0f * (1.0f - t)));
}

// One node of the look, step by step as the rules give it.
node model_node(
    unsigned r, unsigned g, unsigned b, tw_config const& c, look_analysis_results const& res, mask17 const& saturated)
{
    // The order is: the skin protect weight, the skin boost, then for each range the chroma boost,
    // the skin offset, the tint, desaturation, skin protection and saturated protection, then the
    // blend of the ranges by level and the point mapping.
    std::size_t const i = mask17::index(r, g, b);
    float const skin = hv::lut_masks::select_skintones[i];
    float const extreme = hv::lut_masks::select_skintones_extreme[i];
    node const id = identity_node(r, g, b);

    float protect = 1.0f;
    if (c.protect_skin_tones) {
        float const h = c.protect_skin_tones_amount;
        float const f = (h - 0.5f) * 2.0f;
        // Up to 0.5 the weight moves from 1 toward the skin mask, and above that from the skin
        // mask toward the extreme mask: 0.8 gives f = 0.6 and a weight of 0.4 skin + 0.6 extreme.
        protect = h <= 0.5f ? 1.0f * (1.0f - 2.0f * h) + skin * (2.0f * h) : skin * (1.0f - f) + extreme * f;
    }

    node s = id;
    if (c.boost_skin_tones) {
        // An amount of 0.6 gives k = 24, so up to 24000 chroma is added, scaled by 1 - skin.
        int const k = int(40.0f * c.boost_skin_tones_amount);
        float const add = (1.0f - skin) * float(k) * 1000.0f;
        s = through_hcl(id, [add](int ch) {
            // Chroma up to 1000 is left alone, and the added amount ramps to full at 7000: a
            // chroma of 4000 gets half. The result is clamped to 0..100000.
            float const gate = ch <= 1000 ? 0.0f : ch <= 7000 ? float(ch - 1000) / 6000.0f : 1.0f;
            return std::min(100000, std::max(0, ch + int(add * gate)));
        });
    }

    float const factor[3] = { c.tint_scale_dark, c.tint_scale_mid, c.tint_scale_light };
    int const threshold[3] = { c.desaturate_c_dark, c.desaturate_c_mid, c.desaturate_c_light };
    node range[3];
    for (int k = 0; k < 3; ++k) {
        node l = id;
        // average_chroma[0] is the whole image, and 1..3 are dark, mid and light.
        int const chroma = res.average_chroma[k + 1];
        int const e = c.boost_colors_c_min * 1000;
        if (chroma >= e) {
            // With boost_colors_c_min 2 the threshold is 2000, and a chroma of 27450 gives 25450 /
            // 98000, about 0.26, so the node's chroma is scaled by about 1.26.
            float const amount = float(chroma - e) / float(100000 - e);
            l = through_hcl(l, [amount](int ch) { return int(float(ch) * (1.0f + amount)); });
        }
        if (c.boost_skin_tones)
            for (int ch = 0; ch < 3; ++ch)
                l[ch] = clamp01(l[ch] + (s[ch] - id[ch]));
        if (c.tint_amount > 0.0f) {
            node const& tint = res.tint_colors[(c.one_color_look ? 4 : 1) + k];
            for (int ch = 0; ch < 3; ++ch)
                l[ch] = clamp01(l[ch] + (tint_curve(id[ch], tint[ch]) - id[ch]) * (factor[k] * c.tint_amount));
        }
        if (chroma < threshold[k]) {
            // The node's chroma is scaled by chroma / threshold; since thresholds are usually
            // three times the chroma, that is about one third, as with 13725 against 41175.
            float const amount = 1.0f - float(chroma) / float(threshold[k]);
            l = through_hcl(l, [amount](int ch) { return int(float(ch) * (1.0f - amount)); });
        }
        if (c.protect_skin_tones)
            l = lerp(l, s, 1.0f - protect);
        if (c.protect_saturated_colors)
            l = lerp(l, id, 1.0f - saturated[i]);
        range[k] = l;
    }

    float const t = (id[1] + id[2] + id[0]) / 3.0f;
    // The mean level t picks the pair of ranges: 0 is dark, 0.5 is exactly mid and 1 is light, so
    // node (8, 8, 8) takes range[1].
    node out = t <= 0.5f ? lerp(range[0], range[1], 2.0f * t) : lerp(range[1], range[2], (t - 0.5f) * 2.0f);

    // Without contrast protection the factor is 1. A negative factor widens the range: an amount
    // of 1.5 gives -0.5, scale 1.15 and offset -0.075. A factor in (0, 1] moves black toward
    // black_point and white toward white_point. A factor above 1 is capped at 1, and 0 leaves the
    // node as it is.
    float const a = (c.protect_contrasts ? 1.0f - c.protect_contrasts_amount : 1.0f) - c.black_white_offset;
    float scale = 1.0f, offset = 0.0f;
    if (a < 0.0f) {
        scale = 1.0f - 0.3f * a;
        offset = 0.15f * a;
    } else if (a > 0.0f) {
        float const black = res.black_point * std::min(a, 1.0f);
        float const white = res.white_point + (1.0f - std::min(a, 1.0f)) * (1.0f - res.white_point);
        scale = white - black;
        offset = black;
    }
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = clamp01(out[ch] * scale + offset);
    return out;
}

// FNV-1a over the bit patterns of every node component, in node order.
uint64_t checksum(hv::lut_rgba_variable const& l)
{
    // Each float is hashed as four bytes, low byte first, in node and channel order, so the result
    // rests on exact bit patterns rather than on a tolerance.
    uint64_t h = 1469598103934665603ull;
    for (node const& n : l.nodes)
        for (int c = 0; c < 4; ++c) {
            uint32_t bits = 0;
            std::memcpy(&bits, &n[c], 4);
            for (int k = 0; k < 4; ++k) {
                h ^= (bits >> (8 * k)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Mid grey plus three off-axis nodes; (16, 12, 8) is also the node the skin protection test reads.
std::size_t const pinned_nodes[4]
    = { mask17::index(8, 8, 8), mask17::index(16, 12, 8), mask17::index(4, 10, 2), mask17::index(12, 3, 14) };

struct golden_case {
    char const* name;
    // Runs before analysis, so settings the analysis reads, such as use_skin_tones_for_tint and
    // offset_tint_c, take effect there.
    void (*before_analysis)(tw_config&);
    // Runs after analysis, so its settings override anything the analysis derived.
    void (*after_analysis)(tw_config&);
    uint64_t checksum;
    float pinned[4][4]; // blue, green, red, alpha of each pinned node
};

void keep(tw_config&) { }

// Lets googletest show a parameter by its name instead of its raw bytes.
void PrintTo(golden_case const& g, std::ostream* out) { *out << g.name; }

// Each entry holds the output of print_pins, which prints in this initializer's form.
golden_case const golden_cases[] = {
    { "defaults", keep, keep, 0x4b98868c94fd214ull,
        { { 0.353361547f, 0.456198901f, 0.46762526f, 1.0f }, { 0.488573641f, 0.677108824f, 0.785659432f, 1.0f },
            { 0.249254555f, 0.487938821f, 0.312734425f, 1.0f }, { 0.636164308f, 0.343680859f, 0.628546715f, 1.0f } } },
    { "skin tones excluded", [](tw_config& c) { c.use_skin_tones_for_tint = false; }, keep, 0xc7542f7b29053e74ull,
        { { 0.326700002f, 0.494286805f, 0.368596703f, 1.0f }, { 0.564749479f, 0.739953935f, 0.806607723f, 1.0f },
            { 0.208627447f, 0.571732283f, 0.193392292f, 1.0f }, { 0.707103074f, 0.315114945f, 0.616644263f, 1.0f } } },
    { "protect skin 30 %", keep,
        [](tw_config& c) {
            c.protect_skin_tones = true;
            c.protect_skin_tones_amount = 0.3f;
        },
        0x31deb1455b975f5bull,
        { { 0.364402562f, 0.459496856f, 0.470062912f, 1.0f }, { 0.495429456f, 0.716529787f, 0.905636311f, 1.0f },
            { 0.249254555f, 0.487938821f, 0.312734425f, 1.0f }, { 0.636700928f, 0.343334526f, 0.628815651f, 1.0f } } },
    { "protect skin 80 %", keep,
        [](tw_config& c) {
            c.protect_skin_tones = true;
            c.protect_skin_tones_amount = 0.8f;
        },
        0x486743df9342c1f0ull,
        { { 0.379698932f, 0.464065939f, 0.473440021f, 1.0f }, { 0.5f, 0.742810428f, 0.985620916f, 1.0f },
            { 0.249254555f, 0.487938821f, 0.312734425f, 1.0f }, { 0.637058675f, 0.343103617f, 0.628994823f, 1.0f } } },
    { "boost skin", keep,
        [](tw_config& c) {
            c.boost_skin_tones = true;
            c.boost_skin_tones_amount = 0.6f;
        },
        0x29fb25a5b9a226c4ull,
        { { 0.349552751f, 0.452390105f, 0.46762526f, 1.0f }, { 0.486669272f, 0.677108824f, 0.785659432f, 1.0f },
            { 0.247984961f, 0.487938821f, 0.312734425f, 1.0f }, { 0.635370791f, 0.339872062f, 0.625531435f, 1.0f } } },
    { "boost and protect skin", keep,
        [](tw_config& c) {
            c.boost_skin_tones = true;
            c.boost_skin_tones_amount = 0.6f;
            c.protect_skin_tones = true;
            c.protect_skin_tones_amount = 0.5f;
        },
        0x514658ef8d1bd45ull,
        { { 0.368193418f, 0.45812571f, 0.471448988f, 1.0f }, { 0.498095602f, 0.741858304f, 0.985620916f, 1.0f },
            { 0.247984961f, 0.487938821f, 0.312734425f, 1.0f }, { 0.63626641f, 0.339297652f, 0.625987589f, 1.0f } } },
    { "protect contrasts 50 %", keep,
        [](tw_config& c) {
            c.protect_contrasts = true;
            c.protect_contrasts_amount = 0.5f;
        },
        0x1660a5362eae850ull,
        { { 0.351190567f, 0.455550432f, 0.467145979f, 1.0f }, { 0.488404453f, 0.679730892f, 0.789888561f, 1.0f },
            { 0.245542318f, 0.487760276f, 0.309962004f, 1.0f }, { 0.638180196f, 0.341366559f, 0.630449891f, 1.0f } } },
    { "protect contrasts 150 %", keep,
        [](tw_config& c) {
            c.protect_contrasts = true;
            c.protect_contrasts_amount = 1.5f;
        },
        0xbf3483741c902f3ull,
        { { 0.326372564f, 0.448137283f, 0.461666644f, 1.0f }, { 0.48647058f, 0.709705889f, 0.838235319f, 1.0f },
            { 0.203104571f, 0.485718966f, 0.27826798f, 1.0f }, { 0.661225498f, 0.314910114f, 0.652205884f, 1.0f } } },
    { "protect saturated", keep, [](tw_config& c) { c.protect_saturated_colors = true; }, 0x69c113059b66a006ull,
        { { 0.353361547f, 0.456198901f, 0.46762526f, 1.0f }, { 0.5f, 0.742810428f, 0.985620916f, 1.0f },
            { 0.135784313f, 0.621405244f, 0.257189542f, 1.0f }, { 0.864215672f, 0.19648692f, 0.742810428f, 1.0f } } },
    { "one colour look", keep, [](tw_config& c) { c.one_color_look = true; }, 0x77c78ee956ed78b7ull,
        { { 0.353361547f, 0.406684607f, 0.46762526f, 1.0f }, { 0.488573641f, 0.659969211f, 0.785659432f, 1.0f },
            { 0.202279463f, 0.468894869f, 0.363518327f, 1.0f }, { 0.597600281f, 0.24322398f, 0.590776205f, 1.0f } } },
    { "no tint", keep, [](tw_config& c) { c.tint_amount = 0.0f; }, 0xe0fe7075ae1f02e0ull,
        { { 0.498095602f, 0.498095602f, 0.498095602f, 1.0f }, { 0.640925348f, 0.741858304f, 0.846600056f, 1.0f },
            { 0.261950552f, 0.487938821f, 0.319082409f, 1.0f }, { 0.6821872f, 0.374944687f, 0.627435863f, 1.0f } } },
    { "tint scales", keep,
        [](tw_config& c) {
            c.tint_amount = 2.5f;
            c.tint_scale_dark = 0.1f;
            c.tint_scale_mid = 0.5f;
        },
        0x35e2c3eebe09b329ull,
        { { 0.349552751f, 0.452390105f, 0.463816494f, 1.0f }, { 0.408589005f, 0.635212123f, 0.751380205f, 1.0f },
            { 0.217514634f, 0.477782041f, 0.30765605f, 1.0f }, { 0.628388047f, 0.339713365f, 0.630292416f, 1.0f } } },
    { "black/white offset", keep, [](tw_config& c) { c.black_white_offset = 0.2f; }, 0xd02d52047b5fcf0aull,
        { { 0.352493167f, 0.455939502f, 0.467433542f, 1.0f }, { 0.48850596f, 0.678157628f, 0.787351072f, 1.0f },
            { 0.247769654f, 0.487867415f, 0.311625451f, 1.0f }, { 0.636970639f, 0.342755139f, 0.629307985f, 1.0f } } },
    { "tint chroma offset", [](tw_config& c) { c.offset_tint_c = 5; }, keep, 0x92a9f45fd5576427ull,
        { { 0.322891206f, 0.463816494f, 0.47905165f, 1.0f }, { 0.452390105f, 0.669491231f, 0.770424247f, 1.0f },
            { 0.255602539f, 0.491747618f, 0.311464846f, 1.0f }, { 0.639973104f, 0.356535524f, 0.665047646f, 1.0f } } },
    { "boost every range", keep, [](tw_config& c) { c.boost_colors_c_min = 2; }, 0x7576cb476e5ab414ull,
        { { 0.353361547f, 0.456198901f, 0.46762526f, 1.0f }, { 0.488573641f, 0.677108824f, 0.785659432f, 1.0f },
            { 0.253063351f, 0.523487568f, 0.314004034f, 1.0f }, { 0.665841103f, 0.316384524f, 0.647590697f, 1.0f } } },
    { "everything on", [](tw_config& c) { c.use_skin_tones_for_tint = false; },
        [](tw_config& c) {
            // everything_on copies its argument, so the settings derived by the analysis carry
            // through.
            c = everything_on(c);
            c.boost_colors_c_min = 2;
        },
        0x88186acca50d2c3ull,
        { { 0.490597367f, 0.400515079f, 0.155491278f, 1.0f }, { 0.5f, 0.780000031f, 1.0f, 1.0f },
            { 0.0799999982f, 0.639999986f, 0.219999999f, 1.0f }, { 0.920000017f, 0.150000006f, 0.780000031f, 1.0f } } },
};

class golden_look : public testing::TestWithParam<golden_case> {
protected:
    std::vector<hv::pixel_argb> pixels = golden_source();
    // A fresh copy of the source for each test instance.
    hv::image_access_argb32 view() { return { pixels.data(), golden_width, int(pixels.size()) / golden_width, 0 }; }
};

std::string print_pins(hv::lut_rgba_variable const& l)
{
    std::ostringstream out;
    // Nine significant digits are enough to print any float so that it reads back to the same
    // bits.
    out.precision(9);
    out << "0x" << std::hex << checksum(l) << std::dec << "ull, { ";
    for (std::size_t i : pinned_nodes)
        out << "{ " << l.nodes[i][0] << "f, " << l.nodes[i][1] << "f, " << l.nodes[i][2] << "f, " << l.nodes[i][3]
            << "f }, ";
    out << "}";
    return out.str();
}

} // namespace

TEST_P(golden_look, lut_matches_the_model_and_its_pins)
{
    golden_case const& g = GetParam();
    tw_config config;
    // Before, analyse, after: this order decides which settings the analysis can see and which it
    // can overwrite.
    g.before_analysis(config);
    look_analysis_results results;
    std::ostringstream ignored;
    analyze_source_image(view(), config, results, ignored);
    g.after_analysis(config);
    // Built from the band as it stands after both hooks have run, so a case could move the band.
    mask17 const saturated = hv::build_protect_saturated_mask(config.saturated_c_start, config.saturated_c_stop);

    hv::lut_rgba_variable const l = image_to_lut(view(), config, results, saturated);
    ASSERT_EQ(l.nodes.size(), 4913u);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned gr = 0; gr < 17; ++gr)
            for (unsigned b = 0; b < 17; ++b)
                ASSERT_EQ(l.nodes[mask17::index(r, gr, b)], model_node(r, gr, b, config, results, saturated))
                    << "node (" << r << ", " << gr << ", " << b << ")";

    // By hand: black and white carry no chroma and every tint curve keeps 0
    // and 1, so under the full point mapping the corners are the points.
    if (!config.protect_contrasts && config.black_white_offset == 0.0f)
        for (int c = 0; c < 3; ++c) {
            // Black is exact because 0 * scale + black_point adds nothing; white goes through a
            // multiply and an add, hence FLOAT_EQ.
            EXPECT_EQ(l.nodes.front()[c], results.black_point);
            EXPECT_FLOAT_EQ(l.nodes.back()[c], results.white_point);
        }

    // On failure the message prints the new checksum and pins in table form.
    EXPECT_EQ(checksum(l), g.checksum) << print_pins(l);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(l.nodes[pinned_nodes[k]], node(g.pinned[k][0], g.pinned[k][1], g.pinned[k][2], g.pinned[k][3]))
            << print_pins(l);
}

INSTANTIATE_TEST_SUITE_P(
    settings, golden_look, testing::ValuesIn(golden_cases), [](testing::TestParamInfo<golden_case> const& info) {
        std::string name;
        for (char const* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The analysis values the golden looks rest on, recomputed from the pixels:
// range averages by level, the chroma and hue of each, the tint colours with
// the dark tint's lightness rule, the thresholds and the black and white
// points from the level histogram.
TEST(golden_look_source, analysis_matches_the_rules)
{
    std::vector<hv::pixel_argb> pixels = golden_source();
    hv::image_access_argb32 const view { pixels.data(), golden_width, int(pixels.size()) / golden_width, 0 };
    // Holds the skin mask in every channel, so sample gives the weight interpolated at a pixel's
    // exact colour rather than at the nearest grid node.
    hv::lut_rgba_variable skin(17, false);
    for (std::size_t i = 0; i < skin.nodes.size(); ++i) {
        float const m = hv::lut_masks::select_skintones[i];
        skin.nodes[i] = node(m, m, m, 1.0f);
    }
    for (bool excluded : { false, true }) {
        SCOPED_TRACE(excluded ? "skin tones excluded" : "skin tones counted");
        tw_config config;
        config.use_skin_tones_for_tint = !excluded;
        look_analysis_results results;
        std::ostringstream ignored;
        analyze_source_image(view, config, results, ignored);

        uint64_t sum[4][3] = {}, count[4] = {};
        uint64_t bins[765] = {};
        for (hv::pixel_argb const& p : pixels) {
            // The histogram is filled before the skin test, so the points use every pixel, skin
            // tones included.
            ++bins[std::min(764, p.r() + p.g() + p.b())];
            if (excluded && skin.sample(p.r() / 255.0f, p.g() / 255.0f, p.b() / 255.0f)[2] < 0.3f)
                continue;
            float const level = float(p.r() + p.g() + p.b()) / 3.0f;
            // Every pixel counts toward range 0; a level up to 64 is dark, up to 192 mid, and
            // above that light.
            for (int k : { 0, level <= 64.0f ? 1 : level <= 192.0f ? 2 : 3 }) {
                sum[k][0] += p.r(), sum[k][1] += p.g(), sum[k][2] += p.b();
                ++count[k];
            }
        }
        ASSERT_TRUE(count[1] && count[2] && count[3]); // the source fills every range
        int hue[4] = {};
        for (int k = 0; k < 4; ++k) {
            hv::pixel<4, unsigned char> const& avg = results.image_color_cache[k];
            // Averages truncate by integer division, and the cache is in blue, green, red order.
            EXPECT_EQ(int(avg[2]), int(sum[k][0] / count[k])) << "range " << k;
            EXPECT_EQ(int(avg[1]), int(sum[k][1] / count[k])) << "range " << k;
            EXPECT_EQ(int(avg[0]), int(sum[k][2] / count[k])) << "range " << k;
            int c = 0, l = 0;
            hv::rgb_to_hcl(avg[2], avg[1], avg[0], hue[k], c, l);
            EXPECT_EQ(results.average_chroma[k], c);
            // Three times the chroma, clamped to 500..50000; range 0 sets desaturate_colors_c_max.
            int const threshold = int(std::min(50000.0f, std::max(500.0f, 3.0f * float(c))));
            int const* fields[4] = { &config.desaturate_colors_c_max, &config.desaturate_c_dark,
                &config.desaturate_c_mid, &config.desaturate_c_light };
            EXPECT_EQ(*fields[k], threshold);
        }
        // The dark tint's lightness is 55000 by default, rises to 65000 over hues 180000..240000,
        // and falls back over 240000..360000: hue 300000 gives 2 * -5000 + 65000 = 55000.
        float lt = 55000.0f;
        if (hue[1] >= 180000 && hue[1] < 240000)
            lt = float(hue[1] - 180000) / 60000.0f * 10000.0f + 55000.0f;
        else if (hue[1] >= 240000 && hue[1] < 360000)
            lt = 2.0f * (float(hue[1] - 240000) / -120000.0f * 10000.0f) + 65000.0f;
        // Truncated to whole thousands.
        int const dark_l = int(lt) / 1000 * 1000;
        auto const tint = [](int h, int c, int l) {
            int r = 0, g = 0, b = 0;
            hv::hcl_to_rgb_8<int>(h, c, l, r, g, b);
            return node(b / 255.0f, g / 255.0f, r / 255.0f, 1.0f);
        };
        // T0, T2 and T3 use their own range's hue at chroma 16000 and lightness 45000, and T1 uses
        // the dark hue at chroma 30000 and the dark lightness. T4 to T6 repeat the whole image's
        // hue, T4 at the dark chroma and lightness.
        node const expected[7] = { tint(hue[0], 16000, 45000), tint(hue[1], 30000, dark_l), tint(hue[2], 16000, 45000),
            tint(hue[3], 16000, 45000), tint(hue[0], 30000, dark_l), tint(hue[0], 16000, 45000),
            tint(hue[0], 16000, 45000) };
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(results.tint_colors[k], expected[k]) << "T" << k;

        // 0.1 % of 1200 pixels is 1.2: the points lie past the second pixel
        // counted from each end.
        int black = 0, white = 764;
        // Stops at the first bin where the running count reaches 2; the point is then stepped one
        // bin outward, floored at 0 and capped at 764.
        for (uint64_t run = 0; (run += bins[black]) <= 1; ++black) { }
        for (uint64_t run = 0; (run += bins[white]) <= 1; --white) { }
        black = std::max(black - 1, 0);
        white = white < 764 ? white + 1 : 764;
        EXPECT_EQ(results.black_point, float(black) / 3.0f / 255.0f);
        EXPECT_EQ(results.white_point, float(white) / 3.0f / 255.0f);
        // These points lie far apart, so no extra offset is set.
        EXPECT_EQ(config.black_white_offset, 0.0f);
    }
}
