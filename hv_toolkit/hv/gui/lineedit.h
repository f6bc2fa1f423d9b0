#pragma once
// A dark line edit whose border colour is a member: the owner changes
// `border_color` (to mark an invalid entry, say) and calls update_style().
#include <QColor>
#include <QLineEdit>

namespace hv {

class lineedit : public QLineEdit {
    Q_OBJECT
public:
    explicit lineedit(QWidget* parent);
    lineedit(QString const& text, QWidget* parent);

    void update_style();

    QColor default_border_color;
    QColor border_color;
};

} // namespace hv
