/*
 * Gives the kit's combo boxes their dark sheet and extra behaviour. combobox reports clicks after
 * the base release and can drop wheel events. button_combobox paints only through its callback
 * and, each time the base class opens its list, shows, hides or leaves alone its own drop_panel
 * window. combobox_lineedit selects all its text on focus.
 */
#include "hv/gui/combobox.h"

#include <QPainter>
#include <QTimer>

namespace hv {

QString const combobox_style_sheet
    = "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
      "210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
      "rgb(99,99,99);selection-color:#000;}QComboBox "
      "QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,200);"
      "background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}"
      "QComboBox QAbstractItemView::item{padding-left:0.5em;}QComboBox::drop-down{outline:0px;selection-background-"
      "color:rgb(200,210,200);border-width:0px;border-left:1px solid "
      "rgb(99,99,99);}QComboBox::down-arrow{image:url(:/gui/combobox/"
      "arrow.png);width:20;}QToolTip{border:1px solid "
      "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}QScrollBar:vertical{border: none; "
      "background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }QScrollBar::handle:vertical{border: 1px "
      "solid black; border-radius: 5px; background: rgb(0,0,0); min-height: 20px;}QScrollBar::add-line:vertical{"
      "background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
      "margin;}QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
      "subcontrol-origin: margin;}";

combobox::combobox(bool ignore_wheel_, QWidget* parent)
    : QComboBox(parent)
    , ignore_wheel(ignore_wheel_)
{
    setStyleSheet(combobox_style_sheet);
}

void combobox::mouseReleaseEvent(QMouseEvent* event)
{
    QComboBox::mouseReleaseEvent(event);
    // clicked comes after the base class has handled the release.
    emit clicked();
}

void combobox::wheelEvent(QWheelEvent* event)
{
    // With ignore_wheel set, the event never reaches QComboBox, so scrolling over the box leaves
    // the current item unchanged.
    if (!ignore_wheel)
        QComboBox::wheelEvent(event);
}

button_combobox::button_combobox(QWidget* parent)
    : QComboBox(parent)
{
    // A window of the combo box's own: as a child of another window the
    // panel, a member of this object, would be deleted with that window.
    drop_panel.setParent(this, Qt::Tool | Qt::FramelessWindowHint);
    // The panel starts hidden, so the first showPopup opens it.
    drop_panel.hide();
}

void button_combobox::mousePressEvent(QMouseEvent* event)
{
    // The base press opens the list through showPopup, so the panel has already toggled when
    // clicked is emitted.
    QComboBox::mousePressEvent(event);
    emit clicked();
    update();
}

void button_combobox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (paint)
        paint(painter);
}

void button_combobox::showPopup()
{
    QComboBox::showPopup();
    // The flag covers a single call and is cleared here.
    if (skip_popup_toggle) {
        skip_popup_toggle = false;
    } else if (drop_panel.isHidden()) {
        // height() - 1 puts the panel's top row over the box's bottom row, e.g. at local y 23 for
        // a box 24 high.
        drop_panel.move(mapToGlobal(QPoint(0, height() - 1)));
        drop_panel.show();
        drop_panel.raise();
    } else {
        // A press while the panel is open closes both the panel and the list the base call just
        // opened.
        drop_panel.hide();
        QComboBox::hidePopup();
    }
    update();
}

void combobox_lineedit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // A zero timer defers the selection until after the event that gave focus, which could
    // otherwise place the cursor and clear it.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

} // namespace hv
