/*
 * Two QLabel subclasses styled for the dark dialogs. label keeps a fixed tooltip sheet; when
 * paint_function is set, label gives it a painter on the widget instead of letting QLabel paint.
 * clickable_label rebuilds its sheet on enter and leave to switch the underline when
 * hover_underline is set, and emits clicked on a left press.
 */
#include "hv/gui/label.h"

#include <QMouseEvent>
#include <QPainter>

namespace hv {

namespace {

QString const tooltip_sheet
    = QStringLiteral("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");

// apply_style fills %1 with "underline" or "none". The tooltip rule is repeated because
// setStyleSheet replaces the whole sheet, not just the QLabel part.
QString const clickable_sheet = QStringLiteral(
    "QLabel { text-decoration: %1; }"
    "QToolTip { border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47); }");

} // namespace

label::label(QString const& text, QWidget* parent)
    : QLabel(text, parent)
{
    setStyleSheet(tooltip_sheet);
}

label::~label() = default;

void label::paintEvent(QPaintEvent* event)
{
    if (!paint_function) {
        QLabel::paintEvent(event);
        return;
    }
    // The painter draws on this widget and ends when the event handler returns, after the function
    // has run.
    QPainter painter(this);
    paint_function(painter);
}

clickable_label::clickable_label(QString const& text, bool hover_underline, QWidget* parent)
    : QLabel(text, parent)
    , hover_underline(hover_underline)
{
    if (hover_underline) {
        // Mouse tracking and the pointing cursor are turned on only for labels that react to
        // hovering.
        setAttribute(Qt::WA_MouseTracking);
        setCursor(Qt::PointingHandCursor);
    }
    // The label starts without an underline, whatever hover_underline is.
    apply_style(false);
}

clickable_label::~clickable_label() = default;

void clickable_label::apply_style(bool underline)
{
    setStyleSheet(clickable_sheet.arg(underline ? QStringLiteral("underline") : QStringLiteral("none")));
}

void clickable_label::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons are ignored, and the press is not passed on to QLabel.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void clickable_label::mouseReleaseEvent(QMouseEvent* event) { QLabel::mouseReleaseEvent(event); }

void clickable_label::enterEvent(QEvent*)
{
    if (hover_underline)
        apply_style(true);
}

void clickable_label::leaveEvent(QEvent*)
{
    if (hover_underline)
        apply_style(false);
}

} // namespace hv
