/*
 * Builds check-box style sheets. checkbox_style_sheet fills a head rule with spacing and text
 * colour, then picks one indicator rule set from the images and colour it is given; checkbox::init
 * applies the result. checkbox_flat paints after the base check box, drawing one of three state
 * images into the box that checkbox_flat_box derives from the checked image's size.
 */
#include "hv/gui/checkbox.h"

#include <QPainter>

namespace hv {

namespace {

// Unchecked indicators are 14 px plus a 1 px border and checked ones 10 px plus a 3 px border,
// both 16 px across, so the indicator keeps its size between states.
QString const image_rules
    = "QCheckBox::indicator:enabled:unchecked{image:url(%3);border:1px solid rgb(99,99,99);width:14px;height:14px;}"
      "QCheckBox::indicator:enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}"
      "QCheckBox::indicator:!enabled:unchecked{image:url(%3);border:1px solid "
      "rgb(99,99,99);width:14px;height:14px;}"
      "QCheckBox::indicator:!enabled:checked{image:url(%2);border:3px solid "
      "rgb(255,255,255);width:10px;height:10px;}";

QString const checked_image_rules
    = "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
      "QCheckBox::indicator:enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}"
      "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
      "QCheckBox::indicator:!enabled:checked{image:url(%2);border:3px solid "
      "rgb(255,255,255);width:10px;height:10px;}";

QString const standard_rules = "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                               "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
                               "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/"
                               "disabled_unchecked.png);}"
                               "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";

QString const colour_rules = "QCheckBox::indicator:unchecked{background-color:rgba(%2,%3,%4,%5);border:1px solid "
                             "rgb(99,99,99);width:14px;height:14px;}"
                             "QCheckBox::indicator:checked{background-color:rgba(%2,%3,%4,%5);border:3px solid "
                             "rgb(255,255,255);width:10px;height:10px;}";

} // namespace

QString checkbox_style_sheet(int spacing, QColor const& indicator_color, QString const& checked_image,
    QString const& unchecked_image, QColor const& text_color)
{
    // Only the red, green and blue of text_color are used; its alpha is dropped.
    QString const head = QString("QCheckBox{spacing:%1px;color:rgb(%2,%3,%4);margin: 2px 0px 2px 2px;}"
                                 "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb("
                                 "47,47,47);}")
                             .arg(spacing)
                             .arg(text_color.red())
                             .arg(text_color.green())
                             .arg(text_color.blue());
    // One multi-argument arg fills %2 and %3 at once, so a '%' inside an image
    // path is left alone; the standard rules have nothing to fill.
    if (!checked_image.isEmpty() && !unchecked_image.isEmpty())
        return head + image_rules.arg(checked_image, unchecked_image);
    // A checked image alone keeps the standard unchecked images; an unchecked image without a
    // checked one is not used, and the choice falls through to the colour.
    if (!checked_image.isEmpty())
        return head + checked_image_rules.arg(checked_image);
    if (indicator_color == QColor(0, 0, 0, 0))
        return head + standard_rules;
    // Each single-argument arg fills the lowest remaining number, %2 to %5, in both rules; e.g.
    // QColor(200,0,0) gives rgba(200,0,0,255).
    return head
        + colour_rules.arg(indicator_color.red())
              .arg(indicator_color.green())
              .arg(indicator_color.blue())
              .arg(indicator_color.alpha());
}

checkbox::checkbox(QString const& text, QWidget* parent, bool checked)
    : QCheckBox(text, parent)
{
    init(4, QColor(0, 0, 0, 0), "", "", QColor(198, 213, 210));
    setChecked(checked);
}

void checkbox::init(int spacing, QColor const& indicator_color, QString const& checked_image,
    QString const& unchecked_image, QColor const& text_color)
{
    setStyleSheet(checkbox_style_sheet(spacing, indicator_color, checked_image, unchecked_image, text_color));
}

void checkbox::set_spacing(int spacing)
{
    init(spacing, QColor(0, 0, 0, 0), "", "", QColor(198, 213, 210));
}

QRect checkbox_flat_box(QSize image_size, int widget_height)
{
    // An empty image, such as a default QImage, gives an empty box, and paintEvent then draws no
    // state image.
    if (image_size.isEmpty())
        return QRect();
    double const aspect = double(image_size.width()) / image_size.height();
    // About 714 (9999 / 14) is the aspect at which a 14-high box would pass 9999 wide; beyond it
    // the width is capped and the height shrinks, so a 20000 x 10 image gives 9999 x 4. A 1 x 100
    // image gives width int(0.14) = 0, an empty box.
    QSize const box = aspect > 9999.0 / 14 ? QSize(9999, int(9999 / aspect)) : QSize(int(aspect * 14), 14);
    // Example: a 28 x 14 image in a widget 20 high gives QRect(0, 3, 28, 14).
    return QRect(QPoint(0, widget_height / 2 - box.height() / 2), box);
}

void checkbox_flat::paintEvent(QPaintEvent* event)
{
    // The base paints the text and its sheet indicator first; the state image is drawn over them
    // at the left edge.
    QCheckBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // All three images are scaled into the box measured from checked_state_image, whatever their
    // own sizes.
    QRect const box = checkbox_flat_box(checked_state_image.size(), height());
    if (box.isEmpty())
        return;
    // The disabled image is chosen ahead of the checked state.
    QImage const& image = testAttribute(Qt::WA_Disabled) ? disabled_state_image
        : isChecked()                                     ? checked_state_image
                                                          : unchecked_state_image;
    painter.drawImage(box, image);
}

} // namespace hv
