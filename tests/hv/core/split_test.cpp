/*
 * Tests hv::split, which returns copies of the pieces, and hv::split_each, which passes each piece
 * to a function as an hv::array<char> that points into the text. Every separator cuts, so n
 * separators give n + 1 pieces and adjacent or end separators give empty ones. The cut limit stops
 * cutting after that many cuts, while 0 and -1 cut at every separator. Empty text gives one empty
 * piece from split but no call from split_each.
 */
#include "hv/core/split.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using pieces = std::vector<std::string>;

TEST(split, table_of_cuts)
{
    struct row {
        const char* text;
        char separator;
        int max_cuts;
        pieces expected;
    };
    // Traced: "a:b:c" with a limit of 1 cuts at the first ':' only and leaves "b:c" whole; "a::b"
    // with 0 yields an empty middle piece.
    row const rows[] = {
        { "", ' ', 0, { "" } },
        { "abc", ':', 0, { "abc" } },
        { "a::b", ':', 0, { "a", "", "b" } },
        { "a:b:c", ':', 1, { "a", "b:c" } },
        { ":", ':', 0, { "", "" } },
        { "1  2", ' ', 0, { "1", "", "2" } },
        { "a b c", ' ', 2, { "a", "b", "c" } },
        { "a b c", ' ', 1, { "a", "b c" } },
        { " a ", ' ', 0, { "", "a", "" } },
        { "a b c", ' ', -1, { "a", "b", "c" } },
    };
    for (auto const& r : rows)
        EXPECT_EQ(hv::split(r.text, r.separator, r.max_cuts), r.expected) << '"' << r.text << '"';
}

TEST(split, keeps_embedded_nul_bytes)
{
    // The explicit length keeps the NUL in the text; split counts bytes and does not stop at it.
    std::string const text("a\0b c", 5);
    EXPECT_EQ(hv::split(text, ' '), (pieces { std::string("a\0b", 3), "c" }));
}

TEST(split_each, hands_out_views_into_the_text_in_order)
{
    std::string const text = "x;;yz;";
    pieces seen;
    std::vector<const char*> starts;
    // Pieces are views and not owned: the third one, "yz", starts at offset 3, after "x;;".
    hv::split_each(text, ';', [&](hv::array<char>& piece) {
        EXPECT_FALSE(piece.owned);
        starts.push_back(piece.data);
        seen.emplace_back(piece.data, size_t(piece.size));
    });
    // The trailing ';' yields a last empty piece, just as split does.
    EXPECT_EQ(seen, (pieces { "x", "", "yz", "" }));
    EXPECT_EQ(starts.front(), text.data());
    EXPECT_EQ(starts[2], text.data() + 3);

    seen.clear();
    hv::split_each(
        "a:b:c", ':', [&](hv::array<char>& p) { seen.emplace_back(p.data, size_t(p.size)); }, 1);
    EXPECT_EQ(seen, (pieces { "a", "b:c" }));
}

TEST(split_each, empty_text_calls_nothing)
{
    int calls = 0;
    // Unlike split, which returns one empty piece for empty text, split_each makes no call at all.
    hv::split_each("", ' ', [&](hv::array<char>&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(split_each, frees_a_block_the_function_took_over)
{
    // Each block is malloc'd here and must be freed by split_each: the
    // sanitizer build reports a wrong or double free.
    int calls = 0;
    // The function points the piece at its own malloc'd copy and sets owned, handing that block to
    // split_each to free after the call returns.
    hv::split_each("ab cd", ' ', [&](hv::array<char>& piece) {
        char* copy = static_cast<char*>(std::malloc(size_t(piece.size)));
        std::memcpy(copy, piece.data, size_t(piece.size));
        piece.data = copy;
        piece.owned = true;
        ++calls;
    });
    EXPECT_EQ(calls, 2);
}
