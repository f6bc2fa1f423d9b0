#pragma once
// Single Unicode characters to and from UTF-8 and UTF-16. UTF-16 units are
// held one per wchar_t.
#include <array>
#include <cstddef>
#include <cstdint>

namespace hv {

// The bytes, then zeros: data() reads as a NUL-terminated text. Code points
// above U+10FFFF give no bytes; surrogates are encoded like other code points.
std::array<char, 5> unicode_character_to_utf8(uint32_t code_point);

// One or two units, then zeros. Surrogates and code points above U+10FFFF
// give no units.
std::array<wchar_t, 3> unicode_character_to_utf16(uint32_t code_point);

// The code point at the cursor, which moves past its bytes. A sequence cut
// short by `available`, a stray continuation byte or 0xF8-0xFF gives 0 and
// leaves the cursor. Continuation bytes, overlong forms and surrogates are not
// checked.
uint32_t utf8_to_unicode_character(char*& cursor, size_t available);

// The code point at the cursor, which moves past its units. No unit, or a high
// surrogate without a second unit, gives 0 and leaves the cursor; a high
// surrogate followed by anything but a low one fails the toolkit assertion.
uint32_t utf16_to_unicode_character(wchar_t*& cursor, size_t available);

} // namespace hv
