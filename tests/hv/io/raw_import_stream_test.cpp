// The stream LibRaw reads camera RAW files through. LibRaw relies on it
// behaving like stdio: this checks the line, token and byte reads at the
// stream's end and at the buffer's limits.
#include "hv/io/raw_import_stream.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// An in-memory file that the three callbacks below read, seek and tell through the opaque handle;
// position is a byte offset into bytes, and seek_to lets it pass the end.
struct memory_file {
    std::string bytes;
    long position = 0;
};

// Copies whole items only, as fread does: it stops at the first item that would run past the end.
// With the bytes ff 00 41 and position 1, a call of size 1 and count 5 copies two items and
// returns 2.
unsigned read_items(void* buffer, unsigned size, unsigned count, void* handle)
{
    auto* file = static_cast<memory_file*>(handle);
    unsigned items = 0;
    while (items < count && file->position + static_cast<long>(size) <= static_cast<long>(file->bytes.size())) {
        std::memcpy(
            static_cast<char*>(buffer) + static_cast<size_t>(items) * size, file->bytes.data() + file->position, size);
        file->position += static_cast<long>(size);
        ++items;
    }
    return items;
}

// Refuses a target before the start with -1 and leaves the position as it was; any origin other
// than SEEK_SET or SEEK_CUR counts from the end.
int seek_to(void* handle, long offset, int origin)
{
    auto* file = static_cast<memory_file*>(handle);
    long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file->position : static_cast<long>(file->bytes.size());
    if (base + offset < 0)
        return -1;
    file->position = base + offset;
    return 0;
}

long tell_position(void* handle) { return static_cast<memory_file*>(handle)->position; }

struct stream_fixture {
    explicit stream_fixture(std::string bytes)
        : file { std::move(bytes) }
        , stream(io())
    {
    }
    hv::raw_import_detail::stream_io io() { return { read_items, seek_to, tell_position, &file }; }
    // Must stay declared before stream: members are built in declaration order, and stream's
    // constructor is handed &file through io().
    memory_file file;
    hv::raw_import_detail::LibRaw_freeimage_datastream stream;
};

TEST(raw_import_stream, gets_stops_at_the_line_end_and_always_terminates)
{
    stream_fixture f("first line\nsecond\nabcdefghij");
    char buffer[8];
    // The 'x' fill means a missing terminator would show as stray bytes in the string compares.
    std::memset(buffer, 'x', sizeof buffer);

    ASSERT_NE(f.stream.gets(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "first l"); // seven bytes and the terminator
    ASSERT_NE(f.stream.gets(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "ine\n");
    ASSERT_NE(f.stream.gets(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "second\n");
    ASSERT_NE(f.stream.gets(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "abcdefg");
    // The last line has no line end: its bytes still arrive.
    ASSERT_NE(f.stream.gets(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "hij");
    EXPECT_TRUE(f.stream.eof());
    EXPECT_EQ(f.stream.gets(buffer, sizeof buffer), nullptr);
    // A buffer of size zero gives null rather than a terminated empty string.
    EXPECT_EQ(f.stream.gets(buffer, 0), nullptr);
}

TEST(raw_import_stream, scanf_one_reads_whole_tokens)
{
    stream_fixture f("100 0 -20\t  3050\n7");
    int value = -1;
    const int expected[] = { 100, 0, -20, 3050, 7 };
    for (int e : expected) {
        EXPECT_EQ(f.stream.scanf_one("%d", &value), 1);
        EXPECT_EQ(value, e);
    }
    // At the end the reader reports 0 matches, not EOF.
    EXPECT_EQ(f.stream.scanf_one("%d", &value), 0);

    stream_fixture text("0.25 word");
    float number = 0;
    EXPECT_EQ(text.stream.scanf_one("%f", &number), 1);
    EXPECT_FLOAT_EQ(number, 0.25f);
    EXPECT_EQ(text.stream.scanf_one("%d", &value), 0);

    // A token longer than the reader's limit is cut, never overruns.
    stream_fixture long_token(std::string(500, '9'));
    char word[100] = {};
    EXPECT_EQ(long_token.stream.scanf_one("%99s", word), 1);
    // The format allows 99 characters, yet the 500 nines stop at 64, so the stream's own token
    // buffer sets the limit.
    EXPECT_EQ(std::strlen(word), 64u);
}

TEST(raw_import_stream, bytes_positions_and_size)
{
    // The length 3 is passed explicitly so that the embedded zero byte is kept.
    stream_fixture f(std::string("\xff\x00\x41", 3));
    EXPECT_TRUE(f.stream.valid());
    EXPECT_EQ(f.stream.size(), 3);
    // Bytes come back unsigned, 0 to 255, with -1 at the end, as fgetc gives them.
    EXPECT_EQ(f.stream.get_char(), 255);
    EXPECT_EQ(f.stream.get_char(), 0);
    EXPECT_EQ(f.stream.tell(), 2);
    EXPECT_FALSE(f.stream.eof());
    EXPECT_EQ(f.stream.get_char(), 0x41);
    // eof is already true once the position reaches the size, before any read fails.
    EXPECT_TRUE(f.stream.eof());
    EXPECT_EQ(f.stream.get_char(), -1);
    EXPECT_EQ(f.stream.seek(1, SEEK_SET), 0);
    char two[2];
    EXPECT_EQ(f.stream.read(two, 1, 5), 2);
    EXPECT_EQ(f.stream.make_jas_stream(), nullptr);

    // A stream that starts part-way counts its size from there.
    memory_file later { "abcdef", 2 };
    hv::raw_import_detail::LibRaw_freeimage_datastream from_two({ read_items, seek_to, tell_position, &later });
    // The size is 6 bytes less the starting position 2.
    EXPECT_EQ(from_two.size(), 4);
    EXPECT_EQ(from_two.tell(), 2);
}

} // namespace
