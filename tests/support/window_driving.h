#pragma once
// Driving a window in tests as a user would: finding its widgets by what the
// user reads on them, clicking and dragging with real mouse events, resting
// the pointer for a tool tip, the picture a label shows and the cursor shown
// during an action.
#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace tw_test {

// The index-th widget of type W (in creation order) whose tool tip is tip.
template <typename W> W* child_with_tool_tip(QWidget& root, QString const& tip, int index = 0)
{
    for (W* w : root.findChildren<W*>())
        if (w->toolTip() == tip && index-- == 0)
            return w;
    return nullptr;
}

// The widget of type W whose text is text.
template <typename W> W* child_with_text(QWidget& root, QString const& text)
{
    for (W* w : root.findChildren<W*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The centre of a horizontal slider's handle, where the style places it.
inline QPoint slider_handle_centre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Presses the left button on the handle, moves by dx and releases there.
inline void drag_slider(QSlider* slider, int dx)
{
    QPoint const from = slider_handle_centre(slider);
    QPoint const to = from + QPoint(dx, 0);
    send_mouse(slider, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    if (dx != 0)
        send_mouse(slider, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(slider, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A click on a check box's indicator: Qt counts only clicks on the
// indicator and the text as clicks on the box.
inline void click_box(QWidget* box)
{
    QPoint const at(8, box->height() / 2);
    send_mouse(box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(box, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

inline void right_click(QWidget* w)
{
    QPoint const at = w->rect().center();
    send_mouse(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
}

// What the label shows, as 32-bit ARGB (null without a picture).
inline QImage shown_picture(QLabel const* label)
{
    QPixmap const pixmap = label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pointer resting on `widget` at `at`, as Qt asks it for its tool tip.
void hover(QWidget& widget, QPoint at);

// The tool tip Qt shows at the moment, or null.
QLabel* shown_tool_tip();

// The label's text as the user reads it: rich text rendered, entities and
// tags gone.
QString read_text(QLabel const& label);

// How the text of a tool tip sits in its picture (the tip with its border of
// one pixel): the lines of text, and the free pixels between the text and the
// border at its left and right.
struct tool_tip_layout {
    int lines = 0;
    int left = 0;
    int right = 0;
};

tool_tip_layout measure_tool_tip(QImage const& tip);

// Whether the tool tip `shown` lays out the plain text `tip` readably: it
// reads as `tip` with the lines longer than the readable length broken in
// place of a space, its picture shows as many lines, as wide as they need,
// and its text keeps a quarter of its line height or more off the border at
// both sides.
testing::AssertionResult laid_out_readably(QLabel& shown, QString const& tip);

// The cursor the program showed while `action` ran, as a timer saw it that
// fires at the first handling of events inside the action (or right after
// it, when nothing inside handles events); ArrowCursor when none was set.
inline Qt::CursorShape cursor_during(std::function<void()> const& action)
{
    Qt::CursorShape seen = Qt::BlankCursor;
    QTimer::singleShot(0, [&seen] {
        QCursor const* shown = QApplication::overrideCursor();
        seen = shown ? shown->shape() : Qt::ArrowCursor;
    });
    action();
    QCoreApplication::processEvents();
    return seen;
}

} // namespace tw_test
