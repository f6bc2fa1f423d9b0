/*
 * Tests the faders: the linear and logarithmic mapping between real values and integer positions,
 * the strip frame chosen for a position, painting (disabled, with an underlay, and the vertical
 * centre mark), and that wheel and keys are ignored. It also tests when callbacks fire during a
 * drag, the round knob fader with its shown-number mapping, and the vertical fader with texts
 * above and below. A recorder hooks all four value callbacks and logs them as strings in call
 * order, so each check compares an exact call sequence.
 */
#include "hv/gui/fader.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Every callback of a fader, in the order called.
struct recorder {
    explicit recorder(hv::fader& f)
    {
        // std::to_string(float) prints six decimals, which is why expected entries are built
        // through value() or written as "1200.000000".
        f.on_value_changed = [this](float v) { calls.push_back("value " + std::to_string(v)); };
        f.on_press = [this](float v) { calls.push_back("press " + std::to_string(v)); };
        f.on_left_release = [this](float v) { calls.push_back("left " + std::to_string(v)); };
        f.on_any_release = [this](float v) { calls.push_back("any " + std::to_string(v)); };
    }
    // Returns the log and clears it, so each check sees only the calls made since the previous
    // take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

std::string value(float v) { return "value " + std::to_string(v); }

using calls = std::vector<std::string>;

// Waits for the fader's 1 ms report timer.
void wait_for_calls(recorder const& r, size_t count)
{
    // The 10-second deadline turns a report that never comes into a failed check instead of a
    // hang. qWait processes events every 5 ms so the timer can fire.
    QDeadlineTimer const deadline(10000);
    while (r.calls.size() < count && !deadline.hasExpired())
        QTest::qWait(5);
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The event is sent synchronously, so the fader has handled it when send_mouse returns. The
    // held-buttons argument lets a move carry the left button.
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(fader, linear_range_reset_and_clamping)
{
    hv::fader_long f(0, 3000, 1200, false);
    EXPECT_EQ(f.minimum(), 0);
    EXPECT_EQ(f.maximum(), 3000);
    EXPECT_EQ(f.value(), 1200);
    EXPECT_EQ(f.painted_value, 1200);
    // The long horizontal fader has a fixed size of 294 x 22.
    EXPECT_EQ(f.size(), QSize(294, 22));
    EXPECT_EQ(f.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(f.orientation(), Qt::Horizontal);
    EXPECT_FALSE(f.image.isNull());
    recorder r(f);

    // setValue alone logs nothing here. Without a right-click handler, a right release resets the
    // fader to its construction value 1200 and logs value, then the any-release callback, then
    // value again.
    f.setValue(2000);
    QTest::mouseRelease(&f, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(f.value(), 1200);
    EXPECT_EQ(r.take(), (calls { value(1200), "any 1200.000000", value(1200) }));
    // At 1200 already, the reset changes nothing, so only the any-release callback and the closing
    // value report remain.
    QTest::mouseRelease(&f, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(r.take(), (calls { "any 1200.000000", value(1200) }));

    bool right_clicked = false;
    // Once on_right_click is set, a right release calls it instead of resetting, so the value
    // stays 2000.
    f.on_right_click = [&] { right_clicked = true; };
    f.setValue(2000);
    QTest::mouseRelease(&f, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(right_clicked);
    EXPECT_EQ(f.value(), 2000);
    EXPECT_EQ(r.take(), (calls { "any 2000.000000", value(2000) }));

    struct case_ {
        float set;
        int position;
        calls reported;
    };
    // With reporting on, a value is clamped to 0..3000 and reported as given. A value whose
    // position does not change reports nothing, and NaN leaves the position as it was.
    case_ const cases[] = {
        { 4000, 3000, { value(3000) } }, { -5, 0, { value(0) } },
        { 1500.5f, 1500, { value(1500.5f) } }, // reported as given, not truncated
        { 1500.9f, 1500, {} }, // the same position: nothing happens
        { NAN, 1500, {} }, // no value at all: refused
        { INFINITY, 3000, { value(3000) } }, // clamped like any value beyond the range
        { -INFINITY, 0, { value(0) } }, // and below it
        { 3e9f, 3000, { value(3000) } }, // beyond the int range
    };
    for (auto const& c : cases) {
        f.set_value(c.set, true);
        EXPECT_EQ(f.value(), c.position) << c.set;
        EXPECT_EQ(r.take(), c.reported) << c.set;
    }
    // Reporting set_value calls leave painted_value alone. A call with false updates painted_value
    // and reports nothing.
    EXPECT_EQ(f.painted_value, 1200);
    f.set_value(700, false);
    EXPECT_EQ(f.value(), 700);
    EXPECT_EQ(f.painted_value, 700);
    EXPECT_TRUE(r.take().empty());
}

TEST(fader, logarithmic_positions)
{
    // Positions are log10 of the value times 100000, so 0.1, 1 and 10 map to -100000, 0 and
    // 100000.
    hv::fader_long f(0.1, 10, 1, true);
    EXPECT_EQ(f.minimum(), -100000);
    EXPECT_EQ(f.maximum(), 100000);
    EXPECT_EQ(f.value(), 0);
    recorder r(f);
    struct case_ {
        float set;
        int position;
        calls reported;
    };
    // Unlike the linear fader, values outside 0.1..10 are refused rather than clamped, and so is
    // INFINITY.
    case_ const cases[] = {
        { 20, 0, {} }, // above the range
        { 0.05f, 0, {} }, // below it
        { 1.4f, 0, {} }, // rounds to 1 like the current value
        // Single precision: log10(2) x 100000 is 30102.9996 in double.
        { 2, 30103, { value(2) } },
        { 2.5f, 30103, {} }, // halves round to even: 2 and 2
        { 10, 100000, { value(10) } },
        { 0.1f, -100000, { value(0.1f) } },
        { NAN, -100000, {} },
        { INFINITY, -100000, {} },
    };
    for (auto const& c : cases) {
        f.set_value(c.set, true);
        EXPECT_EQ(f.value(), c.position) << c.set;
        EXPECT_EQ(r.take(), c.reported) << c.set;
    }
    // real_value is the inverse mapping: position 50000 is 10^0.5, the square root of 10.
    EXPECT_FLOAT_EQ(f.real_value(50000), std::sqrt(10.0f));
}

TEST(fader, frame_index)
{
    struct case_ {
        int position, minimum, maximum, frame;
    };
    // Frames run from 0 to 120 across the range. 1200 of 3000 gives 48, 2999 gives 119.96,
    // truncated to 119, and the middle of the logarithmic range gives 60.
    case_ const cases[] = { { 0, 0, 3000, 0 }, { 1200, 0, 3000, 48 }, { 3000, 0, 3000, 120 }, { 2999, 0, 3000, 119 },
        { 0, -100000, 100000, 60 }, { -100000, -100000, 100000, 0 } };
    for (auto const& c : cases)
        EXPECT_EQ(hv::fader_frame_index(c.position, c.minimum, c.maximum), c.frame) << c.position;
}

// The strips carry each frame's number in the blue of its first shown pixel.
int painted_frame(QWidget& f) { return f.grab().toImage().pixelColor(0, 0).blue(); }

TEST(fader, strips_show_the_frame_of_the_position)
{
    hv::fader_long f(0, 3000, 1200, false);
    EXPECT_EQ(painted_frame(f), 48);
    f.setValue(3000);
    EXPECT_EQ(painted_frame(f), 120);
    f.setValue(0);
    EXPECT_EQ(painted_frame(f), 0);

    for (bool centre_mark : { true, false }) {
        // The centre mark does not change the frame chosen. It only changes the painting, which is
        // compared below.
        hv::fader_normal_vertical v(0, 100, 40, false, centre_mark);
        EXPECT_EQ(v.size(), QSize(22, 230));
        EXPECT_EQ(v.orientation(), Qt::Vertical);
        ASSERT_FALSE(v.image.isNull());
        EXPECT_EQ(v.image.size(), QSize(4840, 250));
        EXPECT_EQ(painted_frame(v), 48);
    }
    hv::fader_normal_vertical with_mark(0, 100, 40, false, true);
    hv::fader_normal_vertical without_mark(0, 100, 40, false, false);
    EXPECT_NE(with_mark.grab().toImage(), without_mark.grab().toImage());

    // Disabled: the frame at half opacity over nothing.
    f.setEnabled(false);
    // The widget is rendered onto a transparent image instead of grabbed, so that the half alpha
    // of the disabled paint can be read.
    QImage shown(f.size(), QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    f.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_NEAR(shown.pixelColor(0, 0).alpha(), 128, 1);

    // The underlay moves the frame.
    f.setEnabled(true);
    // The underlay paints the first 3 pixels and moves the frame start by setting x to 3. Pixel 3
    // then holds the frame's first pixel, whose blue of 0 matches position 0 set above.
    f.paint_underlay = [](QPainter& p, int& x, int&) {
        p.fillRect(0, 0, 3, 22, Qt::red);
        x = 3;
    };
    QImage const moved = f.grab().toImage();
    EXPECT_EQ(moved.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(moved.pixelColor(3, 0), QColor(47, 47, 0));
}

TEST(fader, wheel_and_keys_do_nothing)
{
    hv::fader_long f(0, 3000, 1200, false);
    // An angle delta of 120 is one wheel notch.
    QWheelEvent wheel(QPointF(10, 10), QPointF(f.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f, &wheel);
    for (int key : { Qt::Key_Right, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_End })
        QTest::keyClick(&f, Qt::Key(key));
    EXPECT_EQ(f.value(), 1200);
}

TEST(fader, drag_is_reported_by_the_paints)
{
    hv::fader_long f(0, 259, 0, false); // one position a pixel of handle travel
    f.show();
    recorder r(f);
    // Pressing the left button reports only the press, with the current value.
    send_mouse(&f, QEvent::MouseButtonPress, QPoint(17, 11), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(r.take(), (calls { "press 0.000000" }));
    send_mouse(&f, QEvent::MouseMove, QPoint(117, 11), Qt::NoButton, Qt::LeftButton);
    int const dragged = f.value();
    EXPECT_GT(dragged, 50);
    EXPECT_TRUE(r.calls.empty());
    // For this fader neither the move nor a paint reports the value. wait_for_calls then processes
    // events until the timer has reported it.
    f.grab();
    EXPECT_TRUE(r.calls.empty()); // a 1 ms timer reports it
    wait_for_calls(r, 1);
    EXPECT_EQ(r.take(), (calls { value(dragged) }));
    // A second paint with no change in between must not report again.
    f.grab();
    QTest::qWait(20);
    EXPECT_TRUE(r.calls.empty()); // once per change
    // The left release reports left, then any, then the value, each with the dragged position.
    send_mouse(&f, QEvent::MouseButtonRelease, QPoint(117, 11), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(r.take(),
        (calls { "left " + std::to_string(float(dragged)), "any " + std::to_string(float(dragged)), value(dragged) }));

    hv::fader_normal_vertical v(0, 195, 0, false, false);
    v.show();
    recorder rv(v);
    // The press is near the bottom and the move goes 100 pixels up, so the value rises: vertical
    // positions grow upward.
    send_mouse(&v, QEvent::MouseButtonPress, QPoint(11, 212), Qt::LeftButton, Qt::LeftButton);
    rv.take();
    send_mouse(&v, QEvent::MouseMove, QPoint(11, 112), Qt::NoButton, Qt::LeftButton);
    EXPECT_GT(v.value(), 50);
    EXPECT_TRUE(rv.calls.empty());
    v.grab();
    EXPECT_EQ(rv.take(), (calls { value(v.value()) })); // inside the paint
}

TEST(fader, round_fader_paints_knob_and_maps_the_shown_number)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage knob(8, 8, QImage::Format_ARGB32);
    knob.fill(Qt::red);
    ASSERT_TRUE(knob.save(dir.filePath("knob.png"), "PNG"));

    hv::fader_long_round f(0, 100, 50, false, dir.filePath("knob.png"), "", 0, 0, 0, 1);
    f.resize(105, 25); // knob 20 x 20
    recorder r(f);
    // At 100 the knob is drawn at the right end, and at 0 at the left end. The value report still
    // comes from the timer.
    f.setValue(100);
    QImage shot = f.grab().toImage();
    EXPECT_EQ(shot.pixelColor(95, 10), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(10, 10), QColor(Qt::red));
    wait_for_calls(r, 1);
    EXPECT_EQ(r.take(), (calls { value(100) }));
    f.setValue(0);
    EXPECT_EQ(f.grab().toImage().pixelColor(10, 10), QColor(Qt::red));

    struct case_ {
        float low, mid, high, real, shown;
    };
    // The real range 0..100 maps piecewise linearly through low, mid and high. For example, 75
    // with 0, 10, 100 lies halfway from mid to high: 10 + 0.5 * 90 = 55. And 25 with -1, 0, 1
    // gives -0.5.
    case_ const cases[] = {
        { -1, 0, 1, 0, -1 }, { -1, 0, 1, 25, -0.5f }, { -1, 0, 1, 50, 0 }, { 0, 10, 100, 75, 55 },
        { 5, 7, 5, 42, 42 }, // low equal to high: the real value
    };
    for (auto const& c : cases) {
        f.display_low = c.low;
        f.display_mid = c.mid;
        f.display_high = c.high;
        EXPECT_FLOAT_EQ(f.shown_number(c.real), c.shown) << c.real;
    }
    // When display_value is set, it replaces the low/mid/high mapping: 21 * 2 = 42.
    f.display_value = [](float v) { return v * 2; };
    EXPECT_FLOAT_EQ(f.shown_number(21), 42);

    // With a label the text row takes 20 pixels above the knob.
    hv::fader_long_round labelled(0, 100, 50, false, dir.filePath("knob.png"), "Gain %1", 0, 5, 10, 2);
    // With a label, the knob starts below the text row, so it is red at y 30 but not at y 10.
    labelled.resize(105, 45);
    labelled.setValue(0);
    QImage const with_text = labelled.grab().toImage();
    EXPECT_EQ(with_text.pixelColor(10, 30), QColor(Qt::red));
    EXPECT_NE(with_text.pixelColor(10, 10), QColor(Qt::red));
}

TEST(fader, vertical_fader_with_texts)
{
    struct case_ {
        const char* top;
        const char* bottom;
        int height;
    };
    // The bare fader is 230 high, and each non-empty text adds 20: 270 with both texts, 250 with
    // one. An empty text creates no label.
    case_ const cases[] = { { "High", "Low", 270 }, { "", "", 230 }, { "High", "", 250 } };
    for (auto const& c : cases) {
        hv::fader_normal_vertical_texts w(0, 100, 50, false, true, c.top, c.bottom);
        EXPECT_EQ(w.size(), QSize(22, c.height)) << c.top << c.bottom;
        ASSERT_NE(w.fader, nullptr);
        EXPECT_EQ(w.fader->parentWidget(), &w);
        EXPECT_EQ(w.fader->value(), 50);
        QStringList texts;
        for (auto* label : w.findChildren<QLabel*>()) {
            texts << label->text();
            EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        }
        texts.sort();
        QStringList expected;
        for (const char* t : { c.top, c.bottom })
            if (*t)
                expected << t;
        expected.sort();
        EXPECT_EQ(texts, expected);
    }
}

} // namespace
