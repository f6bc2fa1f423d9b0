/*
 * Manages json::value, a tagged union whose kind names the member of its storage that is alive.
 * Constructors and assignments begin from the null kind and fill the storage through take_from;
 * destroy ends the live member and returns to null. c_numeric_scope switches the calling thread to
 * the C locale for its lifetime and restores the previous locale afterwards.
 */
#include "hv/core/json.h"

#include "hv/core/assert.h"

#include <new>
#include <utility>

namespace hv {
namespace json {

namespace {

locale_t c_locale()
{
    // Made once and kept for the process: uselocale needs it alive for as
    // long as any thread runs under it.
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // newlocale returns 0 on failure; the static keeps that 0, so every later call throws here.
    HV_ASSERT(locale != locale_t(0));
    return locale;
}

} // namespace

detail::c_numeric_scope::c_numeric_scope()
    : previous(uselocale(c_locale()))
{
}

detail::c_numeric_scope::~c_numeric_scope() { uselocale(previous); }

// Only called on a null value. From an rvalue the storage is moved and the
// source keeps its kind with empty storage.
template <typename Source>
void value::take_from(Source&& other)
{
    switch (other.kind) {
    case value_type::string:
        // Placement new: the union member holds no object until it is constructed here.
        new (&string_value) std::string(std::forward<Source>(other).string_value);
        break;
    case value_type::array:
        new (&elements) std::vector<value>(std::forward<Source>(other).elements);
        break;
    case value_type::object:
        new (&members) std::vector<member>(std::forward<Source>(other).members);
        break;
    case value_type::floating:
        floating_value = other.floating_value;
        break;
    case value_type::boolean:
        boolean_value = other.boolean_value;
        break;
    default:
        integer_value = other.integer_value;
        break;
    }
    // Set last, so kind never names storage that has not yet been built.
    kind = other.kind;
}

value::value(value const& other)
    : integer_value(0)
    , kind(value_type::null)
{
    take_from(other);
}

value::value(value&& other) noexcept
    : integer_value(0)
    , kind(value_type::null)
{
    take_from(std::move(other));
}

value& value::operator=(value const& other)
{
    if (this != &other) {
        // Copying before destroy leaves this value intact if the copy throws, and keeps a source
        // that lives inside this value from being freed before it is read.
        value copy(other);
        destroy();
        take_from(std::move(copy));
    }
    return *this;
}

value& value::operator=(value&& other) noexcept
{
    if (this != &other) {
        destroy();
        take_from(std::move(other));
    }
    return *this;
}

value::~value() { destroy(); }

void value::destroy() noexcept
{
    switch (kind) {
    case value_type::string:
        string_value.~basic_string();
        break;
    case value_type::array:
        elements.~vector();
        break;
    case value_type::object:
        members.~vector();
        break;
    default:
        break;
    }
    // Leaves a null value with zeroed storage, the state take_from requires.
    kind = value_type::null;
    integer_value = 0;
}

void value::clear_as_array()
{
    destroy();
    new (&elements) std::vector<value>();
    kind = value_type::array;
}

void value::clear_as_object()
{
    destroy();
    new (&members) std::vector<member>();
    kind = value_type::object;
}

// The caller must have made this value an array (insert: an object) first, through clear_as_array
// or clear_as_object.
void value::push_back(value const& element) { elements.push_back(element); }

void value::insert(const char* key, std::string text) { members.emplace_back(key, value(std::move(text))); }

void value::insert(const char* key, value const& v) { members.emplace_back(key, v); }

} // namespace json
} // namespace hv
