#pragma once
// Two small labels of the dialogs: one whose painting the owner can replace by
// a function, and one that reports a left press as a click and can underline
// itself under the mouse, so it reads as a link.
#include <QLabel>
#include <functional>

class QPainter;

namespace hv {

class label : public QLabel {
public:
    label(QString const& text, QWidget* parent);
    ~label() override;

    // When set, replaces the label's own painting (text and pixmap) entirely.
    std::function<void(QPainter&)> paint_function;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class clickable_label : public QLabel {
    Q_OBJECT
public:
    clickable_label(QString const& text, bool hover_underline, QWidget* parent);
    ~clickable_label() override;

    void apply_style(bool underline);

signals:
    void clicked();

protected:
    // A left press is the click: the release does not matter.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool const hover_underline;
};

} // namespace hv
