#pragma once
// The dark-theme push buttons: `button_dark` styles itself with a sheet built
// from parts (a nine-slice border image named after its type, text alignment,
// padding, text colour, disabled text) and draws an icon in three looks over
// the QPushButton painting. `button_dark_flat` is drawn with the blank frame
// and grey text that lightens when checked; `button_dark_round` is a filled,
// rounded button without frame images.
#include "hv/gui/icon_highlighter.h"
#include "hv/image/pixel.h"

#include <QPushButton>
#include <functional>

namespace hv {

class button_dark : public QPushButton {
    Q_OBJECT
public:
    using img_highlighter = icon_highlighter;

    // Read by each constructor: whether the base sheet pads the text.
    static bool enable_padding;

    explicit button_dark(QWidget* parent);
    button_dark(QString const& text, QWidget* parent);

    void set_type(QString const& type);
    void set_text_align(QString const& align);
    void set_style(bool checked_frame, bool checked_image, bool highlight_checked, bool pressed_image);
    void set_extra_padding(int pixels);
    void set_text_color(pixel_argb const& color);
    void reset_text_color();
    Qt::KeyboardModifiers modifiers() const;
    void update_stylesheet();
    void adjust_width_to_icon(int left, int right);

    // Each icon operation replaces `icon_paint`: set_icon first, then at most
    // one of the checked and pressed icons.
    void set_icon(QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);
    void set_multicolor_icon(
        QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);
    void set_checked_icon(
        QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);
    void set_multicolor_checked_icon(
        QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);
    void set_pressed_icon(
        QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);
    void set_multicolor_pressed_icon(
        QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color);

    QString style_base;
    QString disabled_rule = "QPushButton::disabled{color:rgba(129,136,133,50%);}";
    QString disabled_rule_colored = "QPushButton::disabled{color:rgba(%1,%2,%3,50%);}";
    QString checked_rule = "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/"
                           "%1_pressed.png) 3 stretch;}";
    QString pressed_rule = "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/"
                           "%1_pressed.png) 3 stretch;}";
    QString padding_rule = "padding-left: %1px; padding-right: %1px;";
    QString type = "dark";
    QString text_align = "center";
    img_highlighter icon;
    img_highlighter checked_icon;
    img_highlighter pressed_icon;
    bool checked_frame = false;
    bool highlight_checked = true;
    bool checked_image = true;
    bool pressed_image = true;
    // A checked button of an exclusive group unchecks itself on release.
    bool uncheck_in_group = false;
    int extra_padding = 0;
    pixel_argb text_color { 0xff000000 };
    bool text_color_set = false;
    // Checkable buttons: a left press checks only while held, a right press
    // latches or releases the checked state.
    bool hold_to_check = false;
    int pressed_modifiers = 0;
    std::function<void(QPainter&)> custom_paint;
    std::function<void(QPainter&, QPushButton*)> icon_paint;
    std::function<void(QDropEvent*)> on_drop;
    std::function<void(QMouseEvent*)> on_release;
    bool scale_icon = false;
    int icon_box_width = 0;
    bool paint_button = true;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class button_dark_flat : public button_dark {
    Q_OBJECT
public:
    button_dark_flat(QString const& text, QWidget* parent);
};

class button_dark_round : public button_dark_flat {
    Q_OBJECT
public:
    button_dark_round(QString const& text, QWidget* parent);
};

} // namespace hv
