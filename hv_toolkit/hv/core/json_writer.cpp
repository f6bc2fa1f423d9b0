/*
 * Turns a value tree into JSON text. to_json sets a '.' decimal separator for the calling thread
 * and calls write, which recurses through arrays and objects and appends to one string. Strings go
 * through the escape table shared with the reader, integers through append_decimal, and floating
 * values through the caller's printf format. In pretty mode each object member gets its own line,
 * indented four spaces per level, while arrays stay on one line.
 */
#include "hv/core/json.h"

#include "hv/core/misc.h"

namespace hv {
namespace json {

// The reader maps the second character of each escape text back to the first character, so an
// entry added here is read back as well as written.
std::array<std::pair<char, std::string>, 8> const escape_characters = { {
    { '\\', "\\\\" },
    { '\'', "\\'" },
    { '"', "\\\"" },
    { '\n', "\\n" },
    { '\r', "\\r" },
    { '\v', "\\v" },
    { '\b', "\\b" },
    { '\f', "\\f" },
} };

void append_decimal(std::string& text, int64_t v)
{
    // Through the unsigned magnitude, so that the smallest int64 has one too.
    uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    // Twenty places are more than any int64 magnitude needs. The digits come out lowest first, so
    // for -305 the buffer holds 5, 0, 3; the sign goes out first, then the digits in reverse. The
    // do-while still writes "0" for zero.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0)
        text += '-';
    while (count > 0)
        text += digits[--count];
}

namespace {

void append_escaped(std::string& text, std::string const& s)
{
    for (char c : s) {
        bool escaped = false;
        for (auto const& entry : escape_characters) {
            if (entry.first == c) {
                text += entry.second;
                escaped = true;
                break;
            }
        }
        if (!escaped)
            text += c;
    }
}

void write(std::string& text, value const& v, bool pretty, int indent, const char* float_format)
{
    switch (v.kind) {
    case value_type::null:
        text += "null";
        break;
    case value_type::boolean:
        text += v.boolean_value ? "true" : "false";
        break;
    case value_type::integer:
        append_decimal(text, v.integer_value);
        break;
    case value_type::floating:
        // 100 is only the starting room; longer output gets more room and is formatted again.
        text += hv::snprintf(100, float_format, v.floating_value);
        break;
    case value_type::string:
        text += '"';
        append_escaped(text, v.string_value);
        text += '"';
        break;
    case value_type::array:
        text += '[';
        for (size_t i = 0; i < v.elements.size(); ++i) {
            if (i > 0)
                text += pretty ? ", " : ",";
            write(text, v.elements[i], pretty, indent, float_format);
        }
        text += ']';
        break;
    case value_type::object:
        if (pretty) {
            // A nested object starts on a new line at its own depth, while a document at depth 0
            // starts at once. For {"a":1} at depth 0 the text is "{", a newline, four spaces, "a":
            // 1, a newline and "}".
            if (indent > 0) {
                text += '\n';
                text.append(size_t(4 * indent), ' ');
            }
            text += "{\n";
            for (size_t i = 0; i < v.members.size(); ++i) {
                text.append(size_t(4 * (indent + 1)), ' ');
                text += '"';
                text += v.members[i].first;
                text += "\": ";
                write(text, v.members[i].second, true, indent + 1, float_format);
                if (i + 1 < v.members.size())
                    text += ',';
                text += '\n';
            }
        } else {
            text += '{';
            for (size_t i = 0; i < v.members.size(); ++i) {
                if (i > 0)
                    text += ',';
                text += '"';
                text += v.members[i].first;
                text += "\":";
                write(text, v.members[i].second, false, indent + 1, float_format);
            }
        }
        text.append(size_t(4 * indent), ' ');
        text += '}';
        break;
    }
}

} // namespace

std::string value::to_json(bool pretty, int indent, const char* float_format) const
{
    detail::c_numeric_scope numeric_c;
    std::string text;
    write(text, *this, pretty, indent, float_format);
    return text;
}

} // namespace json
} // namespace hv
