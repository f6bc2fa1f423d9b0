#include "hv/io/covered_bytes.h"

#include "support/address_space.h"

#include <gtest/gtest.h>

namespace {

using region = std::pair<uint64_t, uint64_t>;

// Tables of regions of every order, as small as they come and past what one
// sort takes: 3-byte strips with a byte between them, half of them given
// again over their neighbours, and empty entries among them.
TEST(covered_bytes, counts_each_byte_once_in_any_order)
{
    struct table {
        char const* name;
        uint64_t regions;
        bool reversed;
    };
    uint64_t const many = hv::covered::most_sorted * 3 + 5;
    for (table const& t : { table { "a few, twice in order", 10, false }, table { "a few reversed", 10, true },
             table { "many, twice in order", many, false }, table { "many reversed", many, true } }) {
        SCOPED_TRACE(t.name);
        uint64_t const strips = t.regions / 2;
        auto const at = [&](uint64_t i) {
            uint64_t const k = i % strips;
            return t.reversed ? strips - 1 - k : k;
        };
        auto const strip = [&](uint64_t i) -> region {
            uint64_t const k = at(i);
            if (k % 7 == 3)
                return { 4 * k, 4 * k };
            // The second half gives each strip again, a byte longer, over the
            // gap before the next.
            return { 4 * k, 4 * k + (i < strips ? 3 : 4) };
        };
        uint64_t expected = 0;
        for (uint64_t k = 0; k < strips; ++k)
            expected += k % 7 == 3 ? 0 : 4;
        EXPECT_EQ(hv::covered_bytes(strips * 2, strip), expected);
    }
}

// Regions that all start within a few bytes are more than one sort takes,
// however the starts are told apart.
TEST(covered_bytes, crowded_starts_count_their_farthest_ends)
{
    uint64_t const regions = hv::covered::most_sorted * 2 + 1;
    auto const crowded = [&](uint64_t i) -> region {
        uint64_t const from = (regions - i) % 3;
        return { from, from + 5 + i % 11 };
    };
    // The last region is placed far off, so that the starts are counted in
    // stretches wider than the crowd.
    auto const with_far = [&](uint64_t i) -> region {
        return i + 1 == regions ? region { 1 << 30, (1 << 30) + 2 } : crowded(i);
    };
    EXPECT_EQ(hv::covered_bytes(regions, crowded), 17u);
    EXPECT_EQ(hv::covered_bytes(regions, with_far), 17u + 2);
}

// A table of millions of regions out of order is sorted a stretch at a time:
// checking it holds a bounded amount, not 16 bytes a region.
TEST(covered_bytes, a_table_out_of_order_holds_bounded_memory)
{
    uint64_t const regions = uint64_t(12) << 20;
    auto const reversed = [&](uint64_t i) -> region { return { 4 * (regions - 1 - i), 4 * (regions - 1 - i) + 3 }; };
    tw_test::memory_peak peak;
    ASSERT_TRUE(peak.restart());
    uint64_t const covered = hv::covered_bytes(regions, reversed);
    long const growth = peak.growth_kb();
    EXPECT_EQ(covered, 3 * regions);
    EXPECT_LT(growth, 64 * 1024);
}

} // namespace
