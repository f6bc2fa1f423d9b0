/*
 * Checks hv::button_dark and its flat and round variants through the exact style sheets they
 * build, the frame images those sheets name, their mouse handling, icon painting per state and
 * drop forwarding. Most sheet expectations are made by editing dark_sheet with string replacement,
 * so any change in the order, spacing or doubled semicolons of the built sheet fails here. Mouse
 * tests count clicked signals and on_release calls across plain clicks, hold_to_check and
 * exclusive groups. Icon tests read single pixels from grab() after each state change, so
 * positions depend on a 10 x 10 icon inside a 40 x 30 button.
 */
#include "hv/gui/button_dark.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Expected sheet of a new "dark" button, centred and padded. The doubled ";;" after text-align is
// the anchor that the padding and colour checks below search around.
QString const dark_sheet
    = "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/button/"
      "dark_normal.png) 3 stretch;text-align:center;;background:transparent;padding: 0.25em 1em;}"
      "QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid "
      "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
      "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
      "stretch;}"
      "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
      "stretch;}"
      "QPushButton::disabled{color:rgba(129,136,133,50%);}";

TEST(button_dark, new_button_sheet)
{
    hv::button_dark b("Open", nullptr);
    EXPECT_EQ(b.styleSheet(), dark_sheet);
    // A new button takes no keyboard focus.
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b.text(), "Open");

    // enable_padding is static. It is cleared only for the next construction and set back straight
    // away, so later buttons are padded again.
    hv::button_dark::enable_padding = false;
    hv::button_dark unpadded(nullptr);
    hv::button_dark::enable_padding = true;
    QString expected = dark_sheet;
    // The unpadded sheet differs from the standard one only by the padding declaration.
    expected.remove("padding: 0.25em 1em;");
    EXPECT_EQ(unpadded.styleSheet(), expected);
}

TEST(button_dark, setters_rebuild_the_sheet)
{
    hv::button_dark b(nullptr);
    b.set_type("header");
    b.set_text_align("left");
    QString expected = dark_sheet;
    // Replacing "dark_" changes both the normal and the pressed image URL, so set_type must switch
    // both.
    expected.replace("dark_", "header_").replace("text-align:center;", "text-align:left;");
    EXPECT_EQ(b.styleSheet(), expected);

    // Extra padding goes in as left and right pixel declarations right after text-align, before
    // the ";;".
    b.set_extra_padding(6);
    EXPECT_TRUE(b.styleSheet().contains("text-align:left;padding-left: 6px; padding-right: 6px;;background"));
    // The text colour is added after the padding as rgba, and the disabled rule takes the same rgb
    // at 50% alpha.
    b.set_text_color(hv::pixel_argb(255, 10, 20, 30));
    EXPECT_TRUE(b.styleSheet().contains(
        "text-align:left;padding-left: 6px; padding-right: 6px;color:rgba(10,20,30,255);;background"));
    EXPECT_TRUE(b.styleSheet().endsWith("QPushButton::disabled{color:rgba(10,20,30,50%);}"));
    // Padding 0 and a reset colour give back exactly the earlier sheet, so neither setter leaves
    // anything behind.
    b.set_extra_padding(0);
    b.reset_text_color();
    EXPECT_EQ(b.styleSheet(), expected);

    // The first two arguments land in checked_frame and highlight_checked. With both off except
    // the frame, the pressed image no longer appears anywhere in the sheet.
    b.set_style(true, false, false, false);
    EXPECT_TRUE(b.checked_frame);
    EXPECT_FALSE(b.highlight_checked);
    EXPECT_FALSE(b.styleSheet().contains("border-image:url(:/gui/button/header_pressed.png)"));
    // With these arguments the checked rule is dropped and a pressed rule is kept.
    b.set_style(false, false, true, true);
    EXPECT_FALSE(b.styleSheet().contains("QPushButton::checked"));
    EXPECT_TRUE(b.styleSheet().contains("QPushButton::pressed{"));
}

TEST(button_dark, frame_images_of_every_type)
{
    // Every type has 9 x 9 normal and pressed images, which leaves a 3 x 3 centre once the sheet's
    // 3-pixel slices are cut from each edge.
    for (const char* type : { "dark", "header", "blank" })
        for (const char* state : { "normal", "pressed" })
            EXPECT_EQ(QImage(QString(":/gui/button/%1_%2.png").arg(type, state)).size(), QSize(9, 9))
                << type << " " << state;
}

TEST(button_dark, flat_and_round_sheets)
{
    // Tail shared by the flat and round sheets, compared verbatim including its spacing.
    QString const flat_tail = "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb("
                              "255,255,255);}QPushButton::checked      {color:rgb(228,228,228);}QPushButton::disabled{"
                              "color:rgba(129,136,133,50%);}";
    QString const tooltip = "QToolTip{border:1px solid "
                            "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);"
                            "font-size:10px;}";
    // The flat sheet uses the blank frame image and a fixed 12px font, and it has no alignment or
    // padding.
    hv::button_dark_flat flat("Flat", nullptr);
    EXPECT_EQ(flat.styleSheet(),
        "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/gui/button/"
        "blank_normal.png) 3 stretch;font-size:12px;}QPushButton::hover{color:#d0d0d0;}"
            + tooltip + flat_tail);
    EXPECT_EQ(flat.contentsMargins(), QMargins(0, 0, 0, 0));
    // Type, alignment and padding have no place in the flat sheet.
    flat.set_type("header");
    // These setters are accepted but change nothing in the flat sheet.
    flat.set_extra_padding(4);
    EXPECT_FALSE(flat.styleSheet().contains("header"));
    EXPECT_FALSE(flat.styleSheet().contains("padding"));

    // The round sheet has no frame image and draws its shape with a border radius.
    hv::button_dark_round round("Round", nullptr);
    EXPECT_EQ(round.styleSheet(),
        "QPushButton{color:rgb(146,152,148);border:1px solid "
        "rgb(75,75,75);background-color:rgb(68,68,68);border-radius:5px;font-size:12px;}QPushButton::checked{color:#"
        "d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(113,113,113);}QPushButton::hover{color:#d0d0d0;"
        "border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}"
            + tooltip + flat_tail);
    // On a round button set_text_color still rewrites the disabled colour at the end of the sheet.
    round.set_text_color(hv::pixel_argb(255, 1, 2, 3));
    EXPECT_TRUE(round.styleSheet().endsWith("QPushButton::disabled{color:rgba(1,2,3,50%);}"));
}

TEST(button_dark, press_and_release)
{
    hv::button_dark b(nullptr);
    b.resize(40, 20);
    b.setCheckable(true);
    int clicks = 0;
    int releases = 0;
    Qt::KeyboardModifiers seen;
    QObject::connect(&b, &QPushButton::clicked, [&] {
        ++clicks;
        seen = b.modifiers();
    });
    // on_release runs on every release, whichever mouse button it is.
    b.on_release = [&](QMouseEvent*) { ++releases; };

    // modifiers() reports Shift while the clicked handler runs and NoModifier afterwards, so it
    // holds only during the click.
    QTest::mouseClick(&b, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(seen, Qt::ShiftModifier);
    EXPECT_EQ(b.modifiers(), Qt::NoModifier);
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(releases, 1);
    // A right click neither emits clicked nor toggles the checked state, but it still calls
    // on_release.
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(releases, 2);

    // Held to check: left only while held, right latches; neither clicks.
    b.setChecked(false);
    // With hold_to_check, a left press checks and its release unchecks, while each right click
    // toggles and keeps the state.
    b.hold_to_check = true;
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_TRUE(b.isChecked());
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_FALSE(b.isChecked());
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_TRUE(b.isChecked());
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_FALSE(b.isChecked());
    EXPECT_EQ(clicks, 1);
    // Releases so far: 2 from before, 1 left release and 2 right clicks, making 5.
    EXPECT_EQ(releases, 5);
}

TEST(button_dark, uncheck_in_exclusive_group)
{
    for (bool uncheck : { true, false }) {
        hv::button_dark a(nullptr), b(nullptr);
        QButtonGroup group;
        for (auto* button : { &a, &b }) {
            button->resize(40, 20);
            button->setCheckable(true);
            // With uncheck_in_group set, a second click on the checked button unchecks it even
            // though the group stays exclusive. Without it, the button stays checked.
            button->uncheck_in_group = uncheck;
            group.addButton(button);
        }
        int releases = 0;
        a.on_release = [&](QMouseEvent*) { ++releases; };
        QTest::mouseClick(&a, Qt::LeftButton);
        EXPECT_TRUE(a.isChecked());
        QTest::mouseClick(&a, Qt::LeftButton);
        EXPECT_EQ(a.isChecked(), !uncheck);
        // When the button unchecks itself, the group is left with no checked button at all.
        EXPECT_EQ(group.checkedButton(), uncheck ? nullptr : &a);
        EXPECT_TRUE(group.exclusive());
        EXPECT_EQ(releases, 2);
        // In both modes, clicking the other button checks it and unchecks the first.
        QTest::mouseClick(&b, Qt::LeftButton);
        EXPECT_TRUE(b.isChecked());
        EXPECT_FALSE(a.isChecked());
    }
}

// Writes a solid 10 x 10 PNG into dir and returns it; here only the file is used.
QImage opaque_icon(QTemporaryDir const& dir, QString const& name, QColor colour)
{
    QImage icon(10, 10, QImage::Format_ARGB32);
    icon.fill(colour);
    icon.save(dir.filePath(name), "PNG");
    return icon;
}

TEST(button_dark, icon_painting_follows_the_state)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    opaque_icon(dir, "icon.png", Qt::white);
    // As these checks show, an unchecked button draws the icon in the fifth colour given to
    // set_icon (grey) and a checked one in the fourth (light).
    hv::pixel_argb const grey(255, 129, 136, 133);
    hv::pixel_argb const light(255, 240, 240, 240);
    hv::pixel_argb const red(255, 200, 0, 0);
    hv::pixel_argb const pink(255, 255, 100, 100);

    hv::button_dark b(nullptr);
    b.resize(40, 30);
    b.paint_button = false;
    b.setCheckable(true);
    b.set_icon(dir.filePath("icon.png"), -1, -1, light, grey);
    // 5 + 10-pixel icon + 7 gives the fixed width of 22.
    b.adjust_width_to_icon(5, 7);
    EXPECT_EQ(b.minimumWidth(), 22);
    EXPECT_EQ(b.maximumWidth(), 22);
    // Back at 40 x 30, the position -1, -1 centres the icon at (15,10) to (24,19), because (40 -
    // 10) / 2 = 15 and (30 - 10) / 2 = 10. The checks read its corners and the column just left of
    // it.
    b.setFixedSize(40, 30);
    auto pixel = [&](int x, int y) { return b.grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(pixel(15, 10), QColor(129, 136, 133));
    EXPECT_NE(pixel(14, 10), QColor(129, 136, 133));
    b.setChecked(true);
    EXPECT_EQ(pixel(24, 19), QColor(240, 240, 240));

    // The button is still checked, so the checked icon at (0,0) shows in pink. The sheet keeps its
    // checked rule until it is rebuilt.
    b.set_checked_icon(dir.filePath("icon.png"), 0, 0, pink, red);
    EXPECT_FALSE(b.checked_image);
    EXPECT_TRUE(b.styleSheet().contains("QPushButton::checked{")); // until the next rebuild
    EXPECT_EQ(pixel(0, 0), QColor(255, 100, 100));
    // Both icons are drawn where the last icon operation put them.
    b.setChecked(false);
    EXPECT_EQ(pixel(0, 0), QColor(129, 136, 133));
    EXPECT_NE(pixel(15, 10), QColor(129, 136, 133));
    // After the rebuild the checked rule is gone.
    b.update_stylesheet();
    EXPECT_FALSE(b.styleSheet().contains("QPushButton::checked{"));

    // A multicolour pressed icon keeps the file's white while the button is down. Once released,
    // the normal icon, now also at (30,0), shows grey.
    b.set_multicolor_pressed_icon(dir.filePath("icon.png"), 30, 0, light, grey);
    EXPECT_TRUE(b.pressed_icon.multicolor);
    b.setDown(true);
    EXPECT_EQ(pixel(35, 5), QColor(255, 255, 255)); // multicolour keeps the icon's own colours
    b.setDown(false);
    EXPECT_EQ(pixel(35, 5), QColor(129, 136, 133));
    // A later set_pressed_icon leaves the multicolour flag set.
    b.set_pressed_icon(dir.filePath("icon.png"), 30, 0, light, grey);
    EXPECT_TRUE(b.pressed_icon.multicolor);

    // The checked frame, and the painters of the owner, come last.
    b.set_icon(dir.filePath("icon.png"), -1, -1, light, grey);
    // With the frame and highlight arguments on, a checked button shows grey at the left edge
    // outside the icon, and the icon itself turns grey rather than light.
    b.set_style(true, true, false, true);
    b.setChecked(true);
    EXPECT_EQ(pixel(0, 15), QColor(129, 136, 133));
    EXPECT_EQ(pixel(15, 10), QColor(129, 136, 133));
    // custom_paint runs after everything else, so its blue covers the icon.
    b.custom_paint = [](QPainter& p) { p.fillRect(0, 0, 40, 30, Qt::blue); };
    EXPECT_EQ(pixel(15, 10), QColor(Qt::blue));
}

TEST(button_dark, drops_go_to_the_callback)
{
    hv::button_dark b(nullptr);
    b.setAcceptDrops(true);
    QMimeData data;
    // Once drops are enabled, a drag entering the button is accepted.
    data.setText("x");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(enter.isAccepted());

    // QWidget::event is protected but QObject::event is public, so the drop is delivered directly
    // through a QObject reference.
    QObject& receiver = b;
    QDropEvent unhandled(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Without on_drop set, the drop stays ignored.
    unhandled.ignore();
    receiver.event(&unhandled);
    EXPECT_FALSE(unhandled.isAccepted());
    QDropEvent* received = nullptr;
    // With on_drop set, the callback receives that same event object.
    b.on_drop = [&](QDropEvent* e) { received = e; };
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    receiver.event(&drop);
    EXPECT_EQ(received, &drop);
}

} // namespace
