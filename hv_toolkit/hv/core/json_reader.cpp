#include "hv/core/json.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace hv {
namespace json {

namespace {

bool is_number_char(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a value's probe is trimmed of before its kind is told.
bool is_probe_blank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Containers nest at most this deep; a deeper one reads as null, so that a
// crafted text cannot exhaust the stack.
constexpr int deepest_nesting = 512;

// Where every bracket of a text closes, found in one pass over the text:
// looking each one up instead of scanning for it keeps reading linear, where
// unclosed brackets nested hundreds deep would each scan to the end again.
class bracket_table {
public:
    explicit bracket_table(view<char> text)
    {
        std::vector<size_t> open_square;
        std::vector<size_t> open_curly;
        for (size_t i = 0; i < text.size; ++i) {
            char const c = text.data[i];
            if (c == '[' || c == '{') {
                (c == '[' ? open_square : open_curly).push_back(openings.size());
                openings.push_back(i);
                closings.push_back(text.size);
            } else if (c == ']' || c == '}') {
                std::vector<size_t>& open = c == ']' ? open_square : open_curly;
                if (!open.empty()) {
                    closings[open.back()] = i;
                    open.pop_back();
                }
            }
        }
    }

    // The bracket that closes the one at `opening`, brackets of its kind
    // counted and quoted text not skipped; the text's length when none does.
    size_t closing(size_t opening) const
    {
        auto const at = std::lower_bound(openings.begin(), openings.end(), opening);
        return closings[size_t(at - openings.begin())];
    }

private:
    std::vector<size_t> openings;
    std::vector<size_t> closings;
};

// One reading of a text: its bracket table, made when a container is first
// met, and the depth of the containers being read.
struct reader {
    explicit reader(view<char> t)
        : text(t)
    {
    }

    // The closing bracket of the container whose value starts at position:
    // the value's probe may begin with blanks, line ends or carriage returns
    // that come before its opening bracket.
    size_t closing(size_t position)
    {
        while (position < text.size && is_probe_blank(text.data[position]))
            ++position;
        if (!brackets)
            brackets.emplace(text);
        return brackets->closing(position);
    }

    view<char> const text;
    std::optional<bracket_table> brackets;
    int depth = 0;
};

struct nesting_level {
    explicit nesting_level(reader& r)
        : in(r)
    {
        ++in.depth;
    }
    ~nesting_level() { --in.depth; }
    reader& in;
};

// Index of the first double quote after `start` that no backslash escapes, or
// the text's length when there is none.
size_t find_closing_quote(view<char> text, size_t start)
{
    size_t i = start;
    while (i < text.size) {
        if (text.data[i] == '\\')
            i += 2;
        else if (text.data[i] == '"')
            return i;
        else
            ++i;
    }
    return text.size;
}

// Drops blanks, line ends and tabs outside text quoted by '"' or '\''; a
// backslash keeps the character after it, wherever it stands.
void remove_white_space(std::string& text)
{
    size_t out = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '\\') {
            text[out++] = c;
            if (i + 1 < text.size())
                text[out++] = text[++i];
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        text[out++] = c;
    }
    text.resize(out);
}

} // namespace

value_type get_type(std::string probe)
{
    size_t begin = 0;
    size_t end = probe.size();
    while (begin < end && is_probe_blank(probe[begin]))
        ++begin;
    while (end > begin && is_probe_blank(probe[end - 1]))
        --end;
    probe = probe.substr(begin, end - begin);
    if (probe.empty())
        return value_type::null;
    char const first = probe[0];
    if (first == '"')
        return value_type::string;
    if (first == '-' || is_digit(first))
        return value_type::integer;
    if (first == '[')
        return value_type::array;
    if (first == '{')
        return value_type::object;
    if (probe.size() < 4)
        return value_type::null;
    if (probe.compare(0, 4, "true") == 0 || probe.compare(0, 5, "false") == 0)
        return value_type::boolean;
    return value_type::null;
}

value interpret_number(view<char> text, size_t& position)
{
    size_t const start = position;
    size_t end = start;
    bool has_point = false;
    while (end < text.size && is_number_char(text.data[end])) {
        has_point |= text.data[end] == '.';
        ++end;
    }
    position = end;
    // The number is converted from a terminated copy; a floating value's
    // exponent counts in its value although the position stays at the end of
    // the run.
    std::string number(text.data + start, end - start);
    if (!has_point)
        return value(static_cast<long long>(std::strtoll(number.c_str(), nullptr, 10)));
    size_t exponent = end;
    if (exponent < text.size && (text.data[exponent] == 'e' || text.data[exponent] == 'E')) {
        size_t digits = exponent + 1;
        if (digits < text.size && (text.data[digits] == '+' || text.data[digits] == '-'))
            ++digits;
        size_t digits_end = digits;
        while (digits_end < text.size && is_digit(text.data[digits_end]))
            ++digits_end;
        if (digits_end > digits)
            number.append(text.data + exponent, digits_end - exponent);
    }
    return value(std::strtod(number.c_str(), nullptr));
}

value interpret_boolean(view<char> text, size_t& position)
{
    static char const rest[] = "rue";
    bool is_true = text.at_or_zero(position) == 't';
    for (size_t i = 1; is_true && i <= 3 && position + i < text.size; ++i)
        is_true = text.data[position + i] == rest[i - 1];
    position += is_true ? 4 : 5;
    return value(is_true);
}

value interpret_string(view<char> text, size_t& position)
{
    size_t const begin = position + 1;
    if (begin >= text.size) {
        position = text.size;
        return value(std::string());
    }
    // An unterminated string ends at the end of the text.
    size_t const end = find_closing_quote(text, begin);
    std::string content;
    content.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        char const c = text.data[i];
        if (c == '\\' && i + 1 < end) {
            char const next = text.data[i + 1];
            char replacement = 0;
            for (auto const& entry : escape_characters)
                if (entry.second[1] == next)
                    replacement = entry.first;
            if (replacement) {
                content += replacement;
                ++i;
                continue;
            }
        }
        content += c;
    }
    position = end < text.size ? end + 1 : text.size;
    return value(std::move(content));
}

namespace {

value read_value(reader& in, size_t& position);

value read_array(reader& in, size_t& position, size_t closing)
{
    value result;
    result.clear_as_array();
    while (position + 1 < closing) {
        ++position;
        result.elements.push_back(read_value(in, position));
    }
    position = closing + 1;
    return result;
}

value read_object(reader& in, size_t& position, size_t closing)
{
    view<char> const text = in.text;
    value result;
    result.clear_as_object();
    if (text.at_or_zero(position) == '{' || text.at_or_zero(closing) == '}') {
        size_t c = position;
        while (c + 1 < closing) {
            size_t key_start;
            if (text.at_or_zero(c + 1) == '"')
                key_start = c + 2;
            else if (text.at_or_zero(c) == '"')
                key_start = c + 1;
            else
                break;
            if (key_start >= text.size)
                break;
            size_t const key_end = find_closing_quote(text, key_start);
            if (key_end >= text.size || text.at_or_zero(key_end + 1) != ':')
                break;
            std::string key(text.data + key_start, key_end - key_start);
            size_t value_position = key_end + 2;
            value v = read_value(in, value_position);
            result.members.emplace_back(std::move(key), std::move(v));
            c = value_position;
        }
    }
    position = closing + 1;
    return result;
}

value read_value(reader& in, size_t& position)
{
    view<char> const text = in.text;
    // Past the end there is nothing to read: null, like any unreadable text.
    std::string probe;
    if (position < text.size)
        probe.assign(text.data + position, std::min<size_t>(5, text.size - position));
    switch (get_type(std::move(probe))) {
    case value_type::integer:
        return interpret_number(text, position);
    case value_type::boolean:
        return interpret_boolean(text, position);
    case value_type::string:
        return interpret_string(text, position);
    case value_type::array: {
        size_t const closing = in.closing(position);
        if (in.depth >= deepest_nesting) {
            position = closing + 1;
            return value();
        }
        nesting_level level(in);
        return read_array(in, position, closing);
    }
    case value_type::object: {
        size_t const closing = in.closing(position);
        if (in.depth >= deepest_nesting) {
            position = closing + 1;
            return value();
        }
        nesting_level level(in);
        ++position;
        return read_object(in, position, closing);
    }
    default:
        position += 4;
        return value();
    }
}

} // namespace

value interpret_array(view<char> text, size_t& position, size_t closing)
{
    reader in(text);
    return read_array(in, position, closing);
}

value interpret_array(view<char> text, size_t& position)
{
    return interpret_array(text, position, text.size > 0 ? text.size - 1 : 0);
}

value interpret_object(view<char> text, size_t& position, size_t closing)
{
    reader in(text);
    return read_object(in, position, closing);
}

value interpret_object(view<char> text, size_t& position)
{
    return interpret_object(text, position, text.size > 0 ? text.size - 1 : 0);
}

value interpret_value(view<char> text, size_t& position)
{
    reader in(text);
    return read_value(in, position);
}

value interpret(hv::string text)
{
    remove_white_space(text);
    detail::c_numeric_scope numeric_c;
    size_t position = 0;
    return interpret_value(view<char>(text.data(), text.size()), position);
}

} // namespace json
} // namespace hv
