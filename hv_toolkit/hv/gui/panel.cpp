#include "hv/gui/panel.h"

#include <QVBoxLayout>

namespace hv {

panel::panel(QLayout* content, bool topless, QWidget* parent)
    : QWidget(parent)
{
    auto* const content_widget = new QWidget;
    content_widget->setLayout(content);

    auto* const own = new QVBoxLayout(this);
    own->setSpacing(0);
    own->setContentsMargins(0, 0, 0, 0);

    // The sheet reaches the frame by its object name, so the border image is
    // not inherited by the panel's content.
    auto* const frame = new QWidget;
    QString const suffix = topless ? "_topless" : "";
    frame->setObjectName("hv--panel" + suffix);
    setStyleSheet(QString("#hv--panel%1 {border-style:solid; border-width:3px; "
                          "border-image:url(:/gui/panel/border%1.png) 3 stretch;}")
                      .arg(suffix));

    auto* const frame_layout = new QVBoxLayout(frame);
    frame_layout->setSpacing(0);
    frame_layout->setContentsMargins(3, topless ? 0 : 3, 3, 3);
    frame_layout->addWidget(content_widget, 1);
    own->addWidget(frame, 1);
}

} // namespace hv
