#include "hv/io/decoder/visible_output.h"

#include <QChar>

namespace hv::decoder {

namespace {

// The length of the well-formed UTF-8 sequence that starts the bytes, by the
// Unicode standard's table of them (no overlong form, no surrogate, nothing
// past U+10FFFF); 0 for none. cut is set where the bytes end within what
// could still become one.
std::size_t sequence_length(unsigned char const* at, std::size_t size, bool& cut)
{
    cut = false;
    unsigned char const lead = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == size) {
            cut = true;
            return 0;
        }
        if (at[i] < (i == 1 ? low : 0x80) || at[i] > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// The code point of a well-formed sequence of this length.
char32_t code_point(unsigned char const* at, std::size_t length)
{
    static unsigned char const lead_bits[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
    char32_t value = at[0] & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (at[i] & 0x3F);
    return value;
}

// Whether a terminal shows the character as the glyph it is, and nothing
// else: not a control, nor a character that reorders the text around it,
// hides itself or breaks a line where no line feed is, nor one the Unicode
// tables the program carries have not assigned.
bool printable(char32_t c)
{
    if (c == '\n' || c == '\t')
        return true;
    switch (QChar::category(uint(c))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

void append_escapes(std::string& out, unsigned char const* at, std::size_t length)
{
    static char const digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        out += "\\x";
        out += digits[at[i] >> 4];
        out += digits[at[i] & 0xF];
    }
}

} // namespace

bool visible_output::append(char const* bytes, std::size_t size, std::string& out, std::size_t room)
{
    std::string const read = held + std::string(bytes, size);
    held.clear();
    return pass(read, false, out, room);
}

bool visible_output::finish(std::string& out, std::size_t room)
{
    std::string const rest = held;
    held.clear();
    return pass(rest, true, out, room);
}

bool visible_output::pass(std::string const& bytes, bool ended, std::string& out, std::size_t room)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const start = out.size();
    std::string unit;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 1;
        bool shown_as_it_came = false;
        if (data[i] < 0x80) {
            shown_as_it_came = printable(data[i]);
        } else {
            bool cut = false;
            std::size_t const sequence = sequence_length(data + i, bytes.size() - i, cut);
            if (cut && !ended) {
                held.assign(bytes, i, std::string::npos);
                return true;
            }
            if (sequence > 0) {
                length = sequence;
                shown_as_it_came = printable(code_point(data + i, length));
            }
        }
        unit.clear();
        if (shown_as_it_came)
            unit.assign(bytes, i, length);
        else
            append_escapes(unit, data + i, length);
        if (out.size() - start + unit.size() > room)
            return false;
        out += unit;
        i += length;
    }
    return true;
}

} // namespace hv::decoder
