#pragma once
// The toolkit's JSON document: a value of seven kinds, a lenient reader that
// never fails (what it cannot read becomes null or an empty container) and a
// writer with pretty and compact forms. Objects keep their members in
// insertion order and allow repeated keys.
#include "hv/core/array.h"
#include "hv/core/string.h"

#include <array>
#include <cstdint>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace hv {
namespace json {

// The codes are part of the interface: get_type returns them and code that
// walks a document tests them.
enum class value_type : uint8_t {
    null = 0,
    integer = 1,
    floating = 2,
    object = 3,
    boolean = 4,
    string = 5,
    array = 6,
};

class value {
public:
    using member = std::pair<std::string, value>;

    value()
        : integer_value(0)
        , kind(value_type::null)
    {
    }
    value(int v)
        : integer_value(v)
        , kind(value_type::integer)
    {
    }
    value(long v)
        : integer_value(v)
        , kind(value_type::integer)
    {
    }
    value(long long v)
        : integer_value(v)
        , kind(value_type::integer)
    {
    }
    value(unsigned int v)
        : integer_value(int64_t(v))
        , kind(value_type::integer)
    {
    }
    value(float v)
        : floating_value(v)
        , kind(value_type::floating)
    {
    }
    value(double v)
        : floating_value(v)
        , kind(value_type::floating)
    {
    }
    value(bool v)
        : boolean_value(v)
        , kind(value_type::boolean)
    {
    }
    value(std::string v)
        : string_value(std::move(v))
        , kind(value_type::string)
    {
    }
    value(const char* v)
        : value(std::string(v))
    {
    }

    value(value const& other);
    value(value&& other) noexcept;
    value& operator=(value const& other);
    value& operator=(value&& other) noexcept;
    ~value();

    // Destroy the content and hold zero elements or members.
    void clear_as_array();
    void clear_as_object();

    // Builders append; none checks the kind: push_back and push_back_values
    // belong to arrays, insert to objects.
    void push_back(value const& element);
    template <typename... Floats> void push_back_values(Floats... values)
    {
        static_assert(sizeof...(Floats) > 0, "at least one value");
        (elements.push_back(value(float(values))), ...);
    }
    void insert(const char* key, std::string text);
    void insert(const char* key, const char* text) { insert(key, std::string(text)); }
    void insert(const char* key, value const& v);

    // The text of the value. `indent` is the nesting depth (0 for a document);
    // `float_format` is a printf format for one double and is used for every
    // floating value inside as well. The decimal separator is always '.'.
    std::string to_json(bool pretty, int indent, const char* float_format) const;

    union {
        int64_t integer_value;
        double floating_value;
        bool boolean_value;
        std::string string_value;
        std::vector<value> elements;
        std::vector<member> members;
    };
    value_type kind;

private:
    void destroy() noexcept;
    template <typename Source> void take_from(Source&& other);
};

namespace detail {

// The reader and the writer run C-library number parsing and formatting with
// '.' as the decimal separator, for the calling thread only: other threads
// keep their locale, and the thread's previous locale returns on every exit.
class c_numeric_scope {
public:
    c_numeric_scope();
    ~c_numeric_scope();
    c_numeric_scope(c_numeric_scope const&) = delete;
    c_numeric_scope& operator=(c_numeric_scope const&) = delete;

private:
    locale_t previous;
};

inline void append_pairs(value&) { }
template <typename K, typename V, typename... Rest>
void append_pairs(value& result, K const& key, V const& v, Rest const&... rest)
{
    result.members.emplace_back(std::string(key), value(v));
    append_pairs(result, rest...);
}
} // namespace detail

// An object of the (key, value) pairs in argument order.
template <typename... Pairs> value make_object(Pairs const&... pairs)
{
    static_assert(sizeof...(Pairs) % 2 == 0, "keys and values come in pairs");
    value result;
    result.clear_as_object();
    detail::append_pairs(result, pairs...);
    return result;
}

// The characters the writer escapes and the reader turns back, each with its
// two-character escape text.
extern std::array<std::pair<char, std::string>, 8> const escape_characters;

// Appends the decimal text of v.
void append_decimal(std::string& text, int64_t v);

// The reader. Every function takes the text as a view and a position that it
// advances past what it read; no function reads outside the view.
value interpret(hv::string text);
value interpret_value(view<char> text, size_t& position);
value_type get_type(std::string probe);
value interpret_string(view<char> text, size_t& position);
value interpret_number(view<char> text, size_t& position);
value interpret_boolean(view<char> text, size_t& position);
value interpret_array(view<char> text, size_t& position, size_t closing);
value interpret_array(view<char> text, size_t& position);
value interpret_object(view<char> text, size_t& position, size_t closing);
value interpret_object(view<char> text, size_t& position);

} // namespace json
} // namespace hv
