#pragma once
// Property tags and property lists: process-wide tag objects that each carry
// one value, and lists of pointers to them that configure a layout cell in one
// argument, e.g. make_property_vector(qt::property::row_span = 2, qt::property::hide).
// A tag is one object for the whole process: a list must be consumed before
// the same tag is given another value. GUI thread only.
#include "hv/core/assert.h"

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

namespace hv {

class property {
public:
    property();

    // Appends this tag to `list`: `a, (b, list)` yields list, b, a.
    std::vector<property*> operator,(std::vector<property*> list);

    // Two tags are the same tag when their ids are equal.
    int id;
};

bool operator==(property* p, property const& tag);

template <typename T, int N> class property_type;

// A flag tag without value.
template <> class property_type<void, 1> : public property {
};

template <> class property_type<int, 1> : public property {
public:
    property_type& operator=(int v)
    {
        value = v;
        return *this;
    }
    int value = 0;
};

// N ints, held in a vector.
template <int N> class property_type<int, N> : public property {
public:
    property_type()
        : value(N, 0)
    {
    }
    property_type& operator=(std::initializer_list<int> v)
    {
        HV_ASSERT(v.size() == N);
        value.assign(v);
        return *this;
    }
    std::vector<int> value;
};

template <> class property_type<QString, 1> : public property {
public:
    property_type& operator=(QString const& v)
    {
        value = v;
        return *this;
    }
    QString value;
};

template <typename T, int N> std::vector<property*> _convert_to_property_vector(property_type<T, N>& tag)
{
    return { &tag };
}

inline std::vector<property*> _convert_to_property_vector(std::vector<property*> list)
{
    return list;
}

inline std::vector<property*> make_property_vector()
{
    return {};
}

// One list of the arguments in order, each a tag or a list.
template <typename First, typename... Rest>
std::vector<property*> make_property_vector(First&& first, Rest&&... rest)
{
    std::vector<property*> list = _convert_to_property_vector(std::forward<First>(first));
    for (property* p : make_property_vector(std::forward<Rest>(rest)...))
        list.push_back(p);
    return list;
}

namespace qt::property {

// Margins and paddings as top, right, bottom, left; `size` and `offset` as
// width/x then height/y.
extern property_type<int, 4> margin;
extern property_type<int, 1> margin_top;
extern property_type<int, 1> margin_bottom;
extern property_type<int, 1> margin_left;
extern property_type<int, 1> margin_right;
extern property_type<int, 4> padding;
extern property_type<int, 1> padding_top;
extern property_type<int, 1> padding_bottom;
extern property_type<int, 1> padding_left;
extern property_type<int, 1> padding_right;
extern property_type<int, 1> width;
extern property_type<int, 1> height;
extern property_type<int, 2> size;
extern property_type<QString, 1> style_sheet;
extern property_type<QString, 1> background_style_sheet;
extern property_type<void, 1> background_disable;
extern property_type<int, 1> row_height;
extern property_type<int, 1> row_span;
extern property_type<int, 1> column_span;
extern property_type<int, 1> column_width;
extern property_type<void, 1> hide;
extern property_type<void, 1> disable;
extern property_type<int, 1> cell_column_width;
extern property_type<void, 1> newline;
extern property_type<int, 1> offset_x;
extern property_type<int, 1> offset_y;
extern property_type<int, 2> offset;
extern property_type<void, 1> widget_size;
extern property_type<void, 1> widget_size_as_cell_column_width;

} // namespace qt::property

} // namespace hv
