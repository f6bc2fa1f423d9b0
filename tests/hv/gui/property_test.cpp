#include "hv/gui/property.h"

#include <gtest/gtest.h>

namespace {

namespace tag = hv::qt::property;

TEST(property, standard_tags_have_stable_ids_in_declaration_order)
{
    // All tags live in one translation unit, so the ids do not depend on the
    // link order: the first tag is 0 and the others follow one by one.
    std::vector<hv::property const*> const tags { &tag::margin, &tag::margin_top, &tag::margin_bottom,
        &tag::margin_left, &tag::margin_right, &tag::padding, &tag::padding_top, &tag::padding_bottom,
        &tag::padding_left, &tag::padding_right, &tag::width, &tag::height, &tag::size, &tag::style_sheet,
        &tag::background_style_sheet, &tag::background_disable, &tag::row_height, &tag::row_span,
        &tag::column_span, &tag::column_width, &tag::hide, &tag::disable, &tag::cell_column_width,
        &tag::newline, &tag::offset_x, &tag::offset_y, &tag::offset, &tag::widget_size,
        &tag::widget_size_as_cell_column_width };
    for (size_t i = 0; i < tags.size(); ++i)
        EXPECT_EQ(tags[i]->id, int(i));

    hv::property const fresh;
    EXPECT_GE(fresh.id, int(tags.size()));
    hv::property const copy = tag::row_span;
    hv::property* const p = &tag::row_span;
    EXPECT_TRUE(p == copy);
    EXPECT_FALSE(p == tag::column_span);
}

TEST(property, start_values)
{
    EXPECT_EQ(tag::padding.value, std::vector<int>(4, 0));
    EXPECT_EQ(tag::size.value, std::vector<int>(2, 0));
    EXPECT_TRUE(tag::background_style_sheet.value.isNull());
}

TEST(property, lists_keep_argument_order_and_share_tag_values)
{
    auto const list = hv::make_property_vector(tag::margin_top = 3,
        hv::make_property_vector(tag::hide, tag::style_sheet = QString("color:red;")), tag::offset = { 1, 2 });
    std::vector<hv::property*> const expected { &tag::margin_top, &tag::hide, &tag::style_sheet, &tag::offset };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(tag::margin_top.value, 3);
    EXPECT_EQ(tag::offset.value, (std::vector<int> { 1, 2 }));

    // The value lives in the tag: a second use before the first list is
    // consumed changes what both lists carry.
    auto const first = hv::make_property_vector(tag::row_span = 2);
    auto const second = hv::make_property_vector(tag::row_span = 5);
    using int_tag = hv::property_type<int, 1>;
    EXPECT_EQ(static_cast<int_tag*>(first[0])->value, 5);
    EXPECT_EQ(first, second);

    EXPECT_TRUE(hv::make_property_vector().empty());
}

TEST(property, comma_prepends_in_reverse)
{
    std::vector<hv::property*> const tail { &tag::newline };
    auto const list = (tag::hide, (tag::disable, tail));
    std::vector<hv::property*> const expected { &tag::newline, &tag::disable, &tag::hide };
    EXPECT_EQ(list, expected);
}

} // namespace
