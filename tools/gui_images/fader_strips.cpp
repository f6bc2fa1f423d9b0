// The faders' strip images: 121 frames of a groove and a knob, frame i
// showing the knob at i / 120 of the range. Each frame sits in a 40-pixel
// step of the strip with a margin round the part the fader shows (294 x 22
// at (30, 9) of a horizontal step, 22 x 230 at (9, 10) of a vertical one).
// The first shown pixel of frame i is rgb(47,47,i), the panel grey with the
// frame number in blue, so a test can read which frame a fader painted.
#include "gui_images.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr int frames = 121;
constexpr int step = 40;
// QSlider's handle is 35 pixels long (the faders' sheets): the knob is drawn
// where the handle is, so it follows the mouse.
constexpr double handle = 35.0;

QColor const groove(24, 24, 24);
QColor const groove_line(70, 70, 70);
QColor const filled(110, 118, 115);
QColor const knob_line(20, 20, 20);
QColor const knob_notch(40, 40, 40);
QColor const centre_mark(150, 150, 150);

QImage transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void mark_frame(QImage& image, QPoint shown, int frame) { image.setPixelColor(shown, QColor(47, 47, frame)); }

// Shown part 294 x 22: the knob's centre runs from 17.5 to 276.5.
void draw_horizontal(QPainter& p, int frame)
{
    double const t = frame / double(frames - 1);
    double const centre = handle / 2 + (294 - handle) * t;
    p.setPen(QPen(groove_line, 1.0));
    p.setBrush(groove);
    p.drawRoundedRect(QRectF(4.5, 8.5, 285, 5), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(filled);
    p.drawRect(QRectF(6, 10, centre - 6, 2));
    QLinearGradient face(0, 2, 0, 20);
    face.setColorAt(0, QColor(170, 170, 170));
    face.setColorAt(1, QColor(105, 105, 105));
    p.setPen(QPen(knob_line, 1.0));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(centre - 7.5, 2.5, 15, 17), 3, 3);
    p.setPen(QPen(knob_notch, 2.0));
    p.drawLine(QPointF(centre, 6), QPointF(centre, 16));
}

// Shown part 22 x 230, the minimum at the bottom: the knob's centre runs
// from 212.5 up to 17.5.
void draw_vertical(QPainter& p, int frame, bool with_centre_mark)
{
    double const t = frame / double(frames - 1);
    double const centre = 230 - handle / 2 - (230 - handle) * t;
    if (with_centre_mark) {
        p.setPen(QPen(centre_mark, 1.0));
        p.drawLine(QPointF(1, 115.5), QPointF(5, 115.5));
        p.drawLine(QPointF(17, 115.5), QPointF(21, 115.5));
    }
    p.setPen(QPen(groove_line, 1.0));
    p.setBrush(groove);
    p.drawRoundedRect(QRectF(8.5, 4.5, 5, 221), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(filled);
    p.drawRect(QRectF(10, centre, 2, 224 - centre));
    QLinearGradient face(2, 0, 20, 0);
    face.setColorAt(0, QColor(170, 170, 170));
    face.setColorAt(1, QColor(105, 105, 105));
    p.setPen(QPen(knob_line, 1.0));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(2.5, centre - 7.5, 17, 15), 3, 3);
    p.setPen(QPen(knob_notch, 2.0));
    p.drawLine(QPointF(6, centre), QPointF(16, centre));
}

QImage long_strip()
{
    QImage image = transparent(354, frames * step);
    for (int i = 0; i < frames; ++i) {
        QPoint const shown(30, step * i + 9);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(shown);
            draw_horizontal(p, i);
        }
        mark_frame(image, shown, i);
    }
    return image;
}

QImage vertical_strip(bool with_centre_mark)
{
    QImage image = transparent(frames * step, 250);
    for (int i = 0; i < frames; ++i) {
        QPoint const shown(step * i + 9, 10);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(shown);
            draw_vertical(p, i, with_centre_mark);
        }
        mark_frame(image, shown, i);
    }
    return image;
}

} // namespace

std::vector<gui_image> fader_strips()
{
    return { { "gui/fader/fader_long_no_center_mark.png", long_strip() },
        { "gui/fader/fader_normal_center_mark_vertical.png", vertical_strip(true) },
        { "gui/fader/fader_normal_no_center_mark_vertical.png", vertical_strip(false) } };
}
