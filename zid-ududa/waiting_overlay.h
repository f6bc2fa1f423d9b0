#pragma once
// The dimming overlay that covers the window while it waits for Photoshop or
// for a LUT export: a large upper text with animated dots and a smaller lower
// text naming the current step.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace hv {

// Where the overlay draws its three texts, for an overlay of `size` whose
// upper text is `top_width` pixels wide in the upper font.
struct overlay_text_boxes {
    QRect top;
    QRect dots;
    QRect bottom;
};
overlay_text_boxes overlay_text_layout(QSize size, int top_width);

class photoshop_waiting_overlay : public QWidget {
    Q_OBJECT
public:
    // Hides its overlay when destroyed: shared by the deferred work of one
    // action, so the overlay hides when the last holder lets go. An overlay
    // deleted meanwhile is left alone.
    class auto_hider {
    public:
        explicit auto_hider(photoshop_waiting_overlay* overlay);
        ~auto_hider();
        auto_hider(auto_hider const&) = delete;
        auto_hider& operator=(auto_hider const&) = delete;

    private:
        QPointer<photoshop_waiting_overlay> overlay;
    };

    photoshop_waiting_overlay(bool animate, QWidget* parent);
    ~photoshop_waiting_overlay() override;

    void set_text_top(QString const& text);
    void set_text_bot(QString const& text);

    // Sets the lower text, shows the overlay and lets it paint before the
    // caller starts blocking work. `overlay` must not be null.
    static std::shared_ptr<auto_hider> auto_show(photoshop_waiting_overlay* overlay, QString const& text_bot);

    QString const& top_text() const { return text_top; }
    QString const& bottom_text() const { return text_bot; }
    QString const& dots_text() const { return dots; }
    bool animating() const { return animation.isActive(); }

    // One tick of the animation: the dots grow to three and start again.
    void step_dots();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_top;
    QString text_bot;
    QString dots;
    QTimer animation;
    bool animate;
    int dot_counter = 0;
};

} // namespace hv

// The export overlay: the same overlay under a name of its own.
class widget_overlay : public hv::photoshop_waiting_overlay {
    Q_OBJECT
public:
    using hv::photoshop_waiting_overlay::photoshop_waiting_overlay;
    ~widget_overlay() override;
};
