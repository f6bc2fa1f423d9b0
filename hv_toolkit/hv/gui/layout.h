#pragma once
// The toolkit's grid layout: widgets go into cells, placed automatically in
// reading order (or down the columns) with a wrap after `per_line` cells, with
// spans, margins, paddings, fixed content sizes, offsets and a background
// widget per cell; free width and height are shared among the columns and
// rows without a fixed size. Widgets go in with add(widget, properties).
#include "hv/gui/property.h"

#include <QLayout>
#include <QWidget>
#include <map>
#include <vector>

namespace hv::qt {

class layout;

struct cell_position {
    int column = 0;
    int row = 0;
};

// Reading order: row first, then column.
bool operator<(cell_position const& a, cell_position const& b);

class cell : public QLayoutItem {
public:
    cell();
    explicit cell(QWidget* widget);

    void apply(std::vector<hv::property*> const& properties);
    QWidget* background();
    void margin(float m);
    void padding(float p);

    // Change the width of the cell's column and/or the height of its row in
    // its layout and have the window lay out again. Called on the layout's
    // own copy of the cell (see layout::widgets_in_cells); the float is unused.
    void resize_column(int width, float);
    void resize_row(int height, float);
    void resize_row_column(int width, int height, float);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(QRect const&) override;
    QRect geometry() const override;
    bool isEmpty() const override;
    QWidget* widget() override;

    // Marks a position covered by another cell's span.
    bool occupied = false;
    // Owned by the layout that holds the cell: a child of the layout's parent
    // widget from the first geometry pass on, deleted when the cell is replaced.
    QWidget* background_widget;
    QWidget* content_widget = nullptr;
    // -1: not set.
    float margin_left = -1, margin_right = -1, margin_top = -1, margin_bottom = -1;
    float padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
    // -1: the content fills the span.
    float width = -1, height = -1;
    int row_span = 1, column_span = 1;
    int column_width = -1, row_height = -1;
    int cell_column_width = 0;
    int offset_x = 0, offset_y = 0;
    bool newline = false;
    int row = 0, column = 0;
    qt::layout* owner = nullptr;
};

class layout : public QLayout {
public:
    layout(int per_line, bool vertical);
    layout(QWidget* parent, int per_line, bool vertical);
    ~layout() override;

    template <typename W> W* add(W* widget, std::vector<hv::property*> const& properties)
    {
        add_cell(widget, properties);
        return widget;
    }

    void add_(cell const& c);
    void add_(cell const& c, unsigned column, unsigned row, bool no_recalc);
    void recalc_spannings();

    // Refused: every widget goes in through add().
    void addItem(QLayoutItem*) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(QRect const&) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int) override;
    int count() const override;
    QSize sizeHint() const override;

    std::map<cell_position, cell> cells;
    std::vector<int> row_heights; // 0: automatic
    std::vector<int> column_widths; // 0: automatic
    cell_position current;
    cell_position cursor;
    int last_width = -1;
    int last_height = -1;
    int repeat_count = 0;
    bool vertical;
    int per_line; // 0: never wrap

    // Every placed widget's cell in its layout's `cells`, shared by all layouts.
    static std::map<QWidget*, cell*> widgets_in_cells;

private:
    void add_cell(QWidget* widget, std::vector<hv::property*> const& properties);
    bool taken(cell_position const& p) const;
    void advance_cursor();
    void grow_to(cell_position const& p);
    cell& store(cell const& c, cell_position const& p);
    // A placed widget that is deleted leaves its cell, which then counts as
    // empty, instead of staying behind as a dangling pointer.
    void forget(QObject* widget);
    void resize_window(bool repaint) const;
    void lay_out_again();
    friend class cell;
};

} // namespace hv::qt
