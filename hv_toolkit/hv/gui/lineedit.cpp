/*
 * A QLineEdit in the toolkit's dark style sheet, which update_style rebuilds from border_color
 * each time it is called.
 */
#include "hv/gui/lineedit.h"

namespace hv {

lineedit::lineedit(QWidget* parent)
    : lineedit(QString(), parent)
{
}

lineedit::lineedit(QString const& text, QWidget* parent)
    : QLineEdit(text, parent)
    , default_border_color(99, 99, 99)
    , border_color(default_border_color)
{
    // Turns off the focus rectangle macOS draws around a focused line edit, so only the sheet's
    // border shows.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    update_style();
}

void lineedit::update_style()
{
    // The selector is the class name as style sheets write it ("::" as "--"),
    // matched through this class's own meta-object.
    QString const color = QString("%1,%2,%3").arg(border_color.red()).arg(border_color.green()).arg(border_color.blue());
    // Only the enabled border takes border_color; a disabled edit always gets the fixed grey
    // border, whatever the colour.
    setStyleSheet(QString("hv--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                          "rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: "
                          "#000;}hv--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: "
                          "rgb(47,47,47);    color: rgb(100,100,100);}QToolTip{border:1px solid "
                          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}")
                      .arg(color));
}

} // namespace hv
