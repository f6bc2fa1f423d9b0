/*
 * Draws a dimmed cover with a large centred upper text, timer-driven dots beside it and a smaller
 * lower text. paintEvent measures the upper text in its enlarged font and asks overlay_text_layout
 * for the three boxes. The timer runs while the overlay is shown.
 */
#include "waiting_overlay.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

namespace hv {

namespace {

// The dots follow the centred upper text without moving it.
constexpr int dot_interval_ms = 450;
constexpr int top_point_size = 18;

} // namespace

overlay_text_boxes overlay_text_layout(QSize size, int top_width)
{
    int const w = size.width();
    int const h = size.height();
    // For a 400 by 100 overlay and a 120-pixel upper text: the top box spans x 140–259 and y 0–44,
    // the dots start at x 260, and the bottom box spans y 55–99, leaving a 10-row gap in the
    // middle.
    int const top_bottom_row = h / 2 - 6;
    int const bottom_first_row = h / 2 + 5;
    int const bottom_last_row = 2 * (h / 2) - 1;
    overlay_text_boxes boxes;
    boxes.top = QRect(QPoint(w / 2 - top_width / 2, 0), QPoint(w / 2 - top_width / 2 + top_width - 1, top_bottom_row));
    boxes.dots = QRect(QPoint(w / 2 + top_width / 2, 0), QPoint(w / 2 + top_width / 2 + top_width - 1, top_bottom_row));
    boxes.bottom = QRect(QPoint(0, bottom_first_row), QPoint(w - 1, bottom_last_row));
    return boxes;
}

photoshop_waiting_overlay::auto_hider::auto_hider(photoshop_waiting_overlay* overlay)
    : overlay(overlay)
{
}

photoshop_waiting_overlay::auto_hider::~auto_hider()
{
    if (overlay)
        overlay->hide();
}

photoshop_waiting_overlay::photoshop_waiting_overlay(bool animate, QWidget* parent)
    : QWidget(parent)
    , animate(animate)
{
    if (animate) {
        animation.setInterval(dot_interval_ms);
        connect(&animation, &QTimer::timeout, this, &photoshop_waiting_overlay::step_dots);
        animation.start();
    }
}

photoshop_waiting_overlay::~photoshop_waiting_overlay() = default;

void photoshop_waiting_overlay::set_text_top(QString const& text)
{
    text_top = text;
    // With the counter reset, the next tick shows no dots for the new text.
    dot_counter = 0;
    repaint();
}

void photoshop_waiting_overlay::set_text_bot(QString const& text)
{
    text_bot = text;
    repaint();
}

std::shared_ptr<photoshop_waiting_overlay::auto_hider> photoshop_waiting_overlay::auto_show(
    photoshop_waiting_overlay* overlay, QString const& text_bot)
{
    overlay->set_text_bot(text_bot);
    auto token = std::make_shared<auto_hider>(overlay);
    overlay->show();
    // Lets the show and its paint happen now, because the caller blocks the event loop straight
    // after.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return token;
}

void photoshop_waiting_overlay::step_dots()
{
    if (text_top.isEmpty())
        return;
    // The counter cycles through 0 to 3, so the dots read empty, one, two, three, then empty
    // again.
    dots = QString(dot_counter, QLatin1Char('.'));
    dot_counter = (dot_counter + 1) % 4;
    repaint();
}

void photoshop_waiting_overlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget is covered in 60% black; the texts below are then drawn at full opacity.
    painter.setOpacity(0.6);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawRect(0, 0, width(), height());

    painter.setOpacity(1.0);
    painter.setPen(QColor(198, 213, 210));
    QFont top_font = font();
    top_font.setPointSize(top_point_size);
    int const top_width = QFontMetrics(top_font).horizontalAdvance(text_top);
    overlay_text_boxes const boxes = overlay_text_layout(size(), top_width);

    painter.setFont(top_font);
    painter.drawText(boxes.top, Qt::AlignHCenter | Qt::AlignBottom, text_top);
    painter.drawText(boxes.dots, Qt::AlignLeft | Qt::AlignBottom, dots);
    painter.setFont(font());
    painter.drawText(boxes.bottom, Qt::AlignHCenter | Qt::AlignTop, text_bot);
}

void photoshop_waiting_overlay::showEvent(QShowEvent* event)
{
    dot_counter = 0;
    // Starts the timer on each show; it only advances the dots when the constructor connected it,
    // that is when animate was set.
    if (!animation.isActive())
        animation.start();
    QWidget::showEvent(event);
}

void photoshop_waiting_overlay::hideEvent(QHideEvent* event)
{
    if (animation.isActive())
        animation.stop();
    QWidget::hideEvent(event);
}

} // namespace hv

widget_overlay::~widget_overlay() = default;
