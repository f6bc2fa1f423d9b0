/*
 * Tests hv::packet, which holds one list for each integer width, plus floats, doubles and strings,
 * and turns them into tagged bytes and back. Each byte row is checked both ways: serialize must
 * give exactly those bytes, and a packet built from them must give the same lists. Further tables
 * feed tags the writer never emits, and lengths or counts that overrun the input, and pin what
 * survives. Helpers build packets from a lambda and compare all eleven lists, floats by bit
 * pattern.
 */
#include "hv/core/packet.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Each int is cut to a char, so rows can list 0xFF and zero bytes without string-literal escapes.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

// Floats compare by bit pattern, so that -0.0 and infinities round-trip
// exactly.
template <class T>
std::vector<std::string> as_bits(std::vector<T> const& list)
{
    std::vector<std::string> bits;
    for (T v : list) {
        std::string b(sizeof v, '\0');
        std::memcpy(&b[0], &v, sizeof v);
        bits.push_back(b);
    }
    return bits;
}

// Compares all eleven lists. The label names the row that failed.
void expect_same_lists(hv::packet const& a, hv::packet const& b, std::string const& what)
{
    EXPECT_EQ(a.int8_values, b.int8_values) << what;
    EXPECT_EQ(a.uint8_values, b.uint8_values) << what;
    EXPECT_EQ(a.int16_values, b.int16_values) << what;
    EXPECT_EQ(a.uint16_values, b.uint16_values) << what;
    EXPECT_EQ(a.int32_values, b.int32_values) << what;
    EXPECT_EQ(a.uint32_values, b.uint32_values) << what;
    EXPECT_EQ(a.int64_values, b.int64_values) << what;
    EXPECT_EQ(a.uint64_values, b.uint64_values) << what;
    EXPECT_EQ(as_bits(a.float_values), as_bits(b.float_values)) << what;
    EXPECT_EQ(as_bits(a.double_values), as_bits(b.double_values)) << what;
    EXPECT_EQ(a.string_values, b.string_values) << what;
}

// Lets a table row build its packet inline from a lambda.
hv::packet made(std::function<void(hv::packet&)> const& fill)
{
    hv::packet p;
    fill(p);
    return p;
}

// One of every kind, at the ends of each range.
hv::packet every_kind()
{
    return made([](hv::packet& p) {
        p.int8_values = { -128, 127 };
        p.uint8_values = { 255 };
        p.int16_values = { -32768, 1, 32767 };
        p.uint16_values = { 65535, 0 };
        p.int32_values = { std::numeric_limits<int32_t>::min(), -2 };
        p.uint32_values = { 0xDEADBEEF };
        p.int64_values = { std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max() };
        p.uint64_values = { 0x0123456789ABCDEFull, 0 };
        // -0.0, infinity and denorm_min need an exact bit round trip. The strings cover empty, an
        // embedded zero byte and a length above 255.
        p.float_values = { -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() };
        p.double_values = { 1.0, -std::numeric_limits<double>::max() };
        p.string_values = { "", std::string("a\0b", 3), std::string(300, 'x') };
    });
}

} // namespace

TEST(packet, byte_vectors_both_ways)
{
    struct row {
        char const* what;
        hv::packet packet;
        bool every_element;
        std::string bytes;
    };
    // From the rows: a single value is its tag followed by the value little-endian, so 0x1234
    // becomes 34 12. Two or more values become a block tag, a count byte and then the values. A
    // string carries a 4-byte little-endian length. With every_element true each value gets its
    // own tag, which for one value is the same bytes either way.
    row const rows[] = {
        { "empty", hv::packet(), false, "" },
        { "int8 block", made([](hv::packet& p) { p.int8_values = { 1, 2, 3 }; }), false,
            bytes_of({ 0x11, 0x03, 0x01, 0x02, 0x03 }) },
        { "int8 elements", made([](hv::packet& p) { p.int8_values = { 1, 2, 3 }; }), true,
            bytes_of({ 0x01, 0x01, 0x01, 0x02, 0x01, 0x03 }) },
        { "one uint16", made([](hv::packet& p) { p.uint16_values = { 0x1234 }; }), false,
            bytes_of({ 0x04, 0x34, 0x12 }) },
        { "one uint16, elements", made([](hv::packet& p) { p.uint16_values = { 0x1234 }; }), true,
            bytes_of({ 0x04, 0x34, 0x12 }) },
        { "uint16 block", made([](hv::packet& p) { p.uint16_values = { 1, 2 }; }), false,
            bytes_of({ 0x14, 0x02, 0x01, 0x00, 0x02, 0x00 }) },
        { "string", made([](hv::packet& p) { p.string_values = { "ab" }; }), false,
            bytes_of({ 0x0C, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62 }) },
        { "empty string", made([](hv::packet& p) { p.string_values = { "" }; }), false,
            bytes_of({ 0x0C, 0x00, 0x00, 0x00, 0x00 }) },
        { "double", made([](hv::packet& p) { p.double_values = { 1.0 }; }), false,
            bytes_of({ 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F }) },
        { "float block", made([](hv::packet& p) { p.float_values = { 1.0f, -2.0f }; }), false,
            bytes_of({ 0x19, 0x02, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0 }) },
        { "lists in table order",
            made([](hv::packet& p) {
                // The lists are filled out of order, yet the bytes follow the writer's fixed order
                // of kinds, from uint8 first to strings last.
                p.string_values = { "z" };
                p.double_values = { 0.0 };
                p.int64_values = { -1 };
                p.int32_values = { -2 };
                p.uint8_values = { 0xAB };
            }),
            false,
            bytes_of({ 0x02, 0xAB, 0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x01, 0, 0, 0, 'z' }) },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(r.packet.serialize(r.every_element), r.bytes) << r.what;
        // The packet read from the row's bytes must rebuild the same lists.
        expect_same_lists(hv::packet(r.bytes), r.packet, r.what);
    }
}

TEST(packet, blocks_hold_2_to_255_elements)
{
    hv::packet p;
    // 255 values fit in one block: tag, count byte 0xFF and 255 value bytes, 257 bytes in all.
    p.int8_values.assign(255, 7);
    std::string bytes = p.serialize(false);
    ASSERT_EQ(bytes.size(), 257u);
    EXPECT_EQ(bytes.substr(0, 3), bytes_of({ 0x11, 0xFF, 0x07 }));

    // 256 cannot be counted in one byte, so the writer falls back to one tag per element. That is
    // 512 bytes, identical to serialize(true).
    p.int8_values.assign(256, 7);
    bytes = p.serialize(false);
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes, p.serialize(true));
    EXPECT_EQ(bytes.substr(0, 4), bytes_of({ 0x01, 0x07, 0x01, 0x07 }));
}

TEST(packet, reading_back_gives_the_same_lists)
{
    hv::packet const original = every_kind();
    expect_same_lists(hv::packet(original.serialize(false)), original, "blocks");
    expect_same_lists(hv::packet(original.serialize(true)), original, "elements");
    // 23 is the sum of the list sizes in every_kind: 2+1+3+2+2+1+2+2+3+2+3.
    EXPECT_EQ(original.count_elements(), 23u);
}

TEST(packet, reading_tags_the_writer_never_uses)
{
    struct row {
        char const* what;
        std::string bytes;
        hv::packet expected;
    };
    // The reader's rules: a block replaces what its list held, elements append, and an empty block
    // clears the list. Unknown tag bytes are skipped one at a time. Tags 11 and 27 read strings
    // with an 8-byte length.
    row const rows[] = {
        { "block replaces elements read before it", bytes_of({ 0x01, 0x05, 0x11, 0x02, 0x07, 0x08 }),
            made([](hv::packet& p) { p.int8_values = { 7, 8 }; }) },
        { "elements append to a block", bytes_of({ 0x11, 0x02, 0x07, 0x08, 0x01, 0x09 }),
            made([](hv::packet& p) { p.int8_values = { 7, 8, 9 }; }) },
        { "empty block empties the list", bytes_of({ 0x03, 0x01, 0x00, 0x13, 0x00 }), hv::packet() },
        { "unknown tags are skipped", bytes_of({ 0x00, 0x0D, 0x1C, 0x01, 0x05, 0xFF }),
            made([](hv::packet& p) { p.int8_values = { 5 }; }) },
        { "string with 64-bit length (tag 11)", bytes_of({ 0x0B, 0x02, 0, 0, 0, 0, 0, 0, 0, 'h', 'i' }),
            made([](hv::packet& p) { p.string_values = { "hi" }; }) },
        { "string with 64-bit length (tag 27)", bytes_of({ 0x1B, 0x02, 0, 0, 0, 0, 0, 0, 0, 'h', 'i' }),
            made([](hv::packet& p) { p.string_values = { "hi" }; }) },
    };
    for (auto const& r : rows)
        expect_same_lists(hv::packet(r.bytes), r.expected, r.what);
}

// Lengths and counts that claim more than the bytes hold. The reader keeps
// the complete items before the cut-short one and stops there; a length near
// 2^32 or 2^64 must neither loop back to the same item nor read past the end.
TEST(packet, hostile_bytes)
{
    auto const int8_9 = made([](hv::packet& p) { p.int8_values = { 9 }; });
    struct row {
        char const* what;
        std::string bytes;
        hv::packet expected;
    };
    // The wrapping rows choose 0xFFFFFFF9 and 0xFFFFFFFFFFFFFFF5 so that adding them to the
    // position wraps around, yet only the leading 9 may be kept. The "past 2^32" row has 2 in its
    // low 32 bits followed by "hi", and must still yield nothing, so the length is not cut to 32
    // bits.
    row const rows[] = {
        { "lone element tag", bytes_of({ 0x0A }), hv::packet() },
        { "value cut short", bytes_of({ 0x01, 0x09, 0x05, 0x01, 0x02, 0x03 }), int8_9 },
        { "64-bit value cut short", bytes_of({ 0x08, 1, 2, 3, 4, 5, 6, 7 }), hv::packet() },
        { "32-bit length cut short", bytes_of({ 0x01, 0x09, 0x0C, 0x01, 0x00 }), int8_9 },
        { "64-bit length cut short", bytes_of({ 0x0B, 0x01, 0, 0, 0, 0, 0, 0 }), hv::packet() },
        { "string one byte short", bytes_of({ 0x0C, 0x03, 0, 0, 0, 'a', 'b' }), hv::packet() },
        { "32-bit length wrapping a 32-bit position",
            bytes_of({ 0x01, 0x09, 0x0C, 0xF9, 0xFF, 0xFF, 0xFF, 0x01, 0x05 }), int8_9 },
        { "32-bit length 2^32-1", bytes_of({ 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a' }), hv::packet() },
        { "64-bit length wrapping the position",
            bytes_of({ 0x01, 0x09, 0x0B, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x05 }), int8_9 },
        { "64-bit length 2^64-1", bytes_of({ 0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a' }),
            hv::packet() },
        { "64-bit length past 2^32", bytes_of({ 0x0B, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 'h', 'i' }), hv::packet() },
        { "block count missing", bytes_of({ 0x01, 0x09, 0x11 }), int8_9 },
        { "block past the end", bytes_of({ 0x01, 0x09, 0x11, 0x05, 0x01, 0x02 }), int8_9 },
        { "block of doubles cut short", bytes_of({ 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0xF0 }), hv::packet() },
    };
    // Skipped zero bytes in front make each text too long for the string's
    // inner buffer: its bytes then sit in a heap block of their own size,
    // where the sanitizer build sees a read past the end.
    std::string const padding(32, '\0');
    for (auto const& r : rows) {
        hv::packet p(padding + r.bytes);
        expect_same_lists(p, r.expected, r.what);

        // Every shorter prefix of a row is hostile input too.
        for (size_t length = 0; length < r.bytes.size(); ++length) {
            // deserialize reuses p, so it must clear lists first. Any prefix can hold at most the
            // single int8 9.
            p.deserialize(padding + r.bytes.substr(0, length));
            EXPECT_LE(p.count_elements(), 1u) << r.what << " cut at " << length;
        }
    }
}

TEST(packet, deserialize_starts_from_empty_lists)
{
    hv::packet p = every_kind();
    // These bytes hold one uint32 element, 1, and every list left over from every_kind must be
    // gone.
    p.deserialize(bytes_of({ 0x06, 0x01, 0x00, 0x00, 0x00 }));
    expect_same_lists(p, made([](hv::packet& q) { q.uint32_values = { 1 }; }), "after deserialize");
    p.deserialize("");
    EXPECT_EQ(p.count_elements(), 0u);
}

TEST(packet, hex_dump)
{
    // to_hex writes each serialized byte as two uppercase hex digits and a space, so an empty
    // packet gives an empty string.
    EXPECT_EQ(hv::packet().to_hex(), "");
    EXPECT_EQ(made([](hv::packet& p) { p.int8_values = { 1, 2, 3 }; }).to_hex(), "11 03 01 02 03 ");
    EXPECT_EQ(made([](hv::packet& p) { p.uint32_values = { 0xABCDEF9A }; }).to_hex(), "06 9A EF CD AB ");
}

TEST(packet, describe_texts)
{
    auto const small = made([](hv::packet& p) { p.int8_values = { 1, 2, 3 }; });
    // With both arguments false the hex dump comes first. Every kind is listed with its count, the
    // empty ones included.
    EXPECT_EQ(small.describe(false, false),
        "packet data: 11 03 01 02 03 \n"
        "8-Bit ints (3):  1 2 3\n"
        "8-Bit unsigned ints (0): \n"
        "16-Bit ints (0): \n"
        "16-Bit unsigned ints (0): \n"
        "32-Bit ints (0): \n"
        "32-Bit unsigned ints (0): \n"
        "64-Bit ints (0): \n"
        "64-Bit unsigned ints (0): \n"
        "floats (0): \n"
        "doubles (0): \n"
        "strings (0): ");

    auto const mixed = made([](hv::packet& p) {
        p.int8_values = { -5 };
        p.uint8_values = { 200, 65 };
        p.int64_values = { std::numeric_limits<int64_t>::min() };
        p.uint64_values = { std::numeric_limits<uint64_t>::max() };
        p.float_values = { 0.1f, 1234567.0f };
        p.double_values = { 1e20, 0.5 };
        p.string_values = { std::string(101, 'L'), std::string(100, 's'), "say \"hi\"\n" };
    });
    // With the first argument true the hex dump is left out and the 101-byte string becomes a skip
    // note, while the 100-byte one is still printed. uint8 values print as numbers, floats use six
    // significant digits (1234567 gives 1.23457e+06), and strings are quoted without escaping.
    EXPECT_EQ(mixed.describe(true, true),
        "packet data:\n"
        "8-Bit ints (1):  -5\n"
        "8-Bit unsigned ints (2):  200 65\n"
        "16-Bit ints (0): \n"
        "16-Bit unsigned ints (0): \n"
        "32-Bit ints (0): \n"
        "32-Bit unsigned ints (0): \n"
        "64-Bit ints (1):  -9223372036854775808\n"
        "64-Bit unsigned ints (1):  18446744073709551615\n"
        "floats (2):  0.1 1.23457e+06\n"
        "doubles (2):  1e+20 0.5\n"
        "strings (3):  [string with 101 bytes skipped] \""
            + std::string(100, 's') + "\" \"say \"hi\"\n\"");
    // With the first argument false the 101-byte string is printed in full.
    EXPECT_NE(mixed.describe(false, true).find(" \"" + std::string(101, 'L') + "\""), std::string::npos);
}

TEST(packet, count_elements_counts_every_list)
{
    EXPECT_EQ(hv::packet().count_elements(), 0u);
    auto const p = made([](hv::packet& q) {
        q.uint16_values = { 1, 2 };
        q.double_values = { 3 };
        q.string_values = { "a", "b", "c" };
    });
    // 2 + 1 + 3 = 6: strings count as elements just like numbers.
    EXPECT_EQ(p.count_elements(), 6u);
}
