#include "support/window_driving.h"

#include <QHelpEvent>
#include <QTextDocument>

namespace tw_test {

void hover(QWidget& widget, QPoint at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

QLabel* shown_tool_tip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qtooltip_label" && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

QString read_text(QLabel const& label)
{
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

} // namespace tw_test
