/*
 * Checks hv::combobox's exact sheet, its optional wheel opt-out and its clicked signal on every
 * release. It also checks hv::button_combobox, which paints only through its callback and replaces
 * the popup with a drop_panel it owns. showPopup toggles that panel, and a skip_popup_toggle flag
 * turns one call into a no-op. Last comes combobox_lineedit, which selects all of its text once
 * focus events have been processed.
 */
#include "hv/gui/combobox.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

TEST(combobox, sheet)
{
    hv::combobox box(false, nullptr);
    // The whole sheet is compared verbatim, spacing included.
    EXPECT_EQ(box.styleSheet(),
        "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
        "210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid "
        "rgb(99,99,99);selection-color:#000;}QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
        "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border: 1px solid "
        "rgb(99,99,99);selection-color:#000;color:rgb(198,213,210);}QComboBox "
        "QAbstractItemView::item{padding-left:0.5em;}QComboBox::drop-down{outline:0px;selection-background-color:rgb("
        "200,210,200);border-width:0px;border-left:1px solid "
        "rgb(99,99,99);}QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}QScrollBar:vertical{border: none; "
        "background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }QScrollBar::handle:vertical{border: 1px "
        "solid black; border-radius: 5px; background: rgb(0,0,0); min-height: 20px;}QScrollBar::add-line:vertical{"
        "background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
        "margin;}QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
        "subcontrol-origin: margin;}");
}

void turn_wheel(QWidget& w)
{
    // An angle delta of (0,-120) is one downward wheel step, which moves a normal combo box from
    // index 0 to 1.
    QWheelEvent wheel(QPointF(5, 5), w.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
}

TEST(combobox, wheel_is_ignored_on_request)
{
    for (bool const ignore : { true, false }) {
        hv::combobox box(ignore, nullptr);
        box.addItems({ "a", "b", "c" });
        box.resize(100, 24);
        box.show();
        turn_wheel(box);
        EXPECT_EQ(box.currentIndex(), ignore ? 0 : 1) << ignore;
        // The constructor's flag is kept in ignore_wheel.
        EXPECT_EQ(box.ignore_wheel, ignore);
    }
}

TEST(combobox, every_release_clicks_once)
{
    hv::combobox box(true, nullptr);
    QSignalSpy clicked(&box, &hv::combobox::clicked);
    QTest::mouseRelease(&box, Qt::LeftButton);
    QTest::mouseRelease(&box, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
    // Every release emits clicked once, whatever the button and even far outside the box.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(button_combobox, paints_through_its_callback_only)
{
    hv::button_combobox box;
    box.resize(40, 20);
    QImage const blank = box.grab().toImage();
    box.paint = [](QPainter& p) { p.fillRect(0, 0, 40, 20, Qt::red); };
    QImage const painted = box.grab().toImage();
    EXPECT_EQ(painted.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_NE(blank.pixelColor(20, 10), QColor(Qt::red));

    QSignalSpy clicked(&box, &hv::button_combobox::clicked);
    // A press emits clicked, and any popup it opened is closed so it does not linger into later
    // tests.
    QTest::mousePress(&box, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
}

TEST(button_combobox, popup_toggles_the_drop_panel)
{
    QWidget window;
    window.resize(200, 200);
    auto* const box = new hv::button_combobox(&window);
    box->setGeometry(10, 20, 50, 16);
    window.show();
    // showPopup and hidePopup are called through the QComboBox pointer, so they reach the
    // overrides through the base class.
    QComboBox* const base = box;

    base->showPopup();
    EXPECT_TRUE(box->drop_panel.isVisible());
    EXPECT_TRUE(box->drop_panel.isWindow());
    // The panel is a separate window placed at the box's bottom-left in global coordinates: y = 20
    // + 16 - 1 = 35, since QRect::bottom is inclusive.
    EXPECT_EQ(box->drop_panel.pos(), window.mapToGlobal(QPoint(10, 35)));

    // The flag makes one showPopup leave the panel as it is and is cleared by that call.
    box->skip_popup_toggle = true;
    base->showPopup();
    EXPECT_FALSE(box->skip_popup_toggle);
    EXPECT_TRUE(box->drop_panel.isVisible());

    // A further call without the flag toggles the panel hidden.
    base->showPopup();
    EXPECT_FALSE(box->drop_panel.isVisible());
    base->hidePopup();
}

// The panel is the combo box's own: the window the box was shown in can go
// first without taking the panel, a member of the box, with it.
TEST(button_combobox, drop_panel_outlives_the_window_it_was_shown_over)
{
    // The window is on the heap so it can be deleted mid-test, and the box is unparented first so
    // deleting the window does not delete it.
    auto* window = new QWidget;
    window->resize(200, 200);
    auto* const box = new hv::button_combobox(window);
    window->show();
    static_cast<QComboBox*>(box)->showPopup();
    static_cast<QComboBox*>(box)->hidePopup();
    box->setParent(nullptr);
    delete window;
    // After the window has gone, the panel's parent is still the box.
    EXPECT_EQ(box->drop_panel.parentWidget(), box);
    delete box;
}

TEST(combobox_lineedit, selects_all_on_focus)
{
    hv::combobox_lineedit edit("abc", nullptr);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit, &focus);
    // Nothing is selected while the focus event is being handled; the selection appears only after
    // the event loop has run.
    EXPECT_EQ(edit.selectedText(), "");
    QApplication::processEvents();
    EXPECT_EQ(edit.selectedText(), "abc");
}

} // namespace
