/*
 * Lays widgets out on a grid of cells addressed by column and row. Each column has a width and
 * each row a height, where 0 means an equal share of the leftover space. add_cell builds a cell,
 * applies its properties, and add_ places it at a cursor that skips taken positions and wraps
 * after per_line cells. store keeps the cell in the cells map and in the static widget-to-cell
 * map, and recalc_spannings fills spanned and missing positions. setGeometry then moves and sizes
 * every content and background widget, and resize_window nudges the top window to force a new
 * pass.
 */
#include "hv/gui/layout.h"

#include "hv/gui/stylesheet.h"

#include <algorithm>
#include <numeric>

namespace hv::qt {

// The map is static, so all layouts share it. Each entry is removed only by the layout that owns
// the cell it points to.
std::map<QWidget*, cell*> layout::widgets_in_cells;

bool operator<(cell_position const& a, cell_position const& b)
{
    // Cells are ordered by row first, so iteration walks row by row. For example, column 3 of row
    // 0 comes before column 0 of row 1.
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

namespace {

// Makes `widget` a child of `parent` the way QLayout adopts widgets: a widget
// the caller hid stays hidden, any other one shows with its parent.
void adopt_widget(QWidget* widget, QWidget* parent)
{
    if (!parent)
        return;
    // A hidden widget that also carries the explicit show/hide flag was hidden on purpose by the
    // caller.
    bool const explicitly_hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (widget->parentWidget() != parent)
        widget->setParent(parent);
    // Widgets are shown only under a parent that is already visible; otherwise showing the parent
    // later shows them.
    if (parent->isVisible() && !explicitly_hidden && widget->isHidden())
        widget->show();
}

int sum(std::vector<int> const& v, int zero_as)
{
    // Zero entries are automatic sizes, and `zero_as` counts each of them. For {100, 0, 50},
    // zero_as 20 gives 170 and zero_as 0 gives 150.
    return std::accumulate(v.begin(), v.end(), 0, [&](int s, int e) { return s + (e == 0 ? zero_as : e); });
}

// Extent and start of a cell's content along one axis, from its span, margins
// and paddings; a fixed size ignores the paddings and is placed by which
// margins are set (both unset: centred).
struct extent {
    float start;
    float size;
};

extent place(float origin, float span, float fixed, float m_lo, float m_hi, float p_lo, float p_hi)
{
    // A negative margin means unset. Example with fixed 40 in a span of 100 at origin 10: with
    // both margins unset the start is 10 + 50 - 20 = 40. With only the right margin 5 it is 10 +
    // 100 - 40 - 5 = 65. With only the left margin 5 it is 15. With both set it is 10.
    if (fixed > 0) {
        if (m_lo < 0 && m_hi < 0)
            return { origin + span * 0.5f - fixed * 0.5f, fixed };
        if (m_lo < 0)
            return { origin + span - fixed - m_hi, fixed };
        if (m_hi < 0)
            return { origin + m_lo, fixed };
        return { origin, fixed };
    }
    // For a flexible size, unset margins count as 0. Origin 0, span 100, margins 5/5 and paddings
    // 2/3 give start 7 and size 100 - 10 - 5 = 85.
    return { origin + std::max(m_lo, 0.f) + p_lo, span - std::max(m_lo, 0.f) - std::max(m_hi, 0.f) - (p_lo + p_hi) };
}

} // namespace

// Each cell gets its own background widget, which has no parent until setGeometry adopts it.
cell::cell()
    : background_widget(new QWidget)
{
}

cell::cell(QWidget* widget)
    : background_widget(new QWidget)
    , content_widget(widget)
{
}

// Each property is identified by comparing its address with the tags in `property`, then cast to
// the value type that tag carries. Unknown properties are ignored. Properties apply in order, so
// later ones win: margin followed by margin_top 4 changes only the top.
void cell::apply(std::vector<hv::property*> const& properties)
{
    namespace tag = property;
    for (hv::property* p : properties) {
        // `one` reads the value only when called. `four` and `two` are bound for every property
        // but read only by the tags that carry that many values.
        auto const one = [p] { return static_cast<property_type<int, 1>*>(p)->value; };
        auto const& four = static_cast<property_type<int, 4>*>(p)->value;
        auto const& two = static_cast<property_type<int, 2>*>(p)->value;
        if (p == tag::margin) {
            // The four values are in CSS order: top, right, bottom, left.
            margin_top = four[0];
            margin_right = four[1];
            margin_bottom = four[2];
            margin_left = four[3];
        } else if (p == tag::padding) {
            padding_top = four[0];
            padding_right = four[1];
            padding_bottom = four[2];
            padding_left = four[3];
        } else if (p == tag::margin_top) {
            margin_top = one();
        } else if (p == tag::margin_bottom) {
            margin_bottom = one();
        } else if (p == tag::margin_left) {
            margin_left = one();
        } else if (p == tag::margin_right) {
            margin_right = one();
        } else if (p == tag::padding_top) {
            padding_top = one();
        } else if (p == tag::padding_bottom) {
            padding_bottom = one();
        } else if (p == tag::padding_left) {
            padding_left = one();
        } else if (p == tag::padding_right) {
            padding_right = one();
        } else if (p == tag::width) {
            width = one();
        } else if (p == tag::height) {
            height = one();
        } else if (p == tag::size) {
            width = two[0];
            height = two[1];
            // The widget is fixed to this size right away. setGeometry later sizes it again from
            // width and height.
            if (content_widget)
                content_widget->setFixedSize(two[0], two[1]);
        } else if (p == tag::style_sheet) {
            if (content_widget) {
                QString const& value = static_cast<property_type<QString, 1>*>(p)->value;
                // The value is appended to the widget's current sheet, so repeated style
                // properties accumulate.
                stylesheet(content_widget->styleSheet() + value).apply(content_widget);
            }
        } else if (p == tag::background_style_sheet) {
            QString const& value = static_cast<property_type<QString, 1>*>(p)->value;
            background_widget->setStyleSheet(background_widget->styleSheet() + value);
        } else if (p == tag::background_disable) {
            background_widget->setStyleSheet(
                background_widget->styleSheet() + "background-color:none;background-image:none;");
        } else if (p == tag::row_span) {
            row_span = one();
        } else if (p == tag::column_span) {
            column_span = one();
        } else if (p == tag::hide) {
            if (content_widget)
                content_widget->setVisible(false);
        } else if (p == tag::disable) {
            if (content_widget)
                content_widget->setEnabled(false);
        } else if (p == tag::column_width) {
            column_width = one();
        } else if (p == tag::row_height) {
            row_height = one();
        } else if (p == tag::cell_column_width) {
            cell_column_width = one();
        } else if (p == tag::newline) {
            newline = true;
        } else if (p == tag::offset_x) {
            offset_x = one();
        } else if (p == tag::offset_y) {
            offset_y = one();
        } else if (p == tag::offset) {
            offset_x = two[0];
            offset_y = two[1];
        } else if (p == tag::widget_size || p == tag::widget_size_as_cell_column_width) {
            if (content_widget) {
                // This takes the widget's size at the moment the property is applied.
                width = content_widget->width();
                height = content_widget->height();
                if (p == tag::widget_size_as_cell_column_width)
                    cell_column_width = content_widget->width();
            }
        }
    }
}

QWidget* cell::background()
{
    return background_widget;
}

void cell::margin(float m)
{
    margin_left = margin_right = margin_top = margin_bottom = m;
}

void cell::padding(float p)
{
    padding_left = padding_right = padding_top = padding_bottom = p;
}

namespace {

// The entry of `vector` for `index`, or for `fallback` when the index is
// negative (then without growing the vector).
int& entry(std::vector<int>& vector, int index, int fallback)
{
    // A negative index falls back to the given entry. A larger index grows the vector with zeros:
    // index 5 on three entries gives six.
    if (index < 0)
        index = fallback;
    else if (static_cast<size_t>(index) >= vector.size())
        vector.resize(index + 1, 0);
    HV_ASSERT(index >= 0 && static_cast<size_t>(index) < vector.size());
    return vector[index];
}

// Stores `value` in the entry; false when it was already there.
bool change_entry(std::vector<int>& vector, int index, int fallback, int value)
{
    int& stored = entry(vector, index, fallback);
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

void cell::resize_column(int new_width, float)
{
    HV_ASSERT(owner);
    // The window is nudged only when the stored width actually changes.
    if (change_entry(owner->column_widths, column, owner->current.column, new_width))
        owner->resize_window(false);
}

void cell::resize_row(int new_height, float)
{
    HV_ASSERT(owner);
    // Rows pass true, so the top window is also repainted after the nudge.
    if (change_entry(owner->row_heights, row, owner->current.row, new_height))
        owner->resize_window(true);
}

void cell::resize_row_column(int new_width, int new_height, float)
{
    HV_ASSERT(owner);
    int& stored_width = entry(owner->column_widths, column, owner->current.column);
    int& stored_height = entry(owner->row_heights, row, owner->current.row);
    if (stored_width == new_width || stored_height == new_height)
        return;
    stored_width = new_width;
    stored_height = new_height;
    owner->resize_window(false);
}

QSize cell::sizeHint() const
{
    // These fixed 100×100 answers only satisfy QLayoutItem. The real geometry comes from
    // layout::setGeometry, so cell::setGeometry ignores what it is offered.
    return QSize(100, 100);
}

QSize cell::minimumSize() const
{
    return QSize(100, 100);
}

QSize cell::maximumSize() const
{
    return QSize(100, 100);
}

Qt::Orientations cell::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void cell::setGeometry(QRect const&) { }

QRect cell::geometry() const
{
    return QRect(0, 0, 100, 100);
}

bool cell::isEmpty() const
{
    // Span placeholders count as not empty even though they hold no widget.
    return !occupied && !content_widget;
}

QWidget* cell::widget()
{
    return content_widget;
}

layout::layout(int per_line_, bool vertical_)
    : vertical(vertical_)
    , per_line(per_line_)
{
}

layout::layout(QWidget* parent, int per_line_, bool vertical_)
    : QLayout(parent)
    , vertical(vertical_)
    , per_line(per_line_)
{
}

layout::~layout()
{
    // Widgets and backgrounds that reached the parent widget die with it; a
    // background still without parent would be lost, and no entry of the
    // shared map may point into the cells that die here.
    for (auto& [position, c] : cells) {
        // A background gets a parent only in setGeometry, so cells that were never laid out still
        // own theirs.
        if (!c.background_widget->parent())
            delete c.background_widget;
        auto const it = widgets_in_cells.find(c.content_widget);
        if (it != widgets_in_cells.end() && it->second == &c)
            widgets_in_cells.erase(it);
    }
}

void layout::add_cell(QWidget* widget, std::vector<hv::property*> const& properties)
{
    cell c(widget);
    c.apply(properties);
    add_(c);
}

bool layout::taken(cell_position const& p) const
{
    auto const it = cells.find(p);
    // Span placeholders and widget cells count as taken; the empty filler cells from
    // recalc_spannings do not.
    return it != cells.end() && (it->second.occupied || it->second.content_widget);
}

void layout::advance_cursor()
{
    if (vertical) {
        ++cursor.row;
        // A per_line of 0 never wraps. Horizontally with per_line 3, column 2 of row 0 advances to
        // column 0 of row 1.
        if (per_line != 0 && cursor.row >= per_line) {
            ++cursor.column;
            cursor.row = 0;
        }
    } else {
        ++cursor.column;
        if (per_line != 0 && cursor.column >= per_line) {
            ++cursor.row;
            cursor.column = 0;
        }
    }
}

void layout::grow_to(cell_position const& p)
{
    if (column_widths.size() < static_cast<size_t>(p.column) + 1)
        column_widths.resize(p.column + 1, 0);
    if (row_heights.size() < static_cast<size_t>(p.row) + 1)
        row_heights.resize(p.row + 1, 0);
}

cell& layout::store(cell const& c, cell_position const& p)
{
    auto it = cells.find(p);
    // The map gets its own copy of `c`. A std::map element keeps its address, so pointers to it
    // stay valid until it is erased.
    if (it == cells.end()) {
        it = cells.emplace(p, c).first;
    } else {
        // The replaced cell's background and its entry in the shared map
        // would otherwise outlive it.
        cell& old = it->second;
        auto const entry = widgets_in_cells.find(old.content_widget);
        if (entry != widgets_in_cells.end() && entry->second == &old)
            widgets_in_cells.erase(entry);
        // The same background pointer means the same cell is being stored again, so deleting it
        // would leave the new copy pointing at a freed widget.
        if (old.background_widget != c.background_widget)
            delete old.background_widget;
        old = c;
    }
    cell& placed = it->second;
    placed.column = p.column;
    placed.row = p.row;
    placed.owner = this;
    if (placed.content_widget) {
        widgets_in_cells[placed.content_widget] = &placed;
        // When the widget is destroyed, forget clears the cell's pointer so setGeometry never
        // touches a dead widget.
        connect(placed.content_widget, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    }
    return placed;
}

void layout::forget(QObject* widget)
{
    // Only the address is compared: the widget is already being destroyed.
    for (auto& [position, c] : cells) {
        if (c.content_widget == widget) {
            auto const entry = widgets_in_cells.find(c.content_widget);
            if (entry != widgets_in_cells.end() && entry->second == &c)
                widgets_in_cells.erase(entry);
            c.content_widget = nullptr;
        }
    }
}

void layout::add_(cell const& c)
{
    if (c.content_widget)
        adopt_widget(c.content_widget, parentWidget());
    // This hops over positions already taken, such as the placeholders a spanning cell left to its
    // right.
    while (taken(cursor))
        advance_cursor();
    cell_position const position = cursor;
    cell const& placed = store(c, position);
    recalc_spannings();
    current = position;
    // grow_to must come before the indexed writes, because the position may lie beyond the current
    // vectors.
    grow_to(position);
    if (placed.column_width > 0)
        column_widths[position.column] = placed.column_width;
    if (placed.row_height > 0)
        row_heights[position.row] = placed.row_height;
    // A newline ends the line early: a horizontal grid goes to column 0 of the next row, and a
    // vertical grid goes to row 0 of the next column.
    if (placed.newline) {
        if (vertical) {
            ++cursor.column;
            cursor.row = 0;
        } else {
            ++cursor.row;
            cursor.column = 0;
        }
    } else {
        advance_cursor();
    }
    while (taken(cursor))
        advance_cursor();
    lay_out_again();
}

void layout::add_(cell const& c, unsigned column, unsigned row, bool no_recalc)
{
    if (c.content_widget)
        adopt_widget(c.content_widget, parentWidget());
    cell_position const position { static_cast<int>(column), static_cast<int>(row) };
    // Unlike the cursor version, this replaces whatever cell already sits at the position.
    store(c, position);
    // Placeholders pass true so that placing them does not start another pass of recalc_spannings
    // inside the current one.
    if (!no_recalc)
        recalc_spannings();
    grow_to(position);
    current = position;
    lay_out_again();
}

void layout::lay_out_again()
{
    // The grid has changed, so the next pass at an unchanged size is no
    // repeat: without this a widget added after the passes have settled
    // would never be placed.
    repeat_count = 0;
    // Has the parent widget lay the grid out again, as Qt's own layouts do
    // when an item is added.
    invalidate();
}

void layout::recalc_spannings()
{
    for (auto& [position, c] : cells) {
        for (int i = 0; i < c.column_span; ++i) {
            for (int j = 0; j < c.row_span; ++j) {
                if (i == 0 && j == 0)
                    continue;
                cell placeholder;
                placeholder.occupied = true;
                // For example, a cell at column 1, row 0 spanning 2 columns and 2 rows marks
                // (2,0), (1,1) and (2,1) as occupied. Inserting into the std::map does not
                // invalidate this loop's iterators.
                add_(placeholder, c.column + i, c.row + j, true);
            }
        }
    }
    for (size_t column = 0; column < column_widths.size(); ++column) {
        for (size_t row = 0; row < row_heights.size(); ++row) {
            // Every gap in the grid gets an empty cell, so each position that setGeometry visits
            // has a cell.
            if (cells.count({ static_cast<int>(column), static_cast<int>(row) }) == 0)
                add_(cell(), column, row, false);
        }
    }
}

void layout::addItem(QLayoutItem*)
{
    // Refuses any item handed over through QLayout's own interface, including addWidget, by
    // throwing.
    throw hv::exception("This layout works different. Use add() instead.");
}

Qt::Orientations layout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

QSize layout::minimumSize() const
{
    // The minimum counts only fixed sizes, while the hint reserves 20 for each automatic one.
    // Widths {100, 0} give a minimum width of 100 and a hint of 120.
    return QSize(sum(column_widths, 0), sum(row_heights, 0));
}

QSize layout::sizeHint() const
{
    return QSize(sum(column_widths, 20), sum(row_heights, 20));
}

void layout::setGeometry(QRect const&)
{
    QWidget* const parent = parentWidget();
    if (!parent)
        return;
    int const parent_width = parent->width();
    int const parent_height = parent->height();
    // Stops endless re-layout loops at an unchanged size.
    if (parent_width == last_width && parent_height == last_height) {
        // After four passes at an unchanged size, further calls return at once until the size
        // changes or lay_out_again resets the counter.
        if (repeat_count > 3)
            return;
        ++repeat_count;
    } else {
        repeat_count = 0;
    }
    last_width = parent_width;
    last_height = parent_height;

    if (row_heights.empty())
        return;
    auto const zeros = [](std::vector<int> const& v) { return std::count(v.begin(), v.end(), 0); };
    auto const zero_columns = zeros(column_widths);
    auto const zero_rows = zeros(row_heights);
    // Example: a parent 400 wide with widths {100, 0, 0} gives each automatic column (400 - 100) /
    // 2 = 150. If the fixed widths exceed the parent, the share is negative.
    float const auto_width = zero_columns ? float(parent_width - sum(column_widths, 0)) / zero_columns : 0.f;
    float const auto_height = zero_rows ? float(parent_height - sum(row_heights, 0)) / zero_rows : 0.f;
    auto const column_extent = [&](size_t c) {
        return c < column_widths.size() && column_widths[c] != 0 ? float(column_widths[c]) : auto_width;
    };
    auto const row_extent
        = [&](size_t r) { return r < row_heights.size() && row_heights[r] != 0 ? float(row_heights[r]) : auto_height; };

    float y = 0;
    for (size_t r = 0; r < row_heights.size(); ++r) {
        float x = 0;
        for (size_t c = 0; c < column_widths.size(); ++c) {
            auto const it = cells.find({ static_cast<int>(c), static_cast<int>(r) });
            if (it == cells.end())
                continue;
            cell& e = it->second;

            float span_width = 0;
            if (e.column_span > 0) {
                // cell_column_width replaces only the first column's width; each further spanned
                // column adds its own extent. A column_span of 0 gives a width of 0.
                span_width = e.cell_column_width > 0 ? float(e.cell_column_width) : column_extent(c);
                for (int k = 1; k < e.column_span; ++k)
                    span_width += column_extent(c + k);
            }
            float span_height = 0;
            for (int k = 0; k < e.row_span; ++k)
                span_height += row_extent(r + k);

            extent const h = place(x, span_width, e.width, e.margin_left, e.margin_right, e.padding_left, e.padding_right);
            extent const v = place(y, span_height, e.height, e.margin_top, e.margin_bottom, e.padding_top, e.padding_bottom);

            if (e.content_widget) {
                // The offsets move only the content; the background stays at the cell's place.
                e.content_widget->move(int(e.offset_x + h.start), int(e.offset_y + v.start));
                e.content_widget->setFixedSize(int(std::max(0.f, h.size)), int(std::max(0.f, v.size)));
            }
            // The background covers the content plus its paddings, so it starts one padding before
            // the content on each axis.
            e.background_widget->move(int(h.start - e.padding_left), int(v.start - e.padding_top));
            e.background_widget->setFixedSize(int(std::max(0.f, h.size + e.padding_left + e.padding_right)),
                int(std::max(0.f, v.size + e.padding_top + e.padding_bottom)));
            adopt_widget(e.background_widget, parent);
            if (e.content_widget) {
                adopt_widget(e.content_widget, parent);
                // Raising keeps the content above its background, since both are children of the
                // same parent.
                e.content_widget->raise();
                x += span_width;
            }
        }
        // Each row advances by its own extent. Row-spanning cells reach down into the rows below,
        // where their placeholders sit.
        y += row_extent(r);
    }
}

QLayoutItem* layout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    for (auto const& [position, c] : cells) {
        // Indices count only placeholder and widget cells, in map order, which matches count.
        if (c.occupied || c.content_widget) {
            if (index == 0)
                return const_cast<cell*>(&c);
            --index;
        }
    }
    return nullptr;
}

QLayoutItem* layout::takeAt(int)
{
    // Items are never handed out for removal through this call.
    return nullptr;
}

int layout::count() const
{
    return int(std::count_if(cells.begin(), cells.end(), [](auto const& e) { return e.second.occupied || e.second.content_widget; }));
}

void layout::resize_window(bool repaint) const
{
    QWidget* const parent = parentWidget();
    HV_ASSERT(parent);
    QWidget* const top = parent->window();
    QSize const size = top->size();
    // Growing the top window by one pixel and shrinking it back gives it two resize calls, so the
    // layouts run setGeometry again.
    top->resize(size.width(), size.height() + 1);
    top->resize(size);
    if (repaint)
        top->repaint();
}

} // namespace hv::qt
