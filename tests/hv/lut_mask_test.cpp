/*
 * Checks the LUT mask's node indexing, default fill, scalar arithmetic and bounds-checked access,
 * and that the MGA value table holds, for each 5-bit red, green and blue cell stored red-major,
 * three times the cell's blue-major index modulo 65536.
 */
#include "hv/lut_constants.h"
#include "hv/lut_mask.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(lut_mask, node_order_arithmetic_and_checked_access)
{
    hv::lut_mask<17> a;
    EXPECT_EQ(a[0], 1.0f);
    // 4912 is the last of the 17³ = 4913 nodes, so it is the highest index at() accepts.
    EXPECT_EQ(a[4912], 1.0f);
    // The first coordinate strides 17 × 17 and the second 17: (1, 2, 3) gives 289 + 34 + 3 = 326.
    EXPECT_EQ(hv::lut_mask<17>::index(1, 2, 3), 289u + 34u + 3u);

    hv::lut_mask<17> b(0.25f);
    b[hv::lut_mask<17>::index(16, 0, 0)] = 0.5f;
    // Traced: node 0 is 1 × 0.5 + 0.25 × 2 = 1.0, and node (16, 0, 0) is 1 × 0.5 + 0.5 × 2 = 1.5.
    hv::lut_mask<17> sum = a * 0.5f + b * 2.0f;
    EXPECT_EQ(sum[0], 1.0f);
    EXPECT_EQ(sum[hv::lut_mask<17>::index(16, 0, 0)], 1.5f);
    EXPECT_EQ((2.0f * b)[1], 0.5f);
    EXPECT_EQ(b[1], 0.25f) << "operators work on copies";

    EXPECT_EQ(a.at(4912), 1.0f);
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
                // The table is indexed with red in the high bits but its value puts blue high, so
                // v[1] (b = 1) is 3 × 1024 = 3072 and v[1024] (r = 1) is 3.
                ASSERT_EQ(value, (3 * (b * 1024 + g * 32 + r)) % 65536);
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 65535);
}
