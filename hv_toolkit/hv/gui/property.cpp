#include "hv/gui/property.h"

namespace hv {

namespace {

// A function-local counter, so that it is ready whichever translation unit
// constructs the first tag.
int next_property_id()
{
    static int counter = 0;
    return counter++;
}

} // namespace

property::property()
    : id(next_property_id())
{
}

std::vector<property*> property::operator,(std::vector<property*> list)
{
    list.push_back(this);
    return list;
}

bool operator==(property* p, property const& tag)
{
    return p->id == tag.id;
}

// Every standard tag is defined in this one translation unit, so their ids
// follow this order whatever the link order of the program.
namespace qt::property {

property_type<int, 4> margin;
property_type<int, 1> margin_top;
property_type<int, 1> margin_bottom;
property_type<int, 1> margin_left;
property_type<int, 1> margin_right;
property_type<int, 4> padding;
property_type<int, 1> padding_top;
property_type<int, 1> padding_bottom;
property_type<int, 1> padding_left;
property_type<int, 1> padding_right;
property_type<int, 1> width;
property_type<int, 1> height;
property_type<int, 2> size;
property_type<QString, 1> style_sheet;
property_type<QString, 1> background_style_sheet;
property_type<void, 1> background_disable;
property_type<int, 1> row_height;
property_type<int, 1> row_span;
property_type<int, 1> column_span;
property_type<int, 1> column_width;
property_type<void, 1> hide;
property_type<void, 1> disable;
property_type<int, 1> cell_column_width;
property_type<void, 1> newline;
property_type<int, 1> offset_x;
property_type<int, 1> offset_y;
property_type<int, 2> offset;
property_type<void, 1> widget_size;
property_type<void, 1> widget_size_as_cell_column_width;

} // namespace qt::property

} // namespace hv
