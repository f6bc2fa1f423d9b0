#include "hv/core/large_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace blocks = hv::large_blocks;

namespace {

constexpr std::size_t mb = std::size_t(1) << 20;

// A block written through its whole length, as an image fills its pixels.
void* written(std::size_t bytes)
{
    void* const block = blocks::acquire(bytes);
    if (block)
        std::memset(block, 0x5A, bytes);
    return block;
}

} // namespace

TEST(large_blocks, a_released_block_serves_the_next_request_of_about_its_size)
{
    blocks::trim();
    void* const first = written(24 * mb + 32);
    ASSERT_NE(first, nullptr);
    blocks::release(first, 24 * mb + 32);
    EXPECT_EQ(blocks::held().blocks, 1u);
    // A few bytes less land in the same block.
    void* const again = written(24 * mb);
    EXPECT_EQ(again, first);
    EXPECT_EQ(blocks::held().blocks, 0u);
    blocks::release(again, 24 * mb);
    // Less than half of it is not worth holding a block that large for.
    void* const small = written(10 * mb);
    EXPECT_NE(small, first);
    blocks::release(small, 10 * mb);
    EXPECT_EQ(blocks::held().blocks, 2u);
    blocks::trim();
    EXPECT_EQ(blocks::held().blocks, 0u);
    EXPECT_EQ(blocks::held().bytes, 0u);
}

TEST(large_blocks, small_requests_are_not_held_and_the_hold_is_bounded)
{
    blocks::trim();
    blocks::release(written(blocks::smallest - 1), blocks::smallest - 1);
    EXPECT_EQ(blocks::held().blocks, 0u);

    std::vector<void*> many;
    for (std::size_t i = 0; i < blocks::held_blocks_limit + 3; ++i)
        many.push_back(written(4 * mb));
    for (void* block : many)
        blocks::release(block, 4 * mb);
    EXPECT_EQ(blocks::held().blocks, blocks::held_blocks_limit);
    // The three held longest went back to the system; a request of their
    // size gets one of the others.
    void* const reused = blocks::acquire(4 * mb);
    EXPECT_NE(reused, many[0]);
    EXPECT_NE(reused, many[1]);
    EXPECT_NE(reused, many[2]);
    blocks::release(reused, 4 * mb);

    // Untouched, these cost no memory until written.
    std::size_t const over = blocks::held_bytes_limit / 3 + mb;
    std::vector<void*> large { blocks::acquire(over), blocks::acquire(over), blocks::acquire(over) };
    for (void* block : large)
        blocks::release(block, over);
    EXPECT_LE(blocks::held().bytes, blocks::held_bytes_limit);
    blocks::trim();
}

TEST(large_blocks, threads_take_and_hand_back_blocks_at_the_same_time)
{
    blocks::trim();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                std::size_t const bytes = std::size_t(2 + (t + i) % 5) * mb;
                auto* const block = static_cast<unsigned char*>(written(bytes));
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(block[bytes - 1], 0x5A);
                blocks::release(block, bytes);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_LE(blocks::held().blocks, blocks::held_blocks_limit);
    blocks::trim();
}
