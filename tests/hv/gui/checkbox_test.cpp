/*
 * Checks the style sheets hv::checkbox builds from its init arguments and the pixels its indicator
 * leaves on screen. It also checks hv::checkbox_flat's image box and the image it paints for each
 * state. Expected sheets are head filled with spacing and text colour, followed by the indicator
 * rules. Pixel tests find each colour's bounding box and compare it with where a 16 x 16 indicator
 * should sit.
 */
#include "hv/gui/checkbox.h"

#include <gtest/gtest.h>

namespace {

// %1 is the spacing and %2 the text colour as "r,g,b"; the arg calls fill them before the rules
// are appended.
QString const head = "QCheckBox{spacing:%1px;color:rgb(%2);margin: 2px 0px 2px 2px;}"
                     "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

QString const standard_rules
    = "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
      "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
      "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
      "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";

TEST(checkbox, sheets)
{
    // The third argument sets the checked state; a new box has spacing 4 and text colour
    // 198,213,210.
    hv::checkbox box("Skin", nullptr, true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.text(), "Skin");
    EXPECT_EQ(box.styleSheet(), head.arg(4).arg("198,213,210") + standard_rules);

    struct case_ {
        int spacing;
        QColor indicator;
        const char* checked;
        const char* unchecked;
        QString rules;
    };
    // A fully transparent indicator colour means no colour indicator. With a colour, each state
    // adds up to 16 pixels: 14 + 2 x 1 border unchecked and 10 + 2 x 3 border checked. The "%1"
    // and "%2" in file names come after the arg calls, so they must reach the sheet verbatim.
    case_ const cases[] = {
        { 7, QColor(0, 0, 0, 0), "", "", standard_rules },
        // An unchecked image alone is not used.
        { 4, QColor(0, 0, 0, 0), "", ":/x/u.png", standard_rules },
        { 4, QColor(255, 0, 0, 128), "", "",
            "QCheckBox::indicator:unchecked{background-color:rgba(255,0,0,128);border:1px solid "
            "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:checked{background-color:rgba(255,0,0,128);"
            "border:3px solid rgb(255,255,255);width:10px;height:10px;}" },
        { 4, QColor(0, 0, 0, 0), ":/x/c%1.png", "",
            "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
            "QCheckBox::indicator:enabled:checked{image:url(:/x/c%1.png);border:3px solid "
            "rgb(255,255,255);width:10px;height:10px;}"
            "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
            "QCheckBox::indicator:!enabled:checked{image:url(:/x/c%1.png);border:3px solid "
            "rgb(255,255,255);width:10px;height:10px;}" },
        { 4, QColor(1, 2, 3), ":/x/c.png", ":/x/u%2.png",
            "QCheckBox::indicator:enabled:unchecked{image:url(:/x/u%2.png);border:1px solid "
            "rgb(99,99,99);width:14px;height:14px;}"
            "QCheckBox::indicator:enabled:checked{image:url(:/x/c.png);border:3px solid "
            "rgb(255,255,255);width:10px;height:10px;}"
            "QCheckBox::indicator:!enabled:unchecked{image:url(:/x/u%2.png);border:1px solid "
            "rgb(99,99,99);width:14px;height:14px;}"
            "QCheckBox::indicator:!enabled:checked{image:url(:/x/c.png);border:3px solid "
            "rgb(255,255,255);width:10px;height:10px;}" },
    };
    for (auto const& c : cases) {
        // init takes spacing, indicator colour, checked image, unchecked image and text colour,
        // and rebuilds the whole sheet each call.
        box.init(c.spacing, c.indicator, c.checked, c.unchecked, QColor(10, 20, 30));
        EXPECT_EQ(box.styleSheet(), head.arg(c.spacing).arg("10,20,30") + c.rules) << c.checked << c.unchecked;
    }

    // set_spacing brings back the standard indicator and text colour too.
    box.set_spacing(8);
    EXPECT_EQ(box.styleSheet(), head.arg(8).arg("198,213,210") + standard_rules);
}

// Global because qInstallMessageHandler takes a plain function pointer, and only a captureless
// lambda converts to one.
QStringList qt_messages;

// Filling a sheet that has no placeholder makes Qt warn on every restyle.
TEST(checkbox, restyling_with_the_standard_images_does_not_warn)
{
    qt_messages.clear();
    auto const previous
        = qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const& m) { qt_messages << m; });
    hv::checkbox box("", nullptr, false);
    box.init(4, QColor(0, 0, 0, 0), "", "", QColor(198, 213, 210));
    box.init(4, QColor(0, 0, 0, 0), ":/x/c.png", ":/x/u.png", QColor(198, 213, 210));
    // The previous handler is put back before the check, so later tests report messages as usual.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(qt_messages.isEmpty()) << qt_messages.join('\n').toStdString();
}

// The bounding box of the pixels of one colour.
QRect pixels_of(QImage const& image, QColor const& colour)
{
    // Starts as a null rect; the union grows it pixel by pixel and leaves it null when the colour
    // is absent, which the check-mark test relies on.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The indicator sits 2 pixels from the left edge, 16 x 16, vertically centred
// between the top and bottom margins of 2 pixels.
QRect indicator_place(QWidget const& box)
{
    // The box height minus both 2-pixel margins and the 16-pixel indicator, halved, gives the gap
    // above the indicator.
    return QRect(2, 2 + (box.height() - 4 - 16) / 2, 16, 16);
}

TEST(checkbox, indicator_drawn_at_its_size_and_offset)
{
    struct case_ {
        bool checked;
        bool enabled;
        QColor frame;
    };
    // The frame is drawn in 99,99,99 when enabled and 75,75,75 when disabled, whatever the checked
    // state.
    case_ const cases[] = {
        { false, true, QColor(99, 99, 99) },
        { true, true, QColor(99, 99, 99) },
        { false, false, QColor(75, 75, 75) },
        { true, false, QColor(75, 75, 75) },
    };
    for (auto const& c : cases) {
        hv::checkbox box("", nullptr, c.checked);
        box.setEnabled(c.enabled);
        // Sized to its hint so that indicator_place describes the real layout.
        box.resize(box.sizeHint());
        QImage const shot = box.grab().toImage();
        EXPECT_EQ(pixels_of(shot, c.frame), indicator_place(box)) << c.checked << c.enabled;
        // The check mark's colour appears only on a checked box.
        QColor const mark = c.enabled ? QColor(198, 213, 210) : QColor(100, 100, 100);
        EXPECT_EQ(pixels_of(shot, mark).isNull(), !c.checked) << c.checked << c.enabled;
    }
}

TEST(checkbox, colour_indicator_drawn_inside_its_border)
{
    hv::checkbox box("", nullptr, false);
    box.init(4, QColor(255, 0, 0), "", "", QColor(198, 213, 210));
    box.resize(box.sizeHint());
    QRect const place = indicator_place(box);
    QImage shot = box.grab().toImage();
    EXPECT_EQ(pixels_of(shot, QColor(99, 99, 99)), place);
    // Unchecked: a 1-pixel grey border with the red filling the rest. Checked: a white frame with
    // red only 3 pixels in, matching the sheet's 10px inside a 3px border.
    EXPECT_EQ(pixels_of(shot, QColor(255, 0, 0)), place.adjusted(1, 1, -1, -1));

    box.setChecked(true);
    shot = box.grab().toImage();
    EXPECT_EQ(pixels_of(shot, QColor(255, 255, 255)), place);
    EXPECT_EQ(pixels_of(shot, QColor(255, 0, 0)), place.adjusted(3, 3, -3, -3));
}

TEST(checkbox_flat, box_keeps_the_aspect_ratio)
{
    // The image's aspect ratio is kept: 40 x 20 becomes 28 x 14. The width stops at 9999 and the
    // height follows rounded down: 9999 / 20000 gives 0, and 10 x 9999 / 10000 gives 9.
    EXPECT_EQ(hv::checkbox_flat_box({ 40, 20 }, 30), QRect(0, 8, 28, 14));
    EXPECT_EQ(hv::checkbox_flat_box({ 14, 14 }, 15), QRect(0, 0, 14, 14));
    EXPECT_EQ(hv::checkbox_flat_box({ 20000, 1 }, 30), QRect(0, 15, 9999, 0));
    EXPECT_EQ(hv::checkbox_flat_box({ 10000, 10 }, 30), QRect(0, 11, 9999, 9));
    // No image, nothing to draw.
    EXPECT_TRUE(hv::checkbox_flat_box({ 0, 0 }, 30).isEmpty());
}

TEST(checkbox_flat, paints_the_image_of_its_state)
{
    auto const filled = [](QColor c) {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(c);
        return image;
    };
    hv::checkbox_flat box("", nullptr, true);
    box.checked_state_image = filled(Qt::red);
    box.unchecked_state_image = filled(Qt::green);
    box.disabled_state_image = filled(Qt::blue);
    box.resize(60, 30);
    // (14,15) lies inside the box (0,8,28,14) worked out above for a 40 x 20 image in a 30-pixel
    // height.
    EXPECT_EQ(box.grab().toImage().pixelColor(14, 15), QColor(Qt::red));
    box.setChecked(false);
    EXPECT_EQ(box.grab().toImage().pixelColor(14, 15), QColor(Qt::green));
    box.setEnabled(false);
    // Disabled shows the disabled image even though it is unchecked.
    EXPECT_EQ(box.grab().toImage().pixelColor(14, 15), QColor(Qt::blue));

    hv::checkbox_flat empty("", nullptr, true);
    empty.resize(60, 30);
    // With no images set, grab only has to return; the empty box gives nothing to draw.
    empty.grab();
}

} // namespace
