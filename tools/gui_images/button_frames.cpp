// The 9 x 9 border images of the dark buttons (types dark, header and blank)
// and message boxes, sliced 3 pixels from every edge and stretched.
#include "gui_images.h"

#include <QColor>
#include <functional>

namespace {

constexpr int size = 9;

bool on_frame(int x, int y) { return x == 0 || y == 0 || x == size - 1 || y == size - 1; }

bool is_corner(int x, int y) { return (x == 0 || x == size - 1) && (y == 0 || y == size - 1); }

bool next_to_corner(int x, int y)
{
    bool const x_edge = x == 0 || x == size - 1;
    bool const y_edge = y == 0 || y == size - 1;
    bool const x_near = x == 1 || x == size - 2;
    bool const y_near = y == 1 || y == size - 2;
    return (x_edge && y_near) || (y_edge && x_near);
}

QImage draw(std::function<QColor(int, int)> const& pixel)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixelColor(x, y, pixel(x, y));
    return image;
}

// A black outer line, a lit bevel along the top and the left inside it
// (0x4e fading to 0x3d down the left side), and the button's fill.
QImage dark_normal()
{
    return draw([](int x, int y) {
        if (on_frame(x, y))
            return QColor(0, 0, 0);
        if (y == 1)
            return QColor(0x4e, 0x4e, 0x4e);
        if (x == 1) {
            int const grey = 0x4e - (0x4e - 0x3d) * (y - 1) / (size - 3);
            return QColor(grey, grey, grey);
        }
        return QColor(36, 36, 36);
    });
}

// The same outer line with soft, partly transparent corners around a darker
// fill: the button looks pushed in.
QImage dark_pressed()
{
    return draw([](int x, int y) {
        if (is_corner(x, y))
            return QColor(0, 0, 0, 0x40);
        if (next_to_corner(x, y))
            return QColor(0, 0, 0, 0xb0);
        if (on_frame(x, y))
            return QColor(0, 0, 0);
        return QColor(15, 15, 15);
    });
}

// The top bar's buttons: no outer line, a fill a step lighter than the bar
// with a lit top row and a dark bottom row.
QImage header_normal()
{
    return draw([](int, int y) {
        if (y == 0)
            return QColor(0x5a, 0x5a, 0x5a);
        if (y == size - 1)
            return QColor(0x1c, 0x1c, 0x1c);
        return QColor(0x3e, 0x3e, 0x3e);
    });
}

// Pushed in: a dark top row over a darker fill, no light edge.
QImage header_pressed()
{
    return draw([](int, int y) {
        if (y == 0)
            return QColor(0x10, 0x10, 0x10);
        if (y == size - 1)
            return QColor(0x2a, 0x2a, 0x2a);
        return QColor(0x1e, 0x1e, 0x1e);
    });
}

// Nothing at all: the flat buttons show only their text and icon.
QImage blank_normal()
{
    return draw([](int, int) { return QColor(0, 0, 0, 0); });
}

// A faint shade with soft corners, so a blank button still shows that it
// is down.
QImage blank_pressed()
{
    return draw([](int x, int y) {
        if (is_corner(x, y))
            return QColor(0, 0, 0, 0);
        if (on_frame(x, y))
            return QColor(0, 0, 0, 0x30);
        return QColor(0, 0, 0, 0x50);
    });
}

} // namespace

std::vector<gui_image> button_frames()
{
    return { { "gui/button/dark_normal.png", dark_normal() }, { "gui/button/dark_pressed.png", dark_pressed() },
        { "gui/button/header_normal.png", header_normal() }, { "gui/button/header_pressed.png", header_pressed() },
        { "gui/button/blank_normal.png", blank_normal() }, { "gui/button/blank_pressed.png", blank_pressed() } };
}
