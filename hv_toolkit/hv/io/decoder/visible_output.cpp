#include "hv/io/decoder/visible_output.h"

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

void append_escape(std::string& out, unsigned value)
{
    static char const digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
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
        unsigned char const c = data[i];
        std::size_t length = 1;
        unit.clear();
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                append_escape(unit, c);
            else
                unit += char(c);
        } else {
            bool cut = false;
            std::size_t const sequence = sequence_length(data + i, bytes.size() - i, cut);
            if (cut && !ended) {
                held.assign(bytes, i, std::string::npos);
                return true;
            }
            if (sequence > 0) {
                length = sequence;
                // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
                if (c == 0xC2 && data[i + 1] <= 0x9F)
                    append_escape(unit, data[i + 1]);
                else
                    unit.assign(bytes, i, length);
            } else if (c <= 0x9F) {
                append_escape(unit, c);
            } else {
                unit += char(c);
            }
        }
        if (out.size() - start + unit.size() > room)
            return false;
        out += unit;
        i += length;
    }
    return true;
}

} // namespace hv::decoder
