#pragma once
// Light-weight push buttons: `button` flashes a light frame for 200 ms after
// each click, painted at `highlight_frame` or, when that is invalid, by
// switching its own style-sheet declarations; `button_html` shows an HTML
// text as its face; `button_custom` is painted entirely by a callback and
// hands drops to a second one.
#include <QPushButton>
#include <functional>

namespace hv {

// Replaces or appends single "name:value;" declarations in the widget's sheet.
// Keys are found as plain substrings of the whole sheet; a declaration already
// present with the same text ends the merge without setting the sheet. A
// `declarations` without a final ';' gets one.
void merge_style_declarations(QWidget* widget, QString& declarations);

class button : public QPushButton {
    Q_OBJECT
public:
    button(QString const& text, QWidget* parent);
    // Highlights the frame inside `rect`: 4 pixels in at the top left, one
    // pixel out at the bottom right.
    button(QWidget* parent, QRect rect);

    bool highlighted = false;
    QRect highlight_frame;

public slots:
    void deaktivate_highlight();

protected:
    // Every release of any mouse button clicks, wherever the pointer is.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class button_html : public button {
    Q_OBJECT
public:
    explicit button_html(QString const& html, QWidget* parent);
    explicit button_html(QWidget* parent);
};

class button_custom : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    std::function<void(QPainter&)> paint;
    std::function<void(QDropEvent*)> on_drop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace hv
