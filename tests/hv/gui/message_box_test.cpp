/*
 * Tests hv::message_box's static helpers. Each modal box is answered by a callback registered with
 * tw_test::answer_next_modal before the call that opens it. The checks cover the standard button
 * returned when a box is closed with done(-1), the debug line written per box when verbose is on,
 * and how custom button texts map onto Yes, No, YesToAll, NoToAll and Cancel in argument order.
 * They also cover which button becomes the default and the dark style sheets on the box and its
 * icon label. verbose and the Qt message handler are global, so tests switch them off again before
 * they end.
 */
#include "hv/gui/message_box.h"
#include "hv/gui/qt_message_handler.h"
#include "support/modal_answer.h"
#include "support/stream_capture.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace {

hv::message_box* as_box(QWidget* widget)
{
    // The EXPECT reports a widget that is not a message_box without stopping the callback; the
    // pointer is returned either way.
    auto* box = dynamic_cast<hv::message_box*>(widget);
    EXPECT_NE(box, nullptr) << "the modal widget is not a hv::message_box";
    return box;
}

// Answers the next box by clicking its button with the given text.
void click_button(QString const& text)
{
    // text is captured by value because the callback runs later, when the box opens, after
    // click_button has already returned.
    tw_test::answer_next_modal([text](QWidget* widget) {
        auto* box = as_box(widget);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        // When no button matches, the box is still closed with done(-1) so the modal call returns
        // instead of waiting.
        ADD_FAILURE() << "no button " << text.toStdString();
        box->done(-1);
    });
}

// The box's debug lines, without what the platform plugin says.
std::string box_lines(std::string const& console)
{
    // rfind at position 0 is a prefix test: only lines starting with "Debug: MessageBox" are kept,
    // so other output on std::cout does not affect the comparison.
    std::istringstream lines(console);
    std::string result;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Debug: MessageBox", 0) == 0)
            result += line + "\n";
    return result;
}

// Turns message_box::verbose on for one scope and off again afterwards, so later tests see the
// quiet default.
struct verbose_scope {
    verbose_scope() { hv::message_box::verbose = true; }
    ~verbose_scope() { hv::message_box::verbose = false; }
};

} // namespace

TEST(message_box, closed_without_a_button_returns_cancel)
{
    // done(-1) closes the box without a button, and the helper returns Cancel even though Cancel
    // is not among the buttons.
    tw_test::answer_next_modal([](QWidget* widget) { as_box(widget)->done(-1); });
    EXPECT_EQ(hv::message_box::information(nullptr, "Title", "Text", QMessageBox::Ok, QMessageBox::NoButton),
        QMessageBox::Cancel);
}

TEST(message_box, verbose_writes_title_text_and_clicked_button)
{
    verbose_scope verbose;
    hv::install_qt_message_handler(true, false);
    {
        tw_test::stream_capture out(std::cout);
        // Two boxes in a row. The first is closed without a button and logs Cancel. The second is
        // answered by clicking "Keep", the first text, so it returns Yes and logs the button's own
        // text rather than a standard name.
        tw_test::answer_next_modal([](QWidget* widget) { as_box(widget)->done(-1); });
        hv::message_box::warning(nullptr, "Disk", "Full", QMessageBox::Ok, QMessageBox::NoButton);
        click_button("Keep");
        EXPECT_EQ(hv::message_box::question(nullptr, "Files", "Keep them?", "Keep", "Drop", QMessageBox::NoButton),
            QMessageBox::Yes);
        EXPECT_EQ(box_lines(out.text.str()),
            "Debug: MessageBox \"Disk\" \"Full\": Cancel\n"
            "Debug: MessageBox \"Files\" \"Keep them?\": Keep\n");
    }
    hv::install_qt_message_handler(false, false);
}

TEST(message_box, quiet_by_default)
{
    hv::install_qt_message_handler(true, false);
    tw_test::stream_capture out(std::cout);
    tw_test::answer_next_modal([](QWidget* widget) { as_box(widget)->done(-1); });
    hv::message_box::critical(nullptr, "Title", "Text", QMessageBox::Ok, QMessageBox::NoButton);
    hv::install_qt_message_handler(false, false);
    // With verbose left false, no MessageBox debug line appears even though the handler is
    // installed.
    EXPECT_EQ(box_lines(out.text.str()), "");
}

TEST(message_box, two_text_question_has_no_default_and_the_second_text_is_no)
{
    QAbstractButton* default_button = nullptr;
    QStringList texts;
    // default_button and texts are captured by reference: they are filled while the box is open
    // and checked after question returns.
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = as_box(widget);
        default_button = box->defaultButton();
        texts << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(hv::message_box::question(
                  nullptr, "Language", "Restart?", "Continue working", "Quit now", QMessageBox::NoButton),
        QMessageBox::No);
    // With two texts and NoButton named, the box has no default button at all.
    EXPECT_EQ(default_button, nullptr);
    EXPECT_EQ(texts, QStringList({ "Continue working", "Quit now" }));
}

TEST(message_box, default_button_rule)
{
    struct row {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton named;
        QMessageBox::StandardButton expected_default; // NoButton: none
    };
    row const rows[] = {
        // No default named: the first accept-role button in bit order.
        { QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok },
        { QMessageBox::Save | QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok },
        // A named default wins over an accept-role button earlier in bit order.
        { QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel },
        // A named default that is not among the buttons: no default at all.
        { QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::NoButton },
    };
    for (row const& r : rows) {
        QMessageBox::StandardButton found = QMessageBox::NoButton;
        QMessageBox::StandardButtons present;
        tw_test::answer_next_modal([&](QWidget* widget) {
            auto* box = as_box(widget);
            found = box->standardButton(box->defaultButton());
            present = box->standardButtons();
            box->done(-1);
        });
        // The return value is ignored here; each row checks only the default and that the box
        // shows exactly the buttons given.
        hv::message_box::question(nullptr, "Title", "Text", r.buttons, r.named);
        EXPECT_EQ(found, r.expected_default) << "buttons " << r.buttons << " default " << r.named;
        EXPECT_EQ(present, r.buttons);
    }
}

TEST(message_box, button_texts_follow_the_argument_order)
{
    QMap<QMessageBox::StandardButton, QString> texts;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = as_box(widget);
        for (auto b : { QMessageBox::Yes, QMessageBox::No, QMessageBox::YesToAll, QMessageBox::NoToAll })
            texts[b] = box->button(b)->text();
        box->button(QMessageBox::NoToAll)->click();
    });
    // Four texts map in order to Yes, No, YesToAll and NoToAll, and clicking NoToAll returns it.
    EXPECT_EQ(hv::message_box::question(
                  nullptr, "Copy", "Replace?", "Replace", "Skip", "Replace all", "Skip all", QMessageBox::NoButton),
        QMessageBox::NoToAll);
    EXPECT_EQ(texts[QMessageBox::Yes], "Replace");
    EXPECT_EQ(texts[QMessageBox::No], "Skip");
    EXPECT_EQ(texts[QMessageBox::YesToAll], "Replace all");
    EXPECT_EQ(texts[QMessageBox::NoToAll], "Skip all");

    // With three texts the third maps to Cancel, and with two texts on critical the second maps to
    // No, as the returned buttons show.
    click_button("Later");
    EXPECT_EQ(
        hv::message_box::question(nullptr, "Save", "Save changes?", "Save", "Discard", "Later", QMessageBox::NoButton),
        QMessageBox::Cancel);
    click_button("Stop");
    EXPECT_EQ(
        hv::message_box::critical(nullptr, "Error", "Go on?", "Go on", "Stop", QMessageBox::NoButton), QMessageBox::No);
}

TEST(message_box, dark_sheets_on_box_and_icon)
{
    QString sheet;
    QString icon_sheet;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = as_box(widget);
        sheet = box->styleSheet();
        icon = box->icon();
        // The icon label is found by its Qt object name; if it is missing, icon_sheet stays empty
        // and the equality check below fails.
        if (auto* label = box->findChild<QLabel*>("qt_msgboxex_icon_label"))
            icon_sheet = label->styleSheet();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(
        hv::message_box::warning(nullptr, "Title", "Text", QMessageBox::Ok, QMessageBox::NoButton), QMessageBox::Ok);
    // Only the sheet's length and its two border-image rules are pinned, not its whole text.
    EXPECT_EQ(sheet.size(), 566);
    EXPECT_TRUE(sheet.contains("border-image:url(:/gui/button/dark_normal.png) 3 stretch;"));
    EXPECT_TRUE(sheet.contains("border-image:url(:/gui/button/dark_pressed.png) 3 stretch;"));
    EXPECT_EQ(icon_sheet, "background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);");
    EXPECT_EQ(icon, QMessageBox::Warning);
    // Both frames are 9 by 9, which leaves a 3-pixel centre between the 3-pixel border slices on
    // each side.
    for (const char* frame : { ":/gui/button/dark_normal.png", ":/gui/button/dark_pressed.png" })
        EXPECT_EQ(QImage(frame).size(), QSize(9, 9)) << frame;
}
