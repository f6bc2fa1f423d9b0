/*
 * Converts single code points to UTF-8 bytes or UTF-16 units in zero-filled fixed arrays, and
 * decodes one code point at a cursor, moving the cursor past it. The encoders choose the length by
 * code point range. The decoders take it from the lead byte or unit and return 0 without moving
 * when the input is too short or the lead is not valid.
 */
#include "hv/core/unicode.h"

#include "hv/core/assert.h"

namespace hv {

std::array<char, 5> unicode_character_to_utf8(uint32_t code_point)
{
    std::array<char, 5> bytes {};
    uint32_t const cp = code_point;
    if (cp < 0x80) {
        bytes[0] = char(cp);
    } else if (cp < 0x800) {
        // For U+00E9 (233): 233 >> 6 = 3 gives 0xC3 and 233 & 0x3F = 0x29 gives 0xA9.
        bytes[0] = char(0xC0 + (cp >> 6));
        bytes[1] = char(0x80 + (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes[0] = char(0xE0 + (cp >> 12));
        bytes[1] = char(0x80 + ((cp >> 6) & 0x3F));
        bytes[2] = char(0x80 + (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        bytes[0] = char(0xF0 + (cp >> 18));
        bytes[1] = char(0x80 + ((cp >> 12) & 0x3F));
        bytes[2] = char(0x80 + ((cp >> 6) & 0x3F));
        bytes[3] = char(0x80 + (cp & 0x3F));
    }
    return bytes;
}

std::array<wchar_t, 3> unicode_character_to_utf16(uint32_t code_point)
{
    std::array<wchar_t, 3> units {};
    uint32_t const cp = code_point;
    if (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFF)) {
        units[0] = wchar_t(cp);
    } else if (cp >= 0x10000 && cp <= 0x10FFFF) {
        // For U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D and the low ten bits 0x200 give 0xDE00.
        // Masking cp directly works because 0x10000 is a multiple of 1024.
        units[0] = wchar_t(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = wchar_t(0xDC00 + (cp & 0x3FF));
    }
    return units;
}

uint32_t utf8_to_unicode_character(char*& cursor, size_t available)
{
    // The length is checked before any byte is read: a cursor at the end of
    // its text may point past the last byte.
    if (available == 0)
        return 0;
    auto const* bytes = reinterpret_cast<unsigned char const*>(cursor);
    uint32_t const b = bytes[0];
    size_t length;
    uint32_t result;
    if (b < 0x80) {
        cursor += 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2;
        result = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        result = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        result = b & 0x07;
    } else {
        return 0;
    }
    // Only the lead byte has been read so far, so a sequence cut short never reads beyond
    // available.
    if (available < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
        result = (result << 6) | (bytes[i] & 0x3Fu);
    cursor += length;
    return result;
}

uint32_t utf16_to_unicode_character(wchar_t*& cursor, size_t available)
{
    if (available == 0)
        return 0;
    wchar_t const* ptr = cursor;
    // Every unit outside the high surrogate range, lone low surrogates included, is returned as
    // its own value.
    if (ptr[0] < 0xD800 || ptr[0] > 0xDBFF) {
        cursor += 1;
        return uint32_t(ptr[0]);
    }
    if (available < 2)
        return 0;
    assert_check(0xDC00 <= ptr[1] && ptr[1] <= 0xDFFF, __FILE__, __LINE__, __PRETTY_FUNCTION__,
        "0xDC00<=ptr[1]&&ptr[1]<=0xDFFF");
    cursor += 2;
    // Reverses the pair: 0xD83D, 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((uint32_t(ptr[0]) & 0x3FF) << 10) + (uint32_t(ptr[1]) & 0x3FF);
}

} // namespace hv
