#pragma once
// A container that frames a layout with a nine-slice border image, optionally
// without the top edge.
#include <QWidget>

class QLayout;

namespace hv {

class panel : public QWidget {
    Q_OBJECT
public:
    panel(QLayout* content, bool topless, QWidget* parent);
};

} // namespace hv
