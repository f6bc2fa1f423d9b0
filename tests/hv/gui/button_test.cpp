/*
 * Checks hv::merge_style_declarations, hv::button's release highlight, and the HTML and custom
 * button variants. A release switches a plain button's sheet from resting to highlight and back
 * after about 200 ms. A button given a frame rect keeps its resting sheet and paints the frame
 * instead. The HTML variant shows its text as a rendered icon, and the custom variant paints and
 * takes drops through callbacks.
 */
#include "hv/gui/button.h"

#include "support/drop_events.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Both sheets take up the same space: 2px margin with no border, or a 2px border with no margin,
// so the button does not shift when highlighted.
QString const resting = "border:none;margin:2px 2px 2px 2px;";
QString const highlight = "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;";

TEST(merge_style_declarations, replaces_in_place_appends_or_stops)
{
    struct case_ {
        const char* sheet;
        const char* declarations;
        const char* result;
    };
    case_ const cases[] = {
        { "", "border:none;margin:2px;", "border:none;margin:2px;" },
        { "color:red;margin:1px;", "margin:2px;border:none", "color:red;margin:2px;border:none;" },
        // The first declaration is already there: nothing is set, not even
        // the differing second one.
        { "margin:2px;border:none;", "margin:2px;border:1px;", "margin:2px;border:none;" },
        { "a:1;", "", "a:1;" },
        // Keys are plain substrings: "border:" matches inside "top-border:".
        { "top-border:1px;", "border:none;", "top-border:none;" },
        { "QLabel{border:1px}", "border:none;", "QLabel{border:none;" },
    };
    for (auto const& c : cases) {
        QWidget w;
        w.setStyleSheet(c.sheet);
        QString declarations = c.declarations;
        hv::merge_style_declarations(&w, declarations);
        EXPECT_EQ(w.styleSheet(), c.result) << c.sheet << " + " << c.declarations;
    }

    // The declarations are taken by reference and get a trailing semicolon added when they lack
    // one.
    QWidget w;
    QString declarations = "color:red";
    hv::merge_style_declarations(&w, declarations);
    EXPECT_EQ(declarations, "color:red;");
}

TEST(button, release_highlights_through_the_sheet_for_200_ms)
{
    hv::button b("Go", nullptr);
    EXPECT_EQ(b.styleSheet(), resting);
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b.highlight_frame.isValid());

    std::vector<std::string> emitted;
    QObject::connect(&b, &QPushButton::clicked, [&](bool checked) { emitted.push_back(checked ? "clicked true" : "clicked false"); });
    QObject::connect(&b, &QPushButton::released, [&] { emitted.push_back("released"); });
    QObject::connect(&b, &QPushButton::toggled, [&](bool checked) { emitted.push_back(checked ? "toggled true" : "toggled false"); });

    // A right-button release far outside still clicks.
    QTest::mouseRelease(&b, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
    // The signals come in this order, and clicked carries false because the button is not
    // checkable.
    EXPECT_EQ(emitted, (std::vector<std::string> { "clicked false", "released", "toggled false" }));
    EXPECT_TRUE(b.highlighted);
    EXPECT_EQ(b.styleSheet(), highlight);
    // A second release while the button is highlighted keeps the highlight sheet.
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(b.styleSheet(), highlight);

    // Polls for up to 10 seconds instead of sleeping 200 ms, so a slow machine still passes.
    QDeadlineTimer const deadline(10000);
    while (b.highlighted && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_FALSE(b.highlighted);
    EXPECT_EQ(b.styleSheet(), resting);
}

TEST(button, painted_highlight_frame)
{
    hv::button b(nullptr, QRect(0, 0, 20, 10));
    // The given rect's top-left becomes (4,4) and its bottom-right stays at (20,10); the sheet is
    // untouched.
    EXPECT_EQ(b.highlight_frame, QRect(QPoint(4, 4), QPoint(20, 10)));
    EXPECT_EQ(b.styleSheet(), resting);
    b.resize(30, 20);
    QColor const frame(222, 222, 222);
    EXPECT_NE(b.grab().toImage().pixelColor(4, 7), frame);

    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(b.styleSheet(), resting);
    // The painted frame covers columns 3 and 4 on its left side and row 4 on its top side, and the
    // inside at (12,7) stays clear.
    QImage const shot = b.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 7), frame);
    EXPECT_EQ(shot.pixelColor(4, 7), frame);
    EXPECT_EQ(shot.pixelColor(12, 4), frame);
    EXPECT_NE(shot.pixelColor(12, 7), frame);
    // deaktivate_highlight removes the painted frame at once, without waiting for the timer.
    b.deaktivate_highlight();
    EXPECT_NE(b.grab().toImage().pixelColor(4, 7), frame);
}

TEST(button_html, face_is_the_rendered_text)
{
    hv::button_html b("<b>LUT</b>", nullptr);
    EXPECT_TRUE(b.text().isEmpty());
    EXPECT_FALSE(b.icon().isNull());
    EXPECT_FALSE(b.highlight_frame.isValid());
    QTextDocument document;
    document.setHtml("<b>LUT</b>");
    // The icon is the size of the rendered document, with each dimension truncated to int.
    EXPECT_EQ(b.iconSize(), QSize(int(document.size().width()), int(document.size().height())));
}

TEST(button_custom, paint_and_drop_callbacks)
{
    hv::button_custom b;
    b.setAcceptDrops(true);
    b.resize(20, 20);
    QImage const blank = b.grab().toImage();
    b.paint = [](QPainter& p) { p.fillRect(0, 0, 20, 20, Qt::red); };
    EXPECT_EQ(b.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_NE(blank.pixelColor(10, 10), QColor(Qt::red));

    // Drop delivery is checked by the shared helper, through on_drop.
    tw_test::expect_drops_reach_on_drop(b);
}

} // namespace
