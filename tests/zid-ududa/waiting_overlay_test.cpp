/*
 * Tests photoshop_waiting_overlay. They check the layout of its upper text, dots and lower text,
 * the dimming it paints, and the dots that cycle from none to three and restart. They also check
 * that it animates only while visible and that auto_show tokens keep it shown. Copies of one token
 * keep the overlay up until the last copy is reset, while releasing the first of two separate
 * tokens already hides it. A token reset after its overlay is deleted must not crash.
 */
#include "waiting_overlay.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using hv::photoshop_waiting_overlay;

TEST(waiting_overlay, text_boxes)
{
    // Expected rectangles for one widget size and one upper-text width.
    struct row {
        QSize size;
        int top_width;
        QRect top;
        QRect dots;
        QRect bottom;
    };
    // For 400 x 300 the middle is row 150, so the upper boxes end at 144 and the lower starts at
    // 155. A 120-wide text starts at (400 - 120) / 2 = 140 and ends at 259. The dots start at 260
    // and have the same width, ending at 379.
    row const rows[] = {
        // Upper text centred and ending 6 rows above the middle, the dots
        // right after it, the lower text from 5 rows below the middle.
        { { 400, 300 }, 120, QRect(QPoint(140, 0), QPoint(259, 144)), QRect(QPoint(260, 0), QPoint(379, 144)),
            QRect(QPoint(0, 155), QPoint(399, 299)) },
        // Odd sizes: halves are rounded down; the last row stays empty.
        { { 401, 301 }, 121, QRect(QPoint(140, 0), QPoint(260, 144)), QRect(QPoint(260, 0), QPoint(380, 144)),
            QRect(QPoint(0, 155), QPoint(400, 299)) },
    };
    for (auto const& r : rows) {
        hv::overlay_text_boxes const boxes = hv::overlay_text_layout(r.size, r.top_width);
        EXPECT_EQ(boxes.top, r.top) << r.size.width();
        EXPECT_EQ(boxes.dots, r.dots) << r.size.width();
        EXPECT_EQ(boxes.bottom, r.bottom) << r.size.width();
    }
}

TEST(waiting_overlay, dims_what_lies_below)
{
    QWidget parent;
    parent.resize(400, 300);
    photoshop_waiting_overlay overlay(false, &parent);
    overlay.setFixedSize(400, 300);
    QImage shot(400, 300, QImage::Format_ARGB32);
    shot.fill(Qt::white);
    overlay.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    // Black at opacity 0.6 over white.
    QRgb const corner = shot.pixel(5, 5);
    // 255 × (1 - 0.6) = 102, with 1 level allowed for rounding; equal red and blue shows the
    // result is grey.
    EXPECT_NEAR(qRed(corner), 102, 1);
    EXPECT_EQ(qRed(corner), qBlue(corner));
}

TEST(waiting_overlay, dots_grow_to_three_and_start_again)
{
    photoshop_waiting_overlay overlay(true, nullptr);
    overlay.set_text_top("Waiting");
    QStringList seen;
    // The first step after set_text_top gives none, then one dot is added per step up to three,
    // and the fifth step starts again.
    for (int i = 0; i < 5; ++i) {
        overlay.step_dots();
        seen << overlay.dots_text();
    }
    EXPECT_EQ(seen, QStringList({ "", ".", "..", "...", "" }));

    // A new upper text starts from none again; so does every showing.
    overlay.step_dots();
    // The step before this left one dot; the new text makes the next step give none instead of
    // two.
    overlay.set_text_top("Exporting");
    overlay.step_dots();
    EXPECT_EQ(overlay.dots_text(), "");
    overlay.step_dots();
    // Showing resets the dots in the same way.
    overlay.show();
    overlay.step_dots();
    EXPECT_EQ(overlay.dots_text(), "");
}

TEST(waiting_overlay, empty_upper_text_keeps_the_dots)
{
    photoshop_waiting_overlay overlay(true, nullptr);
    overlay.set_text_top("Waiting");
    overlay.step_dots();
    overlay.step_dots();
    overlay.set_text_top("");
    overlay.step_dots();
    overlay.step_dots();
    EXPECT_EQ(overlay.dots_text(), ".");
}

TEST(waiting_overlay, animates_only_while_shown)
{
    QWidget parent;
    photoshop_waiting_overlay overlay(true, &parent);
    // The parent is shown first so that show() and hide() on the overlay actually change whether
    // it is visible.
    parent.show();
    overlay.hide();
    EXPECT_FALSE(overlay.animating());
    overlay.show();
    EXPECT_TRUE(overlay.animating());
    overlay.hide();
    EXPECT_FALSE(overlay.animating());
}

TEST(waiting_overlay, hides_when_the_last_holder_lets_go)
{
    QWidget parent;
    parent.show();
    photoshop_waiting_overlay overlay(true, &parent);
    overlay.hide();

    auto token = photoshop_waiting_overlay::auto_show(&overlay, "Sending LUT");
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.bottom_text(), "Sending LUT");
    // The copy shares the hold, so resetting the original alone leaves the overlay shown.
    auto copy = token;
    token.reset();
    EXPECT_TRUE(overlay.isVisible());
    copy.reset();
    EXPECT_FALSE(overlay.isVisible());
}

TEST(waiting_overlay, each_action_hides_the_overlay_with_its_own_token)
{
    QWidget parent;
    parent.show();
    photoshop_waiting_overlay overlay(true, &parent);
    auto first = photoshop_waiting_overlay::auto_show(&overlay, "first");
    auto second = photoshop_waiting_overlay::auto_show(&overlay, "second");
    // Each auto_show call returns its own token, so releasing either one hides the overlay.
    first.reset();
    // The second action has still to run, yet the overlay is gone.
    EXPECT_FALSE(overlay.isVisible());
    second.reset();
    EXPECT_FALSE(overlay.isVisible());
}

TEST(waiting_overlay, token_outliving_its_overlay_does_nothing)
{
    // Without a parent, the delete below is the overlay's only owner, and resetting the token
    // afterwards must not reach it.
    auto* overlay = new photoshop_waiting_overlay(true, nullptr);
    auto token = photoshop_waiting_overlay::auto_show(overlay, "gone");
    delete overlay;
    token.reset();
    SUCCEED();
}
