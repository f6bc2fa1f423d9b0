/*
 * Tests hv::qt::layout, a grid layout in which add() puts each widget into a cell. The cell's
 * position follows per_line and the direction, and a property vector sets spans, sizes, margins,
 * paddings, styles and states. The static map layout::widgets_in_cells links each placed widget to
 * its cell; cell_of and position_of read it, and the tests check it forgets cells that die or are
 * replaced. Geometry is checked after activate() or setGeometry(), including how often repeated
 * passes at one size lay out again, resizing through a cell, and that no background widget is
 * leaked.
 */
#include "hv/gui/layout.h"

#include <QApplication>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace tag = hv::qt::property;
using hv::make_property_vector;
using hv::qt::layout;

hv::qt::cell* cell_of(QWidget* w)
{
    // Gives nullptr for a widget the map does not hold.
    auto const it = layout::widgets_in_cells.find(w);
    return it == layout::widgets_in_cells.end() ? nullptr : it->second;
}

std::pair<int, int> position_of(QWidget* w)
{
    // Gives (column, row) and dereferences without a check, so use it only for placed widgets.
    return { cell_of(w)->column, cell_of(w)->row };
}

TEST(layout, automatic_placement)
{
    struct case_ {
        int per_line;
        bool vertical;
        int count;
        std::vector<std::pair<int, int>> positions; // (column, row)
    };
    // A per_line of 0 never wraps. In vertical mode per_line counts rows, so the cursor fills a
    // column downwards before moving right.
    case_ const cases[] = {
        { 1, false, 3, { { 0, 0 }, { 0, 1 }, { 0, 2 } } },
        { 3, false, 7, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 } } },
        { 0, false, 4, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } } },
        { 2, true, 5, { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 } } },
    };
    for (auto const& c : cases) {
        QWidget parent;
        auto* const l = new layout(&parent, c.per_line, c.vertical);
        for (int i = 0; i < c.count; ++i) {
            auto* const w = l->add(new QWidget, make_property_vector());
            EXPECT_EQ(position_of(w), c.positions[i]) << c.per_line << (c.vertical ? " vertical " : " ") << i;
            // add reparents each widget to the widget the layout was built on.
            EXPECT_EQ(w->parentWidget(), &parent);
        }
    }
}

TEST(layout, newline_and_spans_move_the_cursor)
{
    QWidget parent;
    auto* const unwrapped = new layout(&parent, 0, false);
    unwrapped->add(new QWidget, make_property_vector());
    unwrapped->add(new QWidget, make_property_vector(tag::newline));
    // After the widget marked with newline, the next one starts at column 0 of row 1.
    EXPECT_EQ(position_of(unwrapped->add(new QWidget, make_property_vector())), std::make_pair(0, 1));

    QWidget other;
    auto* const grid = new layout(&other, 3, false);
    // A span of 2 leaves (1,0) as an occupied placeholder, so the next widget goes to column 2.
    auto* const wide = grid->add(new QWidget, make_property_vector(tag::column_span = 2));
    auto* const next = grid->add(new QWidget, make_property_vector());
    EXPECT_EQ(position_of(wide), std::make_pair(0, 0));
    EXPECT_EQ(position_of(next), std::make_pair(2, 0));
    EXPECT_TRUE(grid->cells.at({ 1, 0 }).occupied);
    // Cells with a widget and span placeholders count; fillers do not.
    EXPECT_EQ(grid->count(), 3);
    EXPECT_EQ(grid->itemAt(0)->widget(), wide);
    // itemAt follows the cells, where a placeholder has no widget and indices out of range give
    // nullptr. takeAt hands nothing out.
    EXPECT_EQ(grid->itemAt(1)->widget(), nullptr);
    EXPECT_EQ(grid->itemAt(2)->widget(), next);
    EXPECT_EQ(grid->itemAt(3), nullptr);
    EXPECT_EQ(grid->itemAt(-1), nullptr);
    EXPECT_EQ(grid->takeAt(0), nullptr);
}

using properties = std::function<std::vector<hv::property*>()>;

struct placed {
    // A function, so each layout gets its own property vector built at the moment its widget is
    // added.
    properties props;
    QRect expected;
};

TEST(layout, geometry_of_cells)
{
    struct case_ {
        const char* name;
        int per_line;
        QSize parent;
        std::vector<placed> widgets;
    };
    auto const none = [] { return make_property_vector(); };
    // Some numbers traced: a fixed 100 of 300 leaves 200, which is 100 for each automatic column.
    // A 50-wide widget centred in 200 sits at (200-50)/2 = 75, or at 200-10-50 = 140 with a right
    // margin of 10. Margin 5 plus padding 2 on each side gives 100-14 = 86 by 40-14 = 26. The
    // margin order is top, right, bottom, left, so {1,2,3,4} with padding_left 5 gives x = 4+5 =
    // 9, width 100-9-2 = 89 and height 40-1-3 = 36. Finally, 100/3 truncates to 33 per column.
    case_ const cases[] = {
        { "automatic columns share the free width", 3, { 300, 100 },
            { { [] { return make_property_vector(tag::column_width = 100); }, { 0, 0, 100, 100 } },
                { none, { 100, 0, 100, 100 } }, { none, { 200, 0, 100, 100 } } } },
        { "span over two columns", 3, { 300, 100 },
            { { [] { return make_property_vector(tag::column_span = 2); }, { 0, 0, 200, 100 } },
                { none, { 200, 0, 100, 100 } } } },
        { "span over two rows", 1, { 50, 300 },
            { { [] { return make_property_vector(tag::row_span = 2); }, { 0, 0, 50, 200 } },
                { none, { 0, 200, 50, 100 } } } },
        { "fixed width centred", 1, { 200, 40 },
            { { [] { return make_property_vector(tag::width = 50); }, { 75, 0, 50, 40 } } } },
        { "fixed width at the right margin", 1, { 200, 40 },
            { { [] { return make_property_vector(tag::width = 50, tag::margin_right = 10); }, { 140, 0, 50, 40 } } } },
        { "fixed width at the left margin", 1, { 200, 40 },
            { { [] { return make_property_vector(tag::width = 50, tag::margin_left = 10); }, { 10, 0, 50, 40 } } } },
        { "fixed width between two margins", 1, { 200, 40 },
            { { [] { return make_property_vector(tag::width = 50, tag::margin = { 1, 1, 1, 1 }); },
                { 0, 1, 50, 38 } } } },
        { "fixed size centred", 1, { 100, 40 },
            { { [] { return make_property_vector(tag::size = { 40, 20 }); }, { 30, 10, 40, 20 } } } },
        { "margins and paddings", 1, { 100, 40 },
            { { [] { return make_property_vector(tag::margin = { 5, 5, 5, 5 }, tag::padding = { 2, 2, 2, 2 }); },
                { 7, 7, 86, 26 } } } },
        { "uneven margins", 1, { 100, 40 },
            { { [] { return make_property_vector(tag::margin = { 1, 2, 3, 4 }, tag::padding_left = 5); },
                { 9, 1, 89, 36 } } } },
        { "offset", 1, { 100, 40 },
            { { [] { return make_property_vector(tag::offset = { 3, 4 }); }, { 3, 4, 100, 40 } } } },
        { "cell column width", 2, { 300, 50 },
            { { [] { return make_property_vector(tag::cell_column_width = 120); }, { 0, 0, 120, 50 } },
                { none, { 120, 0, 150, 50 } } } },
        { "fixed row height", 1, { 100, 100 },
            { { [] { return make_property_vector(tag::row_height = 30); }, { 0, 0, 100, 30 } },
                { none, { 0, 30, 100, 70 } } } },
        { "automatic share truncated", 3, { 100, 10 },
            { { none, { 0, 0, 33, 10 } }, { none, { 33, 0, 33, 10 } }, { none, { 66, 0, 33, 10 } } } },
    };
    for (auto const& c : cases) {
        QWidget parent;
        // A fixed size, so activate lays out at exactly the case's size.
        parent.setFixedSize(c.parent);
        auto* const l = new layout(&parent, c.per_line, false);
        std::vector<QWidget*> widgets;
        for (auto const& w : c.widgets)
            widgets.push_back(l->add(new QWidget, w.props()));
        l->activate();
        for (size_t i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->geometry(), c.widgets[i].expected) << c.name << ", widget " << i;
    }
}

TEST(layout, background_covers_the_padded_area_without_offset)
{
    QWidget parent;
    parent.setFixedSize(100, 40);
    auto* const l = new layout(&parent, 1, false);
    auto* const w = l->add(new QWidget,
        make_property_vector(tag::margin = { 5, 5, 5, 5 }, tag::padding = { 2, 2, 2, 2 }, tag::offset = { 1, 1 },
            tag::background_style_sheet = QString("background-color:red;"), tag::background_disable));
    l->activate();
    QWidget* const background = cell_of(w)->background();
    // The widget sits at margin plus padding plus offset, 5+2+1 = 8. Its background covers margin
    // to margin, 90 by 30 at (5,5), without the offset.
    EXPECT_EQ(w->geometry(), QRect(8, 8, 86, 26));
    EXPECT_EQ(background->geometry(), QRect(5, 5, 90, 30));
    EXPECT_EQ(background->parentWidget(), &parent);
    // The given background rule comes first, followed by rules clearing the background colour and
    // image.
    EXPECT_EQ(background->styleSheet(), "background-color:red;background-color:none;background-image:none;");
}

TEST(layout, filler_does_not_advance_x)
{
    QWidget parent;
    parent.setFixedSize(200, 100);
    auto* const l = new layout(&parent, 2, false);
    auto* const first = l->add(new QWidget, make_property_vector());
    auto* const second = new QWidget;
    // add_ places at (1,1) directly, skipping automatic placement.
    l->add_(hv::qt::cell(second), 1, 1, false);
    // Placement at a position grows the grid after its own recalculation:
    // the fillers come with the next one.
    EXPECT_EQ(l->cells.count({ 0, 1 }), 0u);
    l->recalc_spannings();
    EXPECT_FALSE(l->cells.at({ 0, 1 }).occupied);
    EXPECT_EQ(l->cells.at({ 0, 1 }).widget(), nullptr);
    l->activate();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 50));
    // The second widget is in column 1, yet the filler at (0,1) does not advance x, so it starts
    // at 0 with the full column width.
    EXPECT_EQ(second->geometry(), QRect(0, 50, 100, 50));
}

TEST(layout, cell_settings_reach_the_widget)
{
    QWidget parent;
    parent.setFixedSize(100, 100);
    auto* const l = new layout(&parent, 1, false);
    auto* const sized = new QWidget;
    sized->resize(30, 12);
    // The widget's current 30x12 size becomes the cell's width and height and its column width.
    l->add(sized, make_property_vector(tag::widget_size_as_cell_column_width));
    EXPECT_EQ(cell_of(sized)->width, 30.f);
    EXPECT_EQ(cell_of(sized)->height, 12.f);
    EXPECT_EQ(cell_of(sized)->cell_column_width, 30);

    auto* const styled = new QWidget;
    styled->setStyleSheet("margin:1px;color:red;");
    l->add(styled,
        make_property_vector(tag::style_sheet = QString("color:blue;border:none"), tag::hide, tag::disable));
    // The given rules are merged into the widget's sheet, sorted by name with "color" replaced,
    // and each ends with a semicolon.
    EXPECT_EQ(styled->styleSheet(), "border:none;color:blue;margin:1px;");
    EXPECT_TRUE(styled->isHidden());
    EXPECT_FALSE(styled->isEnabled());

    parent.show();
    l->activate();
    // Showing the parent and laying out keep the hidden widget hidden and show the others.
    EXPECT_TRUE(styled->isHidden());
    EXPECT_TRUE(sized->isVisible());
}

TEST(layout, size_hints_sum_the_fixed_sizes)
{
    QWidget parent;
    auto* const l = new layout(&parent, 3, false);
    l->add(new QWidget, make_property_vector(tag::column_width = 40, tag::row_height = 10));
    l->add(new QWidget, make_property_vector());
    l->add(new QWidget, make_property_vector(tag::column_width = 15));
    // The minimum sums the fixed column widths, 40+15 = 55, at the tallest fixed row height of 10.
    // The size hint is 20 wider, at 75.
    EXPECT_EQ(l->minimumSize(), QSize(55, 10));
    EXPECT_EQ(l->sizeHint(), QSize(75, 10));
}

TEST(layout, repeated_passes_at_one_size_stop_after_five)
{
    QWidget parent;
    parent.setFixedSize(100, 40);
    auto* const l = new layout(&parent, 1, false);
    auto* const w = l->add(new QWidget, make_property_vector());
    // Each setGeometry at an unchanged size places the widget again for five passes. The sixth
    // leaves the widget where it was moved, and a new size starts placing again.
    for (int pass = 1; pass <= 6; ++pass) {
        w->move(50, 50);
        l->setGeometry(QRect());
        EXPECT_EQ(w->pos(), pass <= 5 ? QPoint(0, 0) : QPoint(50, 50)) << pass;
    }
    parent.setFixedSize(100, 41);
    l->setGeometry(QRect());
    EXPECT_EQ(w->pos(), QPoint(0, 0));
}

// Once the passes at one size have stopped, an add still places its widget.
TEST(layout, widget_added_after_the_passes_settled_is_placed)
{
    QWidget window;
    window.resize(300, 100);
    auto* const l = new layout(&window, 3, false);
    l->add(new QWidget, make_property_vector());
    window.show();
    for (int pass = 0; pass < 6; ++pass)
        l->setGeometry(QRect());
    auto* const added = l->add(new QWidget, make_property_vector());
    l->activate();
    // Even after the passes have stopped, activate places the new widget. The two used columns
    // share the 300 width as 150 each.
    EXPECT_EQ(added->geometry(), QRect(150, 0, 150, 100));
}

TEST(layout, qt_add_widget_is_refused)
{
    QWidget parent;
    auto* const l = new layout(&parent, 1, false);
    QWidget* const child = new QWidget(&parent);
    try {
        // Qt's addWidget throws hv::exception, and placement must go through add().
        l->addWidget(child);
        FAIL() << "no exception";
    } catch (hv::exception const& e) {
        EXPECT_EQ(e.message, "This layout works different. Use add() instead.");
    }
}

TEST(layout, resize_through_a_cell_lays_the_window_out_again)
{
    QWidget window;
    window.resize(300, 100);
    auto* const l = new layout(&window, 3, false);
    auto* const a = l->add(new QWidget, make_property_vector());
    auto* const b = l->add(new QWidget, make_property_vector());
    window.show();
    l->activate();
    EXPECT_EQ(b->geometry(), QRect(150, 0, 150, 100));

    // Setting column 0 to 100 keeps the window at 300x100, and the other column takes the
    // remaining 200.
    cell_of(a)->resize_column(100, 0);
    EXPECT_EQ(l->column_widths[0], 100);
    EXPECT_EQ(window.size(), QSize(300, 100));
    EXPECT_EQ(b->geometry(), QRect(100, 0, 200, 100));

    cell_of(b)->resize_row(60, 0);
    EXPECT_EQ(a->geometry(), QRect(0, 0, 100, 60));

    // Either size already in place: nothing changes.
    cell_of(b)->resize_row_column(20, 60, 0);
    EXPECT_EQ(l->column_widths[1], 0);
    cell_of(b)->resize_row_column(20, 50, 0);
    EXPECT_EQ(l->column_widths[1], 20);
    EXPECT_EQ(b->geometry(), QRect(100, 0, 20, 50));
}

// The shared map of widgets to cells must not keep pointers to cells that died
// with their layout or were replaced, or a resize through them would use freed
// memory.
TEST(layout, widget_map_forgets_dead_and_replaced_cells)
{
    QWidget parent;
    auto* const l = new layout(&parent, 3, false);
    auto* const covered = l->add(new QWidget, make_property_vector());
    auto* const kept = l->add(new QWidget, make_property_vector());
    ASSERT_NE(cell_of(covered), nullptr);

    // A span over (0, 0) puts a placeholder where `covered` stood.
    hv::qt::cell wide(new QWidget);
    wide.column_span = 2;
    // wide goes to (2,0) with a span of 2, an empty cell goes to (0,1), and then wider at (0,0)
    // with a span of 3 replaces the cells of covered and kept.
    l->add_(wide, 2, 0, false);
    l->add_(hv::qt::cell(), 0, 1, false);
    hv::qt::cell wider(new QWidget);
    wider.column_span = 3;
    l->add_(wider, 0, 0, false);
    EXPECT_EQ(cell_of(covered), nullptr);
    EXPECT_EQ(cell_of(kept), nullptr);
    EXPECT_EQ(cell_of(wider.content_widget), &l->cells.at({ 0, 0 }));

    // Deleting the layout removes every entry it put into the shared map.
    delete l;
    EXPECT_EQ(cell_of(wider.content_widget), nullptr);
    EXPECT_EQ(cell_of(wide.content_widget), nullptr);
}

// Laying out again after a placed widget was deleted must not touch it.
TEST(layout, deleted_widget_leaves_its_cell)
{
    QWidget parent;
    parent.setFixedSize(100, 100);
    auto* const l = new layout(&parent, 1, false);
    auto* const gone = l->add(new QWidget, make_property_vector());
    auto* const kept = l->add(new QWidget, make_property_vector());
    l->activate();
    // Deleting a placed widget clears its cell's content and its map entry, and count drops to 1.
    delete gone;
    EXPECT_EQ(cell_of(gone), nullptr);
    EXPECT_EQ(l->cells.at({ 0, 0 }).widget(), nullptr);
    EXPECT_EQ(l->count(), 1);
    parent.setFixedSize(100, 60);
    l->setGeometry(QRect());
    // Row 0 still takes its share of the 60 height, so kept lies at y = 30.
    EXPECT_EQ(kept->geometry(), QRect(0, 30, 100, 30));
    // Automatic placement goes on after the last placed cell.
    EXPECT_EQ(position_of(l->add(new QWidget, make_property_vector())), std::make_pair(0, 2));
}

TEST(layout, replaced_and_unplaced_backgrounds_are_not_leaked)
{
    // Every widget the application still holds is counted, so any background left behind raises
    // the total after the block.
    int const before = QApplication::allWidgets().size();
    {
        QWidget parent;
        parent.resize(300, 300);
        auto* const l = new layout(&parent, 3, false);
        // Four widgets spanning 2x2 in a 3-column grid replace one another's cells and
        // backgrounds. A further cell is placed at (5,5), outside anything automatic placement
        // reached.
        for (int i = 0; i < 4; ++i)
            l->add(new QWidget, make_property_vector(tag::column_span = 2, tag::row_span = 2));
        l->add_(hv::qt::cell(new QWidget), 5, 5, false);
        l->activate();
        // Every child of the parent is a placed widget or the background of a
        // cell that the layout holds now.
        int placed = 0;
        for (auto const& [position, c] : l->cells)
            placed += 1 + (c.content_widget ? 1 : 0);
        // Each cell has one background, plus one more child when it holds a widget.
        EXPECT_EQ(parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), placed);
    }
    EXPECT_EQ(QApplication::allWidgets().size(), before);

    // A layout that dies before its first geometry pass takes its cells'
    // backgrounds along.
    {
        QWidget owner;
        // A layout with no parent widget. It is deleted before any geometry pass has placed a
        // background.
        auto* const l = new layout(3, false);
        l->add(new QWidget(&owner), make_property_vector(tag::column_span = 2));
        l->add_(hv::qt::cell(), 3, 3, false);
        delete l;
    }
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

} // namespace
