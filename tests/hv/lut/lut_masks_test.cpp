#include "hv/lut/lut_masks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The skin-tone tables are hand-made data; these tests hold them to the
// properties the look was tuned with, independently of their generator.
namespace {

// HSV of a node's own coordinates in exact integer arithmetic: with
// M = max, C = max - min, the hue times C (degrees) is an integer, so every
// threshold below is an exact comparison.
struct node {
    int r, g, b, index;
    int max, chroma;
    long hue_c; // hue in degrees times chroma; meaningless for grey
    bool grey() const { return chroma == 0; }
    bool hue_at_least(int degrees) const { return hue_c >= long(degrees) * chroma; }
    bool hue_at_most(int degrees) const { return hue_c <= long(degrees) * chroma; }
    // Hue in [330, 360) or [0, 60], both ends included.
    bool warm() const { return !grey() && (hue_at_least(330) || hue_at_most(60)); }
    int band() const { return int(hue_c / (30L * chroma)); }
    // saturation = chroma / max, value = max / 16
    bool sat_at_least(int num, int den) const { return long(chroma) * den >= long(num) * max; }
    bool sat_at_most(int num, int den) const { return long(chroma) * den <= long(num) * max; }
    bool val_at_least(int num, int den) const { return long(max) * 16 * den >= long(num) * 256; }
    bool val_at_most(int num, int den) const { return long(max) * 16 * den <= long(num) * 256; }
};

std::vector<node> all_nodes()
{
    std::vector<node> nodes;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                node n { r, g, b, r * 289 + g * 17 + b, std::max({ r, g, b }), 0, 0 };
                n.chroma = n.max - std::min({ r, g, b });
                if (n.chroma) {
                    long c = n.chroma;
                    if (n.max == r)
                        n.hue_c = ((60L * (g - b)) % (360 * c) + 360 * c) % (360 * c);
                    else if (n.max == g)
                        n.hue_c = 60L * (b - r) + 120 * c;
                    else
                        n.hue_c = 60L * (r - g) + 240 * c;
                }
                nodes.push_back(n);
            }
    return nodes;
}

float shipped_weight(int k)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.8f", double(float(k) / 255.0f));
    return std::strtof(text, nullptr);
}

// The weight's k, or -1 when the weight is none of the 256 shipped values.
std::vector<int> k_of(hv::lut_mask<17> const& mask)
{
    float weights[256];
    for (int v = 0; v <= 255; ++v)
        weights[v] = shipped_weight(v);
    std::vector<int> k(4913, -1);
    for (int i = 0; i < 4913; ++i)
        for (int v = 0; v <= 255; ++v)
            if (mask[std::size_t(i)] == weights[v])
                k[std::size_t(i)] = v;
    return k;
}

class skin_tables : public testing::Test {
protected:
    std::vector<node> nodes = all_nodes();
    std::vector<int> normal = k_of(hv::lut_masks::select_skintones);
    std::vector<int> extreme = k_of(hv::lut_masks::select_skintones_extreme);
};

TEST_F(skin_tables, every_weight_is_k_over_255_read_back_from_eight_decimals)
{
    EXPECT_EQ(std::count(normal.begin(), normal.end(), -1), 0);
    EXPECT_EQ(std::count(extreme.begin(), extreme.end(), -1), 0);
    // The 8-decimal text is what ships, not the float quotient itself.
    bool any_differs = false;
    for (int k = 0; k <= 255; ++k)
        any_differs |= shipped_weight(k) != float(k) / 255.0f;
    EXPECT_TRUE(any_differs);
    EXPECT_EQ(shipped_weight(255), 1.0f);
    EXPECT_EQ(shipped_weight(0), 0.0f);
}

TEST_F(skin_tables, both_protect_the_same_643_warm_nodes)
{
    int zeros = 0;
    for (node const& n : nodes) {
        bool zero = normal[std::size_t(n.index)] == 0;
        EXPECT_EQ(zero, extreme[std::size_t(n.index)] == 0) << n.r << "," << n.g << "," << n.b;
        if (!zero)
            continue;
        ++zeros;
        EXPECT_TRUE(n.warm() && n.sat_at_least(19, 100) && n.val_at_least(18, 100)) << n.r << "," << n.g << "," << n.b;
    }
    EXPECT_EQ(zeros, 643);
}

TEST_F(skin_tables, full_weight_counts_and_never_on_warm_hues)
{
    int normal_full = 0, extreme_full = 0;
    for (node const& n : nodes) {
        bool nf = normal[std::size_t(n.index)] == 255, ef = extreme[std::size_t(n.index)] == 255;
        normal_full += nf;
        extreme_full += ef;
        if (nf || ef) {
            EXPECT_FALSE(n.warm()) << n.r << "," << n.g << "," << n.b;
        }
    }
    EXPECT_EQ(normal_full, 2087);
    EXPECT_EQ(extreme_full, 2038);

    // Saturated greens, cyans, blues and purples are mostly left to the look.
    int cool = 0, cool_full = 0;
    for (node const& n : nodes)
        if (!n.grey() && n.hue_at_least(90) && !n.hue_at_least(300) && n.sat_at_least(3, 10) && n.val_at_least(3, 10)) {
            ++cool;
            cool_full += normal[std::size_t(n.index)] == 255 && extreme[std::size_t(n.index)] == 255;
        }
    EXPECT_GT(cool_full * 4, cool * 3);
}

TEST_F(skin_tables, extreme_differs_at_540_nodes_in_the_stated_regions)
{
    int differing = 0, dark_raised = 0, most_lower = 0, most_light_higher = 0, most_dark_higher = 0;
    for (node const& n : nodes) {
        int d = extreme[std::size_t(n.index)] - normal[std::size_t(n.index)];
        differing += d != 0;
        if (n.grey() || (d >= -4 && d <= 4))
            continue; // the grey diagonal is pinned by its row below; elsewhere a few units
        std::string where = std::to_string(n.r) + "," + std::to_string(n.g) + "," + std::to_string(n.b);
        if (d < 0) {
            // Lower: weakly saturated dark-to-mid nodes (value 3/16 to 10/16).
            EXPECT_TRUE(n.sat_at_most(3, 10) && n.max >= 3 && n.max <= 10) << where << " " << d;
            most_lower = std::max(most_lower, -d);
        } else if (n.sat_at_most(3, 10) && n.val_at_least(7, 10)) {
            most_light_higher = std::max(most_light_higher, d);
        } else {
            // Higher elsewhere: only a few very dark saturated nodes.
            EXPECT_TRUE(n.sat_at_least(1, 2) && n.val_at_most(1, 8)) << where << " " << d;
            ++dark_raised;
            most_dark_higher = std::max(most_dark_higher, d);
        }
    }
    EXPECT_EQ(differing, 540);
    EXPECT_EQ(most_lower, 72);
    EXPECT_EQ(most_light_higher, 41);
    EXPECT_EQ(most_dark_higher, 44);
    EXPECT_LE(dark_raised, 12);
}

TEST_F(skin_tables, band_means_by_hue)
{
    // Nodes of value >= 0.3 by 30-degree band [30i, 30i + 30): mean k for
    // saturation >= 0.3 and for 0 < saturation < 0.3, normal / extreme.
    int const expected[12][4] = {
        { 5, 5, 38, 44 },
        { 8, 8, 7, 8 },
        { 169, 169, 47, 49 },
        { 246, 246, 104, 104 },
        { 253, 253, 198, 197 },
        { 255, 255, 250, 248 },
        { 254, 254, 254, 247 },
        { 253, 253, 247, 240 },
        { 253, 253, 225, 214 },
        { 249, 249, 174, 166 },
        { 178, 177, 128, 119 },
        { 24, 23, 44, 45 },
    };
    long sums[12][4] = {};
    long counts[12][2] = {};
    for (node const& n : nodes) {
        if (n.grey() || !n.val_at_least(3, 10))
            continue;
        int weak = n.sat_at_least(3, 10) ? 0 : 1;
        sums[n.band()][2 * weak] += normal[std::size_t(n.index)];
        sums[n.band()][2 * weak + 1] += extreme[std::size_t(n.index)];
        ++counts[n.band()][weak];
    }
    for (int band = 0; band < 12; ++band)
        for (int column = 0; column < 4; ++column) {
            long count = counts[band][column / 2];
            // |mean - expected| < 0.5 in integers, so no rounding rule matters.
            long twice_off = 2 * sums[band][column] - 2L * expected[band][column] * count;
            EXPECT_LT(std::labs(twice_off), count) << "band " << band * 30 << " column " << column;
        }
}

TEST_F(skin_tables, telling_rows)
{
    struct row {
        int r, g; // -1: the grey diagonal
        bool extreme_mask;
        int k[17];
    };
    row const rows[] = {
        { -1, -1, false, { 227, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 249 } },
        { -1, -1, true, { 240, 231, 205, 187, 188, 189, 188, 191, 200, 221, 236, 237, 237, 238, 238, 239, 251 } },
        { 8, 8, false, { 62, 58, 57, 51, 39, 22, 14, 89, 223, 240, 233, 226, 245, 254, 255, 255, 255 } },
        { 8, 8, true, { 62, 58, 57, 51, 39, 21, 12, 78, 200, 185, 213, 224, 245, 254, 255, 255, 255 } },
        { 12, 10, false, { 8, 4, 3, 2, 2, 2, 1, 0, 0, 0, 18, 87, 126, 140, 200, 248, 255 } },
        { 12, 10, true, { 8, 4, 3, 2, 2, 2, 1, 0, 0, 0, 27, 100, 127, 140, 200, 248, 255 } },
        { 16, 12, false, { 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15, 69, 149 } },
        { 16, 12, true, { 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15, 69, 149 } },
    };
    for (row const& row : rows)
        for (int b = 0; b < 17; ++b) {
            int r = row.r < 0 ? b : row.r, g = row.g < 0 ? b : row.g;
            auto const& table = row.extreme_mask ? extreme : normal;
            EXPECT_EQ(table[std::size_t(r * 289 + g * 17 + b)], row.k[b]) << r << "," << g << "," << b;
        }
}

} // namespace
