#pragma once
// The icon of a dark button in its three looks (normal, highlighted under the
// mouse, half-transparent when disabled), made from one icon file, and the
// painter that draws the look the button's state asks for. In single-colour
// mode the icon is a mask tinted per look; in multicolour mode it keeps its
// colours and the highlight shifts them so that the pixel nearest `color`
// becomes `highlight_color`.
#include "hv/image/pixel.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QPushButton;

namespace hv {

class icon_highlighter {
public:
    // Draws the highlighter's image for the state of `button`, which must be
    // an hv::button_dark, at (x, y); -1 centres the icon on that axis.
    struct painter {
        icon_highlighter const* owner;
        int x;
        int y;
        void operator()(QPainter& p, QPushButton* button) const;
    };

    icon_highlighter() = default;
    icon_highlighter(icon_highlighter const&) = delete;
    icon_highlighter& operator=(icon_highlighter const&) = delete;

    // A path without a file is kept (and reported on the debug stream); the
    // images then stay null and nothing is drawn.
    void set_path(QString const& path);
    // Reloads and recolours the three images; an empty path keeps the old ones.
    void update();
    // Colours the three images, each a 32-bit ARGB copy of the icon, in place.
    void create_images(
        std::unique_ptr<QImage>& normal, std::unique_ptr<QImage>& highlighted, std::unique_ptr<QImage>& disabled) const;
    // The painter refers to this highlighter, which must outlive it.
    painter get_custom_paint_ex(int x, int y) const;

    // The image for a button's state: disabled beats under the mouse, which
    // beats checked (when the button highlights its checked state).
    QImage const* image_for(QPushButton* button) const;

    pixel_argb color { 0xff000000 };
    pixel_argb highlight_color { 0xff000000 };
    QString path;
    std::unique_ptr<QImage> normal;
    std::unique_ptr<QImage> highlighted;
    std::unique_ptr<QImage> disabled;
    int width = 0;
    bool multicolor = false;
};

// Where an icon of `icon_size` is drawn on a button of `button_size`: scaled
// into a box `icon_box_width` wide (the whole button when below 1) centred on
// the button, or unscaled at (x, y) with -1 centring it on that axis.
QRect icon_target(QSize button_size, QSize icon_size, int x, int y, bool scale_icon, int icon_box_width);

} // namespace hv
