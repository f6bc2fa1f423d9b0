/*
 * Tests the 17-point weight mask, the MGA input-value table and the protect-saturated mask
 * builder. Mask nodes are addressed through index(r, g, b), with red slowest and blue fastest, and
 * a default mask holds weight 1 everywhere. The saturated mask's weight falls from 1 to 0 as a
 * node's chroma crosses the band given by its two arguments.
 */
#include "hv/lut/lut_constants.h"
#include "hv/lut/lut_mask.h"
#include "hv/lut/lut_masks.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(lut_mask, node_order_arithmetic_and_checked_access)
{
    hv::lut_mask<17> a;
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[4912], 1.0f);
    // Red strides 17² = 289, green 17 and blue 1, so (1, 2, 3) is 289 + 34 + 3 = 326 and 4912 is
    // the last of 4913 nodes.
    EXPECT_EQ(hv::lut_mask<17>::index(1, 2, 3), 289u + 34u + 3u);

    hv::lut_mask<17> b(0.25f);
    b[hv::lut_mask<17>::index(16, 0, 0)] = 0.5f;
    // Node 0: 1 × 0.5 + 0.25 × 2 = 1.0; node (16, 0, 0): 1 × 0.5 + 0.5 × 2 = 1.5.
    hv::lut_mask<17> sum = a * 0.5f + b * 2.0f;
    EXPECT_EQ(sum[0], 1.0f);
    EXPECT_EQ(sum[hv::lut_mask<17>::index(16, 0, 0)], 1.5f);
    EXPECT_EQ((2.0f * b)[1], 0.5f);
    EXPECT_EQ(b[1], 0.25f) << "operators work on copies";

    EXPECT_EQ(a.at(4912), 1.0f);
    // 4913 is one past the last node.
    EXPECT_THROW(a.at(4913), std::out_of_range);
}

TEST(lut_constants, mga_values)
{
    auto const& v = hv::lut_constants::mga_values;
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 3072);
    EXPECT_EQ(v[1024], 3);
    int lowest = 65535, highest = 0;
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b) {
                int value = v[std::size_t(r * 1024 + g * 32 + b)];
                // Entry r·1024 + g·32 + b holds three times the index with red and blue exchanged,
                // wrapped to 16 bits. So v[1] (blue 1) is 3072 and v[1024] (red 1) is 3, and index
                // 21845 reaches 3 × 21845 = 65535.
                ASSERT_EQ(value, (3 * (b * 1024 + g * 32 + r)) % 65536);
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 65535);
}

TEST(build_protect_saturated_mask, falls_over_the_chroma_band)
{
    auto const at = [](hv::lut_mask<17> const& m, unsigned r, unsigned g, unsigned b) {
        return m[hv::lut_mask<17>::index(r, g, b)];
    };
    // Chroma is scaled so that full chroma is 100000, which puts this band at 20000 to 50000. The
    // grey nodes have chroma 0 and keep weight 1, and pure red (16, 0, 0) lies past the stop.
    hv::lut_mask<17> m = hv::build_protect_saturated_mask(20, 50);
    EXPECT_EQ(at(m, 0, 0, 0), 1.0f);
    EXPECT_EQ(at(m, 8, 8, 8), 1.0f);
    EXPECT_EQ(at(m, 16, 0, 0), 0.0f);
    // Levels 127 and 79 (nodes 8 and 5): chroma 48 * 100000 / 255 = 18823 < 20000.
    EXPECT_EQ(at(m, 8, 5, 5), 1.0f);
    // Levels 127 and 47: chroma 31372, 1 - 11372 / 30000 in single precision.
    EXPECT_EQ(at(m, 8, 3, 3), 1.0f - 11372.0f / 30000.0f);

    // Chroma exactly at start keeps weight 1, exactly at stop gets 0: node
    // (16, 0, 0) has chroma 100000, node (16, 8, 8) has 50196.
    EXPECT_EQ(at(hv::build_protect_saturated_mask(100, 200), 16, 0, 0), 1.0f);
    EXPECT_EQ(at(hv::build_protect_saturated_mask(10, 100), 16, 0, 0), 0.0f);

    // An empty band (start == stop) is a step, never 0/0.
    hv::lut_mask<17> step = hv::build_protect_saturated_mask(100, 100);
    // At the shared value the node gets 0, so reaching the stop outranks sitting at the start.
    EXPECT_EQ(at(step, 16, 0, 0), 0.0f);
    EXPECT_EQ(at(step, 16, 8, 8), 1.0f);
    // With start above stop there is no weight in between. The node at 50196, which lies between
    // 20000 and 60000, keeps 1, and full chroma gets 0.
    hv::lut_mask<17> reversed = hv::build_protect_saturated_mask(60, 20);
    for (float w : reversed.weights)
        EXPECT_TRUE(w == 0.0f || w == 1.0f);
    EXPECT_EQ(at(reversed, 16, 8, 8), 1.0f);
    EXPECT_EQ(at(reversed, 16, 0, 0), 0.0f);
}
