/*
 * Checks the hv conversions between single code points and UTF-8 or UTF-16 units in both
 * directions. The encoders return zero-terminated arrays that the helpers turn into strings
 * through data(). A table pins the encodings at every length boundary, at the surrogates and at
 * out-of-range values. The decoders take a cursor by reference and a count of available units. A
 * success returns the code point and moves the cursor past the sequence, while a cut-short or
 * malformed sequence returns 0 and leaves the cursor where it was.
 */
#include "hv/core/unicode.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The string ends at the first zero in the array, so code point 0 and every refused value give an
// empty string.
std::string utf8_of(uint32_t code_point)
{
    return hv::unicode_character_to_utf8(code_point).data();
}

std::wstring utf16_of(uint32_t code_point)
{
    return hv::unicode_character_to_utf16(code_point).data();
}

} // namespace

TEST(unicode_encoding, table_of_code_points)
{
    struct row {
        uint32_t code_point;
        std::string utf8;
        std::wstring utf16;
    };
    // UTF-8 encodes the surrogate range like any other code point, while UTF-16 refuses it; values
    // above 0x10FFFF are refused by both.
    row const rows[] = {
        { 0x41, "\x41", L"\x41" },
        { 0x7F, "\x7F", L"\x7F" },
        { 0x80, "\xC2\x80", L"\x80" },
        { 0x7FF, "\xDF\xBF", L"\x7FF" },
        { 0x800, "\xE0\xA0\x80", L"\x800" },
        { 0x20AC, "\xE2\x82\xAC", L"\x20AC" },
        { 0xD7FF, "\xED\x9F\xBF", L"\xD7FF" },
        { 0xD800, "\xED\xA0\x80", L"" },
        { 0xDFFF, "\xED\xBF\xBF", L"" },
        { 0xE000, "\xEE\x80\x80", L"\xE000" },
        { 0xFFFF, "\xEF\xBF\xBF", L"\xFFFF" },
        { 0x10000, "\xF0\x90\x80\x80", { wchar_t(0xD800), wchar_t(0xDC00) } },
        { 0x1F600, "\xF0\x9F\x98\x80", { wchar_t(0xD83D), wchar_t(0xDE00) } },
        { 0x10FFFF, "\xF4\x8F\xBF\xBF", { wchar_t(0xDBFF), wchar_t(0xDFFF) } },
        { 0x110000, "", L"" },
        { 0xFFFFFFFF, "", L"" },
        { 0, "", L"" },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(utf8_of(r.code_point), r.utf8) << std::hex << r.code_point;
        EXPECT_EQ(utf16_of(r.code_point), r.utf16) << std::hex << r.code_point;
    }
    // Even the longest sequence, four bytes or two units, leaves room for the terminator after it.
    EXPECT_EQ(hv::unicode_character_to_utf8(0x10FFFF).back(), '\0');
    EXPECT_EQ(hv::unicode_character_to_utf16(0x10FFFF).back(), L'\0');
}

// Each decoded sequence sits alone in a buffer of its exact size, so a read
// past the available bytes is caught by the sanitizer build.
TEST(unicode_decoding, every_code_point_round_trips)
{
    // Surrogates round-trip through UTF-8 too; only the UTF-16 half skips them, because their
    // UTF-16 encoding is empty.
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        std::string const bytes = utf8_of(cp);
        std::vector<char> buffer(bytes.begin(), bytes.end());
        char* cursor = buffer.data();
        ASSERT_EQ(hv::utf8_to_unicode_character(cursor, buffer.size()), cp) << std::hex << cp;
        // The cursor must stop exactly at the buffer's end, so the decoder consumed the whole
        // sequence and no more.
        ASSERT_EQ(cursor, buffer.data() + buffer.size()) << std::hex << cp;

        std::wstring const units = utf16_of(cp);
        if (units.empty())
            continue;
        std::vector<wchar_t> unit_buffer(units.begin(), units.end());
        wchar_t* unit_cursor = unit_buffer.data();
        ASSERT_EQ(hv::utf16_to_unicode_character(unit_cursor, unit_buffer.size()), cp) << std::hex << cp;
        ASSERT_EQ(unit_cursor, unit_buffer.data() + unit_buffer.size()) << std::hex << cp;
    }
}

TEST(unicode_decoding, cut_short_or_malformed_gives_zero_and_keeps_the_cursor)
{
    struct row {
        std::string bytes;
        size_t available;
    };
    row const rows[] = {
        { "A", 0 },
        { "\xC3\xA9", 1 },
        { "\xE2\x82\xAC", 2 },
        { "\xE2\x82\xAC", 0 },
        { "\xF0\x9F\x98\x80", 3 },
        { "\x80", 1 },
        { "\xBF\x80\x80\x80", 4 },
        { "\xF8\x80\x80\x80\x80", 5 },
        { "\xFF\xFF\xFF\xFF", 4 },
    };
    // The available bytes end their buffer, behind one byte already read, so
    // that nothing after them can be read unnoticed even when none is left.
    for (auto const& r : rows) {
        std::vector<char> buffer(1 + r.available, 'x');
        std::copy_n(r.bytes.begin(), r.available, buffer.begin() + 1);
        char* const start = buffer.data() + 1;
        char* cursor = start;
        EXPECT_EQ(hv::utf8_to_unicode_character(cursor, r.available), 0u) << r.bytes;
        EXPECT_EQ(cursor, start) << r.bytes;
    }

    // With 0 units the buffer holds only the leading x; with 1 unit it holds a high surrogate
    // whose low partner is missing.
    for (size_t available : { 0, 1 }) {
        std::vector<wchar_t> units = { L'x', 0xD83D };
        units.resize(1 + available);
        wchar_t* const start = units.data() + 1;
        wchar_t* cursor = start;
        EXPECT_EQ(hv::utf16_to_unicode_character(cursor, available), 0u) << available;
        EXPECT_EQ(cursor, start) << available;
    }
}

TEST(unicode_decoding, walks_a_text_until_its_end)
{
    std::string const text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::vector<char> buffer(text.begin(), text.end());
    char* cursor = buffer.data();
    char* const end = buffer.data() + buffer.size();
    std::vector<uint32_t> code_points;
    // The loop ends when the decoder returns 0, which here happens only once no bytes remain.
    while (uint32_t cp = hv::utf8_to_unicode_character(cursor, size_t(end - cursor)))
        code_points.push_back(cp);
    EXPECT_EQ(code_points, (std::vector<uint32_t> { 'a', 0xE9, 0x20AC, 0x1F600 }));
    EXPECT_EQ(cursor, end);
}

TEST(unicode_decoding, utf16_lone_low_surrogate_passes_high_without_low_fails_the_check)
{
    wchar_t low[] = { 0xDC00 };
    wchar_t* cursor = low;
    EXPECT_EQ(hv::utf16_to_unicode_character(cursor, 1), 0xDC00u);
    EXPECT_EQ(cursor, low + 1);

    wchar_t high_then_letter[] = { 0xD83D, L'A' };
    cursor = high_then_letter;
    try {
        // The second unit is a letter rather than a low surrogate, so the decoder's assertion
        // throws a std::string instead of returning 0.
        hv::utf16_to_unicode_character(cursor, 2);
        FAIL() << "no throw";
    } catch (std::string const& text) {
        EXPECT_EQ(text.rfind("assert \"0xDC00<=ptr[1]&&ptr[1]<=0xDFFF\" failed at ../hv_toolkit/hv/core/unicode.cpp:", 0),
            0u)
            << text;
        EXPECT_NE(text.find("hv::utf16_to_unicode_character("), std::string::npos) << text;
    }
    // The throw leaves the cursor where it was.
    EXPECT_EQ(cursor, high_then_letter);
}
