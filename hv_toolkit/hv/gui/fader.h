#pragma once
// Faders: sliders over a real-valued range, linear or logarithmic (position =
// log10(value) x 100000), with a default value that a right click restores and
// callbacks for value changes, presses and releases. The wheel and the keys
// never move them. `fader_long` and `fader_normal_vertical` show one frame of
// a pre-rendered strip image chosen by the position; `fader_long_round` draws
// a groove, a default mark, a knob image and an optional value text.
// `fader_normal_vertical_texts` stacks a vertical fader between two labels.
#include <QImage>
#include <QSlider>
#include <functional>

namespace hv {

class fader : public QSlider {
    Q_OBJECT
public:
    fader(double minimum, double maximum, double default_value, bool logarithmic, QString const& image_path);
    fader(double minimum, double maximum, double default_value, bool logarithmic, QString const& image_path,
        QString const& second_image_path);

    // Clamped to the range in linear mode; ignored outside it, or when it
    // rounds to the same whole number as the current value, in logarithmic
    // mode. With `notify` the value callback hears of it; without, the next
    // paint does not report it.
    void set_value(float value, bool notify);
    // The real value of the current position.
    float real_value() const;
    float real_value(int position) const;

    QImage image;
    QImage second_image;
    double default_value;
    int painted_value;
    bool logarithmic;
    // Called first in every paint with the image origin, which it may move.
    std::function<void(QPainter&, int&, int&)> paint_underlay;
    std::function<void(float)> on_value_changed;
    std::function<void(float)> on_left_release;
    std::function<void(float)> on_press;
    std::function<void(float)> on_any_release;
    // Replaces the reset to the default value.
    std::function<void()> on_right_click;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // Dragging moves the position without a callback: the paints report it,
    // at once or through a 1 ms timer.
    void report_painted_change(bool deferred);
    // Draws the strip's frame for the position: `first_source` is where frame
    // 0 shows `size` pixels of the strip, each further frame `frame_step` on.
    void paint_strip(QSize size, QPoint first_source, QPoint frame_step);
};

// Which of the strip's 121 frames shows `position`: 0 at the minimum, 120 at
// the maximum.
int fader_frame_index(int position, int minimum, int maximum);

class fader_long : public fader {
public:
    fader_long(double minimum, double maximum, double default_value, bool logarithmic);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class fader_normal_vertical : public fader {
public:
    fader_normal_vertical(double minimum, double maximum, double default_value, bool logarithmic, bool center_mark);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class fader_long_round : public fader {
public:
    // `label` holds %1 for the shown number, which runs from `display_low` at
    // the minimum through `display_mid` to `display_high`; an empty label
    // shows no text.
    fader_long_round(double minimum, double maximum, double default_value, bool logarithmic,
        QString const& knob_image_path, QString const& label, float display_low, float display_mid, float display_high,
        int decimals);

    // The number the label shows for a real value.
    float shown_number(float real) const;

    QString label;
    float display_low;
    float display_mid;
    float display_high;
    int decimals;
    // Replaces the three-point mapping when set.
    std::function<float(float)> display_value;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class fader_normal_vertical_texts : public QWidget {
public:
    // Empty texts leave their label out.
    fader_normal_vertical_texts(double minimum, double maximum, double default_value, bool logarithmic,
        bool center_mark, QString const& top_text, QString const& bottom_text);

    fader_normal_vertical* fader;
};

} // namespace hv
