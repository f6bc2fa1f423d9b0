#include "hv/core/murmur3.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>

TEST(hash_murmur3_32, published_values)
{
    struct row {
        std::string bytes;
        uint32_t seed;
        uint32_t hash;
    };
    row const rows[] = {
        { "", 0, 0 },
        { "", 1, 0x514E28B7 },
        { "", 0xFFFFFFFF, 0x81F16F39 },
        { std::string(4, '\0'), 0, 0x2362F9DE },
        { "\xFF\xFF\xFF\xFF", 0, 0x76293B50 },
        { "\x21\x43\x65\x87", 0, 0xF55B516B },
        { "a", 0x9747B28C, 0x7FA09EA6 },
        { "aa", 0x9747B28C, 0x5D211726 },
        { "aaa", 0x9747B28C, 0x283E0130 },
        { "aaaa", 0x9747B28C, 0x5A97808A },
        { "Hello, world!", 0x9747B28C, 0x24884CBA },
        { "The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD },
    };
    for (auto const& r : rows) {
        auto const* data = reinterpret_cast<unsigned char const*>(r.bytes.data());
        EXPECT_EQ(hv::hash_murmur3_32(data, r.bytes.size(), r.seed), r.hash) << '"' << r.bytes << "\" seed " << r.seed;
    }
}

// The hash of a buffer must not depend on where it sits: a block read that
// assumed alignment, or read past the tail, would show here (and under the
// sanitizer build).
TEST(hash_murmur3_32, unaligned_and_exact_sized_buffers)
{
    std::string const text = "Hello, world!";
    uint32_t const expected = 0x24884CBA;
    for (size_t offset = 0; offset < 4; ++offset) {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[offset + text.size()]);
        std::copy(text.begin(), text.end(), buffer.get() + offset);
        EXPECT_EQ(hv::hash_murmur3_32(buffer.get() + offset, text.size(), 0x9747B28C), expected) << offset;
    }
}
