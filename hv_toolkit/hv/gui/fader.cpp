/*
 * Implements a family of sliders whose integer QSlider position stands for a real value: the value
 * itself in linear mode, or log10 of the value times 100000 in logarithmic mode, turned back by
 * real_value. set_value moves the position from code, and mouse releases and right clicks tell the
 * owner through the std::function callbacks. Subclasses paint themselves and then call
 * report_painted_change, which compares the position with painted_value to report moves made by
 * dragging. The strip faders pick their image frame with fader_frame_index.
 */
#include "hv/gui/fader.h"

#include "hv/gui/layout.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace hv {

namespace {

// Example: a range of 1 to 1000 maps to positions 0 to 300000, and 10 maps to 100000.
int log_position(double value) { return int(std::log10(value) * 100000); }

QString const long_sheet = "QSlider::groove:horizontal{height: 14px; background: rgba(255,255,255,64); margin: 2px "
                           "0;}QSlider::handle:horizontal{background: rgba(127,127,127,127); width: 35px; margin: "
                           "-2px 0;}QToolTip{border:1px solid "
                           "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
QString const vertical_sheet = "QSlider::groove:vertical{ width:14px;background:rgba(255,255,255, 64);margin:  0px   "
                               "2px 0px   0px;}QSlider::handle:vertical{height:35px;background:rgba(127,127,127,127);"
                               "margin:  0px  -2px 0px   0px;}";

} // namespace

fader::fader(double minimum, double maximum, double default_value_, bool logarithmic_, QString const& image_path)
    : QSlider(nullptr)
    , image(image_path)
    , default_value(default_value_)
    , painted_value(int(default_value_))
    , logarithmic(logarithmic_)
{
    setFocusPolicy(Qt::NoFocus);
    setOrientation(Qt::Horizontal);
    if (logarithmic)
        setRange(log_position(minimum), log_position(maximum));
    else
        setRange(int(minimum), int(maximum));
    // Called with notify, but no callback can be set yet, so nothing is reported.
    set_value(float(default_value), true);
}

fader::fader(double minimum, double maximum, double default_value_, bool logarithmic_, QString const& image_path,
    QString const& second_image_path)
    : fader(minimum, maximum, default_value_, logarithmic_, image_path)
{
    second_image = QImage(second_image_path);
}

// Inverse of the position mapping: in logarithmic mode position 150000 gives 10^1.5, about 31.62.
float fader::real_value(int position) const
{
    if (logarithmic)
        return float(std::pow(10.0, position / 100000.0));
    return float(position);
}

float fader::real_value() const { return real_value(value()); }

void fader::set_value(float v, bool notify)
{
    // NaN has no position, and casting it to int is undefined.
    if (std::isnan(v))
        return;
    int position;
    float reported;
    if (logarithmic) {
        if (v < real_value(minimum()) || v > real_value(maximum()))
            return;
        // Compares rounded values, so with the current value at 31.62 a request for 32.2 is
        // dropped, since both round to 32.
        if (std::nearbyint(v) == std::nearbyint(real_value()))
            return;
        position = int(log10f(v) * 100000.0f);
        reported = v;
    } else {
        // Beyond the int range (infinity too) no position can equal it, and
        // the cast would be undefined: it is clamped below instead.
        bool const representable = v > -2147483648.0f && v < 2147483648.0f;
        if (representable && value() == int(v))
            return;
        // reported carries the clamped value, e.g. 150 on a range of 0 to 100 moves to position
        // 100 and reports 100.
        reported = v < float(minimum()) ? float(minimum()) : std::min(v, float(maximum()));
        position = int(reported);
    }
    setValue(position);
    // Without notify, painted_value takes the new position, so the next paint's
    // report_painted_change sees no change to report.
    if (!notify)
        painted_value = position;
    else if (on_value_changed)
        on_value_changed(reported);
}

void fader::mousePressEvent(QMouseEvent* event)
{
    // The base class handles the press first, so on_press sees the position it leaves.
    QSlider::mousePressEvent(event);
    if (on_press)
        on_press(real_value());
}

void fader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && on_left_release)
        on_left_release(real_value());
    if (event->button() == Qt::RightButton) {
        if (on_right_click)
            on_right_click();
        else
            set_value(float(default_value), true);
    }
    if (on_any_release)
        on_any_release(real_value());
    // Every release of any button reports the current value here, after the button-specific
    // callbacks and any reset to the default.
    if (on_value_changed)
        on_value_changed(real_value());
    emit sliderReleased();
    QSlider::mouseReleaseEvent(event);
}

void fader::wheelEvent(QWheelEvent*) { }

void fader::keyPressEvent(QKeyEvent*) { }

void fader::keyReleaseEvent(QKeyEvent*) { }

void fader::report_painted_change(bool deferred)
{
    // painted_value is updated whether or not anything was reported, so paints report a given
    // change at most once.
    if (on_value_changed && painted_value != value()) {
        if (deferred) {
            // The timer is tied to this fader, so it never fires after the fader is gone. It reads
            // the value when it fires, not at paint time.
            QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
                if (on_value_changed)
                    on_value_changed(real_value());
            });
        } else {
            on_value_changed(real_value());
        }
    }
    painted_value = value();
}

void fader::paint_strip(QSize size, QPoint first_source, QPoint frame_step)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    int y = 0;
    if (paint_underlay)
        paint_underlay(painter, x, y);
    // Example: position 150000 on a range of 0 to 300000 is frame 60; with fader_long that reads
    // the source rect at (30, 9 + 60 x 40) = (30, 2409).
    int const frame = fader_frame_index(value(), minimum(), maximum());
    if (testAttribute(Qt::WA_Disabled))
        painter.setOpacity(0.5);
    painter.drawImage(QRect(QPoint(x, y), size), image, QRect(first_source + frame_step * frame, size));
}

int fader_frame_index(int position, int minimum, int maximum)
{
    return int((float(position - minimum) / float(maximum - minimum)) * 120);
}

fader_long::fader_long(double minimum, double maximum, double default_value_, bool logarithmic_)
    : fader(minimum, maximum, default_value_, logarithmic_, ":/gui/fader/fader_long_no_center_mark.png")
{
    setStyleSheet(long_sheet);
    // The fixed size matches the 294x22 frame painted from the strip.
    setFixedSize(294, 22);
}

void fader_long::paintEvent(QPaintEvent*)
{
    paint_strip(QSize(294, 22), QPoint(30, 9), QPoint(0, 40));
    report_painted_change(true);
}

fader_normal_vertical::fader_normal_vertical(
    double minimum, double maximum, double default_value_, bool logarithmic_, bool center_mark)
    : fader(minimum, maximum, default_value_, logarithmic_,
        QString(":/gui/fader/fader_normal_%1center_mark_vertical.png").arg(center_mark ? "" : "no_"))
{
    setStyleSheet(vertical_sheet);
    setFixedSize(22, 230);
    setOrientation(Qt::Vertical);
}

void fader_normal_vertical::paintEvent(QPaintEvent*)
{
    // The vertical strip's frames lie side by side, 40 pixels apart, and the change is reported at
    // once rather than through the timer.
    paint_strip(QSize(22, 230), QPoint(9, 10), QPoint(40, 0));
    report_painted_change(false);
}

fader_long_round::fader_long_round(double minimum, double maximum, double default_value_, bool logarithmic_,
    QString const& knob_image_path, QString const& label_, float display_low_, float display_mid_, float display_high_,
    int decimals_)
    : fader(minimum, maximum, default_value_, logarithmic_, knob_image_path)
    , label(label_)
    , display_low(display_low_)
    , display_mid(display_mid_)
    , display_high(display_high_)
    , decimals(decimals_)
{
}

float fader_long_round::shown_number(float real) const
{
    if (display_value)
        return display_value(real);
    // Equal low and high bounds turn the mapping off and show the real value itself.
    if (display_low == display_high)
        return real;
    // Piecewise linear over the position range: with range 0 to 100, low -10, mid 0 and high 10,
    // the value 25 gives t 0.25 and shows -5, and 75 shows 5.
    float const t = (real - float(minimum())) / float(maximum() - minimum());
    if (t < 0.5f)
        return display_low + (display_mid - display_low) * 2 * t;
    return display_mid + (display_high - display_mid) * 2 * (t - 0.5f);
}

void fader_long_round::paintEvent(QPaintEvent*)
{
    int const w = width();
    int const h = height();
    bool const with_text = !label.isEmpty();
    // The knob is a square 5 pixels shorter than the widget, and 20 pixels shorter again when a
    // text band sits on top.
    int const knob = h - 5 - (with_text ? 20 : 0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int x = 0;
    int y = 0;
    if (paint_underlay)
        paint_underlay(painter, x, y);
    if (testAttribute(Qt::WA_Disabled))
        painter.setOpacity(0.5);

    if (with_text) {
        painter.setPen(QColor(228, 228, 228));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(75);
        painter.setFont(font);
        QString const text = label.arg(double(shown_number(real_value())), 0, 'f', decimals);
        painter.drawText(QRectF(0, 0, w, h), text, QTextOption());
    }

    QColor const mark(80, 80, 80);
    painter.setPen(QPen(mark, 2.0));
    double const default_t = (default_value - minimum()) / (maximum() - minimum());
    // Offsets by half a knob so the mark lies under the knob's centre when the fader sits at its
    // default.
    int const default_x = int(knob / 2 + (w - knob) * default_t);
    painter.drawLine(default_x, with_text ? 17 : -3, default_x, h);

    painter.setPen(QPen(mark, 1.0));
    painter.setBrush(QColor(56, 56, 56));
    painter.drawRoundedRect(QRectF(1, with_text ? 21 : 1, w - 2, knob - 2), knob / 2, knob / 2);

    float const t = float(value() - minimum()) / float(maximum() - minimum());
    // knob_x runs from 0 at the minimum to w minus knob at the maximum, so the knob stays inside
    // the widget.
    int const knob_x = int(float(w - knob) * t);
    painter.drawImage(QRect(knob_x, with_text ? 20 : 0, knob, knob), image);
    painter.end();
    report_painted_change(true);
}

fader_normal_vertical_texts::fader_normal_vertical_texts(double minimum, double maximum, double default_value,
    bool logarithmic, bool center_mark, QString const& top_text, QString const& bottom_text)
    : QWidget(nullptr)
{
    // Each non-empty text adds a 20-pixel row to the 230-pixel fader, the same height its label's
    // row gets below.
    setFixedSize(22, 230 + (top_text.isEmpty() ? 0 : 20) + (bottom_text.isEmpty() ? 0 : 20));
    auto* const cells = new qt::layout(1, false);
    auto add_text = [&](QString const& text) {
        if (text.isEmpty())
            return;
        auto* const label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        cells->add(label, make_property_vector(qt::property::row_height = 20));
    };
    add_text(top_text);
    fader = new fader_normal_vertical(minimum, maximum, default_value, logarithmic, center_mark);
    cells->add(fader, make_property_vector());
    add_text(bottom_text);
    setLayout(cells);
}

} // namespace hv
