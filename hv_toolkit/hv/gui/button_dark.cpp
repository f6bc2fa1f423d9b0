/*
 * Builds each dark button's style sheet from parts. update_stylesheet joins style_base with the
 * optional checked and pressed rules, fills the type and alignment placeholders, appends a
 * disabled rule, and then fills the remaining placeholder with padding and text colour. Every
 * setter stores its value and rebuilds the sheet, and the flat and round subclasses swap parts and
 * rebuild after the base constructor. Icons are icon_highlighter paint callbacks, chosen per state
 * by a lambda and drawn over the QPushButton painting before custom_paint. Mouse handling adds
 * hold-to-check, unchecking inside exclusive groups, and the on_release callback.
 */
#include "hv/gui/button_dark.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace hv {

namespace {

QString dark_base(bool padding)
{
    // %1 is the type in the image name, %2 the text alignment, and %3 the slot inside the
    // QPushButton rule for extra padding and colour.
    return QString("QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/"
                   "button/%1_normal.png) 3 stretch;text-align:%2;%3;background:transparent;")
        + (padding ? "padding: 0.25em 1em;" : "")
        + "}QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid "
          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
}

QString const flat_base = "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/"
                          "gui/button/blank_normal.png) 3 stretch;font-size:12px;}QPushButton::hover{color:#d0d0d0;}"
                          "QToolTip{border:1px solid "
                          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);"
                          "font-size:10px;}";
QString const flat_checked_rule
    = "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}";
QString const flat_pressed_rule = "QPushButton::checked      {color:rgb(228,228,228);}";
QString const round_base
    = "QPushButton{color:rgb(146,152,148);border:1px solid "
      "rgb(75,75,75);background-color:rgb(68,68,68);border-radius:5px;font-size:12px;}QPushButton::checked{color:#"
      "d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(113,113,113);}QPushButton::hover{color:#d0d0d0;"
      "border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}QToolTip{border:1px solid "
      "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);font-size:10px;}";

// QString::arg warns about a text without placeholders; the flat and round
// sheets have none, and filling them must leave them as they are.
bool has_placeholder(QString const& s)
{
    static QRegularExpression const placeholder("%\\d");
    return s.contains(placeholder);
}

} // namespace

bool button_dark::enable_padding = true;

button_dark::button_dark(QWidget* parent)
    : button_dark(QString(), parent)
{
}

button_dark::button_dark(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
    , style_base(dark_base(enable_padding))
{
    // The sheet is built at once from the default type "dark" and centred text.
    update_stylesheet();
    setFocusPolicy(Qt::NoFocus);
}

void button_dark::set_type(QString const& new_type)
{
    type = new_type;
    update_stylesheet();
}

void button_dark::set_text_align(QString const& align)
{
    text_align = align;
    update_stylesheet();
}

void button_dark::set_style(bool frame, bool checked_border, bool highlight, bool pressed_border)
{
    checked_frame = frame;
    checked_image = checked_border;
    highlight_checked = highlight;
    pressed_image = pressed_border;
    update_stylesheet();
}

void button_dark::set_extra_padding(int pixels)
{
    extra_padding = pixels;
    update_stylesheet();
}

void button_dark::set_text_color(pixel_argb const& color)
{
    text_color = color;
    text_color_set = true;
    update_stylesheet();
}

void button_dark::reset_text_color()
{
    text_color_set = false;
    update_stylesheet();
}

Qt::KeyboardModifiers button_dark::modifiers() const { return Qt::KeyboardModifiers(pressed_modifiers); }

void button_dark::update_stylesheet()
{
    QString sheet = style_base;
    if (checked_image)
        sheet += checked_rule;
    if (pressed_image)
        sheet += pressed_rule;
    // With the dark base, the sheet holds %1 (also in the checked and pressed rules), %2 and %3.
    // arg(type, text_align) replaces every occurrence of the two lowest, so "dark" yields
    // dark_normal.png and dark_pressed.png, and %3 is left for the second fill.
    if (has_placeholder(sheet))
        sheet = sheet.arg(type, text_align);
    QString extra;
    // Example: 6 gives "padding-left: 6px; padding-right: 6px;", since arg fills both occurrences
    // of %1.
    if (extra_padding != 0)
        extra += padding_rule.arg(extra_padding);
    if (text_color_set) {
        // In the dark sheet this lands after the base colour inside the same rule, so it takes
        // precedence.
        extra += QString("color:rgba(%1,%2,%3,%4);")
                     .arg(text_color.r())
                     .arg(text_color.g())
                     .arg(text_color.b())
                     .arg(text_color.a());
        // The coloured rule is filled before it joins the sheet, so it adds no placeholder;
        // disabled text shows the chosen colour at 50% alpha.
        sheet += disabled_rule_colored.arg(text_color.r()).arg(text_color.g()).arg(text_color.b());
    } else {
        sheet += disabled_rule;
    }
    if (has_placeholder(sheet))
        sheet = sheet.arg(extra);
    setStyleSheet(sheet);
}

// Example: left 4, right 4 and a 16-wide icon fix the width at 24.
void button_dark::adjust_width_to_icon(int left, int right) { setFixedWidth(left + right + icon.width); }

void button_dark::set_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    icon.color = color;
    icon.highlight_color = highlight_color;
    icon.set_path(path);
    icon_paint = icon.get_custom_paint_ex(x, y);
    update();
}

void button_dark::set_multicolor_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    // The flag is set before set_icon loads the path, and set_icon does not reset it.
    icon.multicolor = true;
    set_icon(path, x, y, highlight_color, color);
}

void button_dark::set_checked_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    checked_icon.color = color;
    checked_icon.highlight_color = highlight_color;
    checked_icon.set_path(path);
    // The checked icon replaces the checked frame image; the sheet shows it at
    // its next rebuild.
    checked_image = false;
    // Both callbacks are built now with this call's x and y, so the unchecked icon is also placed
    // at these coordinates instead of set_icon's.
    icon_paint = [checked = checked_icon.get_custom_paint_ex(x, y), plain = icon.get_custom_paint_ex(x, y)](
                     QPainter& p, QPushButton* b) {
        if (b->isChecked())
            checked(p, b);
        else
            plain(p, b);
    };
    update();
}

void button_dark::set_multicolor_checked_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    checked_icon.multicolor = true;
    set_checked_icon(path, x, y, highlight_color, color);
}

void button_dark::set_pressed_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    pressed_icon.color = color;
    pressed_icon.highlight_color = highlight_color;
    pressed_icon.set_path(path);
    // Like the checked variant, this replaces icon_paint; the plain icon is rebuilt at this call's
    // x and y.
    icon_paint = [pressed = pressed_icon.get_custom_paint_ex(x, y), plain = icon.get_custom_paint_ex(x, y)](
                     QPainter& p, QPushButton* b) {
        if (b->isDown())
            pressed(p, b);
        else
            plain(p, b);
    };
    update();
}

void button_dark::set_multicolor_pressed_icon(
    QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& color)
{
    pressed_icon.multicolor = true;
    set_pressed_icon(path, x, y, highlight_color, color);
}

void button_dark::mousePressEvent(QMouseEvent* event)
{
    // Kept for modifiers() while the button is held; the ordinary release path resets it to 0.
    pressed_modifiers = int(event->modifiers());
    if (isCheckable() && hold_to_check) {
        // With hold_to_check on a checkable button, right and left presses return before the base
        // handler, so neither emits pressed or sets the down state; other mouse buttons fall
        // through.
        if (event->button() == Qt::RightButton) {
            setChecked(!isChecked());
            return;
        }
        if (event->button() == Qt::LeftButton) {
            setChecked(true);
            return;
        }
    }
    QAbstractButton::mousePressEvent(event);
}

void button_dark::mouseReleaseEvent(QMouseEvent* event)
{
    QButtonGroup* const buttons = group();
    // Only a checked button that is its exclusive group's checked member, with uncheck_in_group
    // on, takes this path.
    if (buttons && buttons->exclusive() && uncheck_in_group && buttons->checkedButton() == this && isChecked()) {
        // An exclusive group would keep its last checked button checked.
        buttons->setExclusive(false);
        QAbstractButton::mouseReleaseEvent(event);
        setChecked(false);
        buttons->setExclusive(true);
        if (on_release)
            on_release(event);
        return;
    }
    // This pairs with the left press above, so the check lasts only while the left button is held.
    if (isCheckable() && isChecked() && hold_to_check && event->button() == Qt::LeftButton)
        setChecked(false);
    // on_release runs before the base release, so it sees the checked state before any toggle by
    // the click.
    if (on_release)
        on_release(event);
    QAbstractButton::mouseReleaseEvent(event);
    pressed_modifiers = 0;
}

void button_dark::paintEvent(QPaintEvent* event)
{
    // With paint_button false, only the icon and custom_paint are drawn, in that order.
    if (paint_button)
        QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_paint)
        icon_paint(painter, this);
    if (custom_paint)
        custom_paint(painter);
}

// Every proposed drag is accepted, so the drop reaches dropEvent.
void button_dark::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void button_dark::dropEvent(QDropEvent* event)
{
    if (on_drop)
        on_drop(event);
    else
        QWidget::dropEvent(event);
}

button_dark_flat::button_dark_flat(QString const& text, QWidget* parent)
    : button_dark(text, parent)
{
    // The base constructor already applied the dark sheet; these parts replace its base and both
    // rules.
    style_base = flat_base;
    checked_rule = flat_checked_rule;
    pressed_rule = flat_pressed_rule;
    setContentsMargins(0, 0, 0, 0);
    // Applied at once, so a flat button never shows the dark frame.
    update_stylesheet();
}

button_dark_round::button_dark_round(QString const& text, QWidget* parent)
    : button_dark_flat(text, parent)
{
    // The flat checked and pressed rules are kept; they follow round_base in the sheet, so with
    // checked_image on they set the checked text colour.
    style_base = round_base;
    update_stylesheet();
}

} // namespace hv
