/*
 * Tests that hv::panel wraps the given layout in a framed child widget whose object name and
 * 3-pixel border image depend on topless. It also checks the margins of each nesting level and
 * that the grabbed panel shows the border line on the sides and bottom, and on the top only when
 * topless is false.
 */
#include "hv/gui/panel.h"

#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

QColor const line(99, 99, 99);

// The stretched border image is filtered: a grey may land one step off.
bool is_line(QColor c)
{
    // Grey means equal channels, and the red channel may differ from 99 by at most 2.
    return std::abs(c.red() - line.red()) <= 2 && c.red() == c.green() && c.green() == c.blue();
}

TEST(panel, frames_its_content_with_or_without_top)
{
    struct case_ {
        bool topless;
        const char* name;
        const char* sheet;
        int top_margin;
    };
    case_ const cases[] = {
        { false, "hv--panel",
            "#hv--panel {border-style:solid; border-width:3px; border-image:url(:/gui/panel/border.png) 3 stretch;}", 3 },
        { true, "hv--panel_topless",
            "#hv--panel_topless {border-style:solid; border-width:3px; "
            "border-image:url(:/gui/panel/border_topless.png) 3 stretch;}",
            0 },
    };
    for (auto const& c : cases) {
        auto* const content = new QVBoxLayout;
        auto* const label = new QWidget;
        content->addWidget(label);
        hv::panel p(content, c.topless, nullptr);
        EXPECT_EQ(p.styleSheet(), c.sheet);
        auto* const frame = p.findChild<QWidget*>(c.name);
        ASSERT_NE(frame, nullptr) << c.name;
        // The frame's layout is inset by the 3-pixel border, except for a top margin of 0 when
        // topless; the outer layout adds no margin.
        EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(3, c.top_margin, 3, 3));
        EXPECT_EQ(frame->layout()->spacing(), 0);
        EXPECT_EQ(p.layout()->contentsMargins(), QMargins());
        // The content layout sits on a widget inside the frame, not on the frame itself, so the
        // label's grandparent is the frame.
        EXPECT_EQ(label->parentWidget()->layout(), content);
        EXPECT_EQ(label->parentWidget()->parentWidget(), frame);

        // The border image is drawn: its light outer line runs along the
        // sides, and along the top only without `topless`.
        p.resize(40, 30);
        // At 40x30, x 0 and x 39 are the left and right edges, y 29 is the bottom and y 0 is the
        // top, each sampled mid-span.
        QImage const shot = p.grab().toImage();
        EXPECT_TRUE(is_line(shot.pixelColor(0, 15))) << c.name;
        EXPECT_TRUE(is_line(shot.pixelColor(39, 15))) << c.name;
        EXPECT_TRUE(is_line(shot.pixelColor(20, 29))) << c.name;
        EXPECT_EQ(is_line(shot.pixelColor(20, 0)), !c.topless) << c.name;
    }
}

} // namespace
