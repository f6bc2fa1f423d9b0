/*
 * Tests hv::label and hv::clickable_label through rendering with grab() and synthetic events sent
 * with QApplication::sendEvent.
 */
#include "hv/gui/label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compares every pixel with the colour, so an empty image passes.
bool all_pixels_are(QImage const& image, QColor const& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

void send(QWidget& widget, QEvent::Type type, Qt::MouseButton button)
{
    // The pressed button is also given as the buttons held, and the event lands at (5,5) inside
    // the label.
    QMouseEvent event(type, QPointF(5, 5), button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(label, paints_like_a_qlabel_until_a_paint_function_replaces_it)
{
    hv::label label("Some text", nullptr);
    // The rules are appended to the label's existing sheet. White text on black means an image
    // with painted text cannot be all black.
    label.setStyleSheet(label.styleSheet() + "QLabel{background-color:rgb(0,0,0);color:rgb(255,255,255);}");
    label.resize(120, 30);
    EXPECT_FALSE(all_pixels_are(label.grab().toImage(), Qt::black)) << "the text is painted";

    // Once paint_function is set it does all the painting, so filling the rect must leave only
    // that green.
    label.paint_function = [&label](QPainter& painter) { painter.fillRect(label.rect(), QColor(10, 200, 30)); };
    EXPECT_TRUE(all_pixels_are(label.grab().toImage(), QColor(10, 200, 30))) << "neither text nor frame painted";
}

TEST(clickable_label, only_a_left_press_clicks_and_at_the_press)
{
    struct row {
        Qt::MouseButton button;
        int clicks;
    };
    // clicked fires on a left press only and adds nothing on release. Right and middle presses
    // never fire it.
    for (row const r : { row { Qt::LeftButton, 1 }, row { Qt::RightButton, 0 }, row { Qt::MiddleButton, 0 } }) {
        hv::clickable_label label("link", true, nullptr);
        QSignalSpy clicked(&label, &hv::clickable_label::clicked);
        send(label, QEvent::MouseButtonPress, r.button);
        EXPECT_EQ(clicked.count(), r.clicks) << r.button;
        send(label, QEvent::MouseButtonRelease, r.button);
        EXPECT_EQ(clicked.count(), r.clicks) << r.button;
    }
}

TEST(clickable_label, underlines_under_the_mouse_only_when_asked)
{
    hv::clickable_label hovering("link", true, nullptr);
    hv::clickable_label plain("text", false, nullptr);
    EXPECT_EQ(hovering.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(hovering.hasMouseTracking());
    EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(plain.hasMouseTracking());

    for (hv::clickable_label* label : { &hovering, &plain }) {
        // Both labels start with a text-decoration none rule at the head of their sheet. Enter
        // switches it to underline only on the label built with true, and Leave restores none on
        // both.
        EXPECT_TRUE(label->styleSheet().startsWith("QLabel { text-decoration: none; }"));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        bool const underlined = label->styleSheet().startsWith("QLabel { text-decoration: underline; }");
        EXPECT_EQ(underlined, label == &hovering) << label->text().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_TRUE(label->styleSheet().startsWith("QLabel { text-decoration: none; }"));
    }
}
