/*
 * Tests hv::lineedit's style sheet and how it draws. The constructor keeps the text, sets both
 * border colours to 99,99,99 and turns off the macOS focus rectangle. update_style rebuilds the
 * sheet from border_color, which the grabbed corner pixel then shows, and the :disabled rule
 * overrides it.
 */
#include "hv/gui/lineedit.h"

#include <gtest/gtest.h>

namespace {

// Builds the exact sheet the widget should hold, leaving only the enabled border colour as %1.
QString sheet_with_border(const char* rgb)
{
    return QString("hv--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                   "rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: "
                   "#000;}hv--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: "
                   "rgb(47,47,47);    color: rgb(100,100,100);}QToolTip{border:1px solid "
                   "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}")
        .arg(rgb);
}

QColor corner(QWidget& w)
{
    // Pixel (0,0) of a grab lies on the 1px border, so its colour is the border colour.
    return w.grab().toImage().pixelColor(0, 0);
}

TEST(lineedit, sheet_follows_the_border_colour)
{
    hv::lineedit e("text", nullptr);
    EXPECT_EQ(e.text(), "text");
    EXPECT_EQ(e.default_border_color, QColor(99, 99, 99));
    EXPECT_EQ(e.border_color, QColor(99, 99, 99));
    EXPECT_FALSE(e.testAttribute(Qt::WA_MacShowFocusRect));
    EXPECT_EQ(e.styleSheet(), sheet_with_border("99,99,99"));

    // update_style is called after each change to border_color, and the sheet is compared only
    // after that call.
    e.border_color = QColor(200, 30, 40);
    e.update_style();
    EXPECT_EQ(e.styleSheet(), sheet_with_border("200,30,40"));
}

// The class selector "hv--lineedit" matches only through the class's own
// meta-object: the drawn border shows that it does.
TEST(lineedit, selector_matches_the_class)
{
    hv::lineedit e(nullptr);
    EXPECT_STREQ(e.metaObject()->className(), "hv::lineedit");
    e.resize(80, 24);
    EXPECT_EQ(corner(e), QColor(99, 99, 99));
    e.border_color = QColor(200, 30, 40);
    e.update_style();
    EXPECT_EQ(corner(e), QColor(200, 30, 40));
    e.setEnabled(false);
    // When disabled, the :disabled rule's border of 75,75,75 and background of 47,47,47 win over
    // the custom border colour.
    EXPECT_EQ(corner(e), QColor(75, 75, 75));
    EXPECT_EQ(e.grab().toImage().pixelColor(40, 12), QColor(47, 47, 47));
}

} // namespace
