// The images of the panel, the check box and the combo box, in the colours of
// the dark widget kit: lines rgb(99,99,99), fields rgb(36,36,36), text and
// marks rgb(198,213,210); disabled: lines rgb(75,75,75), fields
// rgb(47,47,47), marks rgb(100,100,100).
#include "gui_images.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor const line(99, 99, 99);
QColor const shadow(28, 28, 28);
QColor const field(36, 36, 36);
QColor const mark(198, 213, 210);
QColor const disabled_line(75, 75, 75);
QColor const disabled_field(47, 47, 47);
QColor const disabled_mark(100, 100, 100);

// 9 x 9, sliced 3 pixels from every edge: a light outer line with a dark
// line inside it; the middle stays transparent. Topless: the sides run
// through the top slice.
QImage panel_border(bool topless)
{
    QImage image = transparent_image(9, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            int const top = topless ? 3 : y;
            int const ring = std::min({ x, top, 8 - x, 8 - y });
            if (ring == 0)
                image.setPixelColor(x, y, line);
            else if (ring == 1)
                image.setPixelColor(x, y, shadow);
        }
    }
    return image;
}

// 16 x 16: a framed field, with a check mark when checked.
QImage checkbox(bool checked, bool enabled)
{
    QImage image = transparent_image(16, 16);
    QPainter painter(&image);
    painter.fillRect(0, 0, 16, 16, enabled ? line : disabled_line);
    painter.fillRect(1, 1, 14, 14, enabled ? field : disabled_field);
    if (checked) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(enabled ? mark : disabled_mark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(4, 8);
        tick.lineTo(7, 11);
        tick.lineTo(12, 5);
        painter.drawPath(tick);
    }
    return image;
}

// 24 x 24: a downward triangle in the middle.
QImage combobox_arrow()
{
    QImage image = transparent_image(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    painter.drawPolygon(QPolygonF({ QPointF(7, 9.5), QPointF(17, 9.5), QPointF(12, 15) }));
    return image;
}

} // namespace

std::vector<gui_image> panel_images()
{
    return { { "gui/panel/border.png", panel_border(false) },
        { "gui/panel/border_topless.png", panel_border(true) } };
}

std::vector<gui_image> checkbox_images()
{
    return { { "gui/checkbox/checked.png", checkbox(true, true) },
        { "gui/checkbox/unchecked.png", checkbox(false, true) },
        { "gui/checkbox/disabled_checked.png", checkbox(true, false) },
        { "gui/checkbox/disabled_unchecked.png", checkbox(false, false) } };
}

std::vector<gui_image> combobox_images()
{
    return { { "gui/combobox/arrow.png", combobox_arrow() } };
}
