#pragma once
// Dark combo boxes: `combobox` signals clicks and can ignore the mouse wheel;
// `button_combobox` is painted by a callback and toggles a drop-down panel of
// its own; `combobox_lineedit` selects its whole text when it gains focus.
#include <QComboBox>
#include <QLineEdit>
#include <functional>

namespace hv {

// The sheet every `combobox` applies.
extern QString const combobox_style_sheet;

class combobox : public QComboBox {
    Q_OBJECT
public:
    combobox(bool ignore_wheel, QWidget* parent);

    bool const ignore_wheel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

class button_combobox : public QComboBox {
    Q_OBJECT
public:
    // `drop_panel` is a frameless window owned by the combo box, shown just
    // below it.
    explicit button_combobox(QWidget* parent = nullptr);

    std::function<void(QPainter&)> paint;
    // Free for the owner's painter, e.g. the face's caption.
    QString text;
    // Set by the owner to let the next showPopup only repaint, e.g. when the
    // owner opened or closed the drop-down panel itself.
    bool skip_popup_toggle = false;
    QWidget drop_panel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;
};

class combobox_lineedit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace hv
