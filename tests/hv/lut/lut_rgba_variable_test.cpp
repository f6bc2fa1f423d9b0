/*
 * Tests hv::lut_rgba_variable, a cubic table of colour nodes with edge points per axis, stored
 * red-slowest with each node holding (blue, green, red, alpha). sample8 takes 8-bit levels, sample
 * takes unit floats, and sample_grid takes coordinates 0..16 on a 17-point grid. All three must
 * return nodes bit for bit at lattice points and interpolate trilinearly between them. Copies must
 * own their nodes, cache and name, and moves leave the source empty.
 */
#include "hv/lut/lut_rgba_variable.h"

#include "hv/core/assert.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using color = hv::lut_rgba_variable::color;

// Comparing raw bytes demands exact float bits, so a sampler that is merely close at a lattice
// point fails.
bool same_bits(color const& a, color const& b)
{
    return std::memcmp(&a, &b, sizeof(color)) == 0;
}

// Distinct, irregular values so that a wrong node or axis shows.
hv::lut_rgba_variable scrambled_lut(unsigned edge)
{
    hv::lut_rgba_variable lut(edge, false);
    for (std::size_t i = 0; i < lut.nodes.size(); ++i) {
        // Multiplying by 2654435761 with 32-bit wraparound scatters neighbouring indices. Bits
        // from offsets 0, 10, 20 and 5 then give each channel a level in steps of 1/999, and alpha
        // in steps of 1/99.
        unsigned const k = static_cast<unsigned>(i) * 2654435761u;
        lut.nodes[i] = color((k % 1000) / 999.0f, ((k >> 10) % 1000) / 999.0f, ((k >> 20) % 1000) / 999.0f,
                             ((k >> 5) % 100) / 99.0f);
    }
    return lut;
}

} // namespace

TEST(lut_rgba_variable, construction)
{
    hv::lut_rgba_variable const zero(17, false);
    EXPECT_EQ(zero.edge, 17u);
    ASSERT_EQ(zero.nodes.size(), 4913u);
    for (auto const& n : zero.nodes)
        EXPECT_TRUE(same_bits(n, color(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(zero.cache.empty());
    EXPECT_TRUE(zero.name.empty());

    hv::lut_rgba_variable const identity(17, true);
    EXPECT_TRUE(same_bits(identity.nodes[0], color(0.0f, 0.0f, 0.0f, 1.0f)));
    // Node (r, g, b) sits at b + 17 * (g + 17 * r) and holds (b, g, r) / 16.
    EXPECT_TRUE(same_bits(identity.nodes[3 + 17 * (5 + 17 * 16)], color(3 / 16.0f, 5 / 16.0f, 1.0f, 1.0f)));
    // 3 + 17 × (5 + 17 × 16) = 3 + 17 × 277 = 4712.
    EXPECT_EQ(identity.index(16, 5, 3), 3u + 17 * (5 + 17 * 16));

    hv::lut_rgba_variable const small(3, true);
    // At edge 3, node (2, 1, 0) holds (0/2, 1/2, 2/2) with blue first.
    EXPECT_TRUE(same_bits(small.nodes[small.index(2, 1, 0)], color(0.0f, 0.5f, 1.0f, 1.0f)));

    // Edges 0 and 1 must throw hv::exception with this message, and the edge of 2000 below must
    // throw as well.
    for (unsigned edge : {0u, 1u}) {
        try {
            hv::lut_rgba_variable bad(edge, true);
            ADD_FAILURE() << "edge " << edge << " was accepted";
        } catch (hv::exception const& e) {
            EXPECT_EQ(e.message, "Edge length must be at least 2");
        }
    }
    EXPECT_THROW(hv::lut_rgba_variable(2000, false), hv::exception);
}

TEST(lut_rgba_variable, samplers_return_nodes_at_lattice_points)
{
    hv::lut_rgba_variable const lut = scrambled_lut(17);
    color const top = lut.nodes[lut.index(16, 16, 16)];
    EXPECT_TRUE(same_bits(lut.sample8(255, 255, 255), top));
    EXPECT_TRUE(same_bits(lut.sample_grid(16, 16, 16), top));
    EXPECT_TRUE(same_bits(lut.sample(1.0f, 1.0f, 1.0f), top));
    EXPECT_TRUE(same_bits(lut.sample8(0, 0, 0), lut.nodes[0]));
    EXPECT_TRUE(same_bits(lut.sample(0.0f, 0.0f, 0.0f), lut.nodes[0]));
    for (int r : {0, 255})
        for (int g : {0, 255})
            for (int b : {0, 255}) {
                // Integer division maps level 0 to node 0 and level 255 to node 16.
                color const corner = lut.nodes[lut.index(r / 255 * 16, g / 255 * 16, b / 255 * 16)];
                EXPECT_TRUE(same_bits(lut.sample8(r, g, b), corner));
                EXPECT_TRUE(same_bits(lut.sample(r / 255.0f, g / 255.0f, b / 255.0f), corner));
                EXPECT_TRUE(same_bits(lut.sample_grid(r / 255 * 16, g / 255 * 16, b / 255 * 16), corner));
            }

    // At edge 17 the grid sampler reads nodes directly, with no arithmetic.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                ASSERT_TRUE(same_bits(lut.sample_grid(r, g, b), lut.nodes[lut.index(r, g, b)]));

    // At edge 33 the grid points fall on every other node: interpolation with
    // fraction 0 (or 1 in the last cell) must return those nodes exactly.
    hv::lut_rgba_variable const fine = scrambled_lut(33);
    // sample_grid takes 0..16 whatever the edge, so on 33 points grid coordinate r lands on node
    // 2r.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                ASSERT_TRUE(same_bits(fine.sample_grid(r, g, b), fine.nodes[fine.index(2 * r, 2 * g, 2 * b)]))
                    << r << "," << g << "," << b;
}

TEST(lut_rgba_variable, trilinear_interpolation)
{
    // Edge 2: the cube's centre is the mean of the eight corners.
    hv::lut_rgba_variable lut(2, false);
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned g = 0; g < 2; ++g)
            for (unsigned b = 0; b < 2; ++b)
                lut.nodes[lut.index(r, g, b)] = color(0.5f * b, 0.25f * g, 0.125f * r + 0.5f, 1.0f);
    // Every corner counts with weight 1/8. Blue 0.5·b averages 0.25, green 0.25·g averages 0.125,
    // and red 0.125·r + 0.5 averages 0.5625.
    color const centre = lut.sample(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(centre[0], 0.25f);
    EXPECT_EQ(centre[1], 0.125f);
    EXPECT_EQ(centre[2], 0.5625f);
    EXPECT_EQ(centre[3], 1.0f);
    // Each axis moves only its own component: blue coordinate drives node blue.
    color const quarter = lut.sample(0.0f, 0.0f, 0.25f);
    // Component 0 follows the blue coordinate: 0.5 × 0.25 = 0.125. Red and green stay at node 0,
    // so component 2 is 0.5.
    EXPECT_EQ(quarter[0], 0.125f);
    EXPECT_EQ(quarter[1], 0.0f);
    EXPECT_EQ(quarter[2], 0.5f);

    // The identity LUT reproduces every 8-bit coordinate to within rounding.
    hv::lut_rgba_variable const identity(17, true);
    // Stepping red by 3 and green by 5 limits the run to 86 × 52 × 256 samples while blue covers
    // every level.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; ++b) {
                color const c = identity.sample8(r, g, b);
                ASSERT_NEAR(c[0], b / 255.0f, 1e-6f);
                ASSERT_NEAR(c[1], g / 255.0f, 1e-6f);
                ASSERT_NEAR(c[2], r / 255.0f, 1e-6f);
                ASSERT_EQ(c[3], 1.0f);
            }

    // Edge 256 reads the node of the 8-bit coordinates directly.
    hv::lut_rgba_variable big(256, false);
    // At edge 256 this is index(200, 100, 50): 200 × 256² + 100 × 256 + 50.
    big.nodes[200 * 65536 + 100 * 256 + 50] = color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(same_bits(big.sample8(200, 100, 50), color(0.1f, 0.2f, 0.3f, 0.4f)));
}

TEST(lut_rgba_variable, copies_are_independent_and_moves_empty_the_source)
{
    hv::lut_rgba_variable original(17, true);
    original.name = "Look";
    original.cache = hv::lut_cache(1000);
    // The cache's storage must start on a 16-byte boundary.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(original.cache.data()) % 16, 0u);
    for (uint32_t i = 0; i < 1000; ++i)
        original.cache.data()[i] = i;

    // The copy must hold its own nodes, cache and name: writes to it leave the original unchanged.
    hv::lut_rgba_variable copy(original);
    copy.nodes[7] = color(0.9f, 0.9f, 0.9f, 0.9f);
    copy.cache.data()[5] = 0xFFFFFFFFu;
    copy.name = "Other";
    EXPECT_TRUE(same_bits(original.nodes[7], hv::lut_rgba_variable(17, true).nodes[7]));
    EXPECT_EQ(original.cache.data()[5], 5u);
    EXPECT_EQ(copy.cache.size(), 1000u);
    EXPECT_EQ(copy.cache.data()[999], 999u);
    EXPECT_EQ(original.name, "Look");

    hv::lut_rgba_variable target(5, false);
    // Move assignment takes the nodes, cache and name, and leaves the source's nodes and cache
    // empty.
    target = std::move(copy);
    EXPECT_EQ(target.edge, 17u);
    EXPECT_EQ(target.nodes.size(), 4913u);
    EXPECT_EQ(target.cache.data()[5], 0xFFFFFFFFu);
    EXPECT_EQ(target.name, "Other");
    EXPECT_TRUE(copy.nodes.empty());
    EXPECT_TRUE(copy.cache.empty());

    hv::lut_rgba_variable assigned(2, false);
    // Copy assignment must also duplicate the cache rather than share it.
    assigned = original;
    assigned.cache.data()[0] = 42;
    EXPECT_EQ(original.cache.data()[0], 0u);
}
