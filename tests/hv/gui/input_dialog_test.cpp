/*
 * Tests the static getters of hv::input_dialog for text, multi-line text, int, double and item.
 * Each getter shows a modal dialog and blocks until it closes. So every test first queues an
 * answer with answer(), which registers a callback through tw_test::answer_next_modal, and only
 * then calls the getter. The callback receives the shown QInputDialog, edits or reads its widgets,
 * then accepts or rejects it. The tests check the returned value and the ok flag after accepting
 * and after cancelling, the button texts, the set-up taken from the arguments, and the style sheet
 * in both styles.
 */
#include "hv/gui/input_dialog.h"
#include "support/modal_answer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers the next input dialog: `fill` works on its input widgets, then the
// dialog is accepted or cancelled.
void answer(std::function<void(QInputDialog&)> fill, bool accept)
{
    // The callback acts on the next modal widget shown, so it must be queued before the getter
    // that opens the dialog.
    tw_test::answer_next_modal([fill, accept](QWidget* shown) {
        auto* dialog = qobject_cast<QInputDialog*>(shown);
        // Only a QInputDialog is expected here, and its widgets are edited before it is closed.
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// Finds the first child of type Input, which is the input widget for the getter's mode, and
// applies set to it.
template <typename Input> void set_in(QInputDialog& dialog, std::function<void(Input&)> const& set)
{
    auto* input = dialog.findChild<Input*>();
    ASSERT_NE(input, nullptr);
    set(*input);
}

// The expected openings of the dialog's style sheet. In the framed style a comment follows the
// universal rule, while in the flat style the QAbstractButton rule starts right away.
QString const framed_start = "* {background: none;background-color: rgb(47,47,47);border-image: none;color: "
                             "rgb(198,213,210); }/*QAbstractButton";
QString const flat_start = "* {background: none;background-color: rgb(47,47,47);border-image: none;color: "
                           "rgb(198,213,210); }QAbstractButton{";

} // namespace

TEST(input_dialog, returns_what_was_typed_or_chosen)
{
    bool ok = false;
    answer([](QInputDialog& d) { set_in<QLineEdit>(d, [](QLineEdit& e) { e.setText("typed"); }); }, true);
    // The last two strings are the Ok and Cancel texts, and empty ones keep Qt's defaults.
    EXPECT_EQ(hv::input_dialog::get_text(nullptr, "T", "L", QLineEdit::Normal, "preset", &ok, {}, {}, "", ""), "typed");
    EXPECT_TRUE(ok);

    ok = false;
    answer([](QInputDialog& d) { set_in<QPlainTextEdit>(d, [](QPlainTextEdit& e) { e.setPlainText("two\nlines"); }); },
        true);
    EXPECT_EQ(hv::input_dialog::get_multi_line_text(nullptr, "T", "L", "preset", &ok, {}, {}), "two\nlines");
    EXPECT_TRUE(ok);

    ok = false;
    answer([](QInputDialog& d) { set_in<QSpinBox>(d, [](QSpinBox& e) { e.setValue(7); }); }, true);
    EXPECT_EQ(hv::input_dialog::get_int(nullptr, "T", "L", 3, 0, 10, 1, &ok, {}), 7);
    EXPECT_TRUE(ok);

    ok = false;
    answer([](QInputDialog& d) { set_in<QDoubleSpinBox>(d, [](QDoubleSpinBox& e) { e.setValue(2.25); }); }, true);
    EXPECT_EQ(hv::input_dialog::get_double(nullptr, "T", "L", 1.5, 0.0, 5.0, 2, &ok, {}), 2.25);
    EXPECT_TRUE(ok);

    ok = false;
    QStringList const items { "red", "green", "blue" };
    answer([](QInputDialog& d) { set_in<QComboBox>(d, [](QComboBox& e) { e.setCurrentIndex(2); }); }, true);
    EXPECT_EQ(hv::input_dialog::get_item(nullptr, "T", "L", items, 0, false, &ok, {}, {}), "blue");
    EXPECT_TRUE(ok);

    // With the editable flag set, the edited text is returned even though it is not one of the
    // items, and a null ok pointer is accepted.
    answer([](QInputDialog& d) { set_in<QComboBox>(d, [](QComboBox& e) { e.setEditText("teal"); }); }, true);
    EXPECT_EQ(hv::input_dialog::get_item(nullptr, "T", "L", items, 0, true, nullptr, {}, {}), "teal");
}

TEST(input_dialog, cancelled_returns_the_fallback_not_what_was_shown)
{
    bool ok = true;
    answer([](QInputDialog& d) { set_in<QLineEdit>(d, [](QLineEdit& e) { e.setText("typed"); }); }, false);
    QString const text
        = hv::input_dialog::get_text(nullptr, "T", "L", QLineEdit::Normal, "preset", &ok, {}, {}, "", "");
    // Cancelling gives a null QString, neither the preset nor the typed text, and clears ok.
    EXPECT_TRUE(text.isNull());
    EXPECT_FALSE(ok);

    answer([](QInputDialog&) {}, false);
    EXPECT_TRUE(hv::input_dialog::get_multi_line_text(nullptr, "T", "L", "preset", nullptr, {}, {}).isNull());

    answer([](QInputDialog& d) { set_in<QSpinBox>(d, [](QSpinBox& e) { e.setValue(9); }); }, false);
    // Cancelled numeric getters return the initial value, 3 and 1.5, not what was set in the spin
    // box.
    EXPECT_EQ(hv::input_dialog::get_int(nullptr, "T", "L", 3, 0, 10, 1, nullptr, {}), 3);

    answer([](QInputDialog& d) { set_in<QDoubleSpinBox>(d, [](QDoubleSpinBox& e) { e.setValue(4.0); }); }, false);
    EXPECT_EQ(hv::input_dialog::get_double(nullptr, "T", "L", 1.5, 0.0, 5.0, 2, nullptr, {}), 1.5);

    QStringList const items { "red", "green", "blue" };
    answer([](QInputDialog& d) { set_in<QComboBox>(d, [](QComboBox& e) { e.setCurrentIndex(2); }); }, false);
    // A cancelled item getter returns the item at the current index, "green" for index 1, not the
    // chosen "blue".
    EXPECT_EQ(hv::input_dialog::get_item(nullptr, "T", "L", items, 1, false, nullptr, {}, {}), "green");
}

TEST(input_dialog, item_cancelled_with_the_current_index_out_of_range_is_empty)
{
    QStringList const items { "red", "green", "blue" };
    // With 3 items, both -1 and 3 lie outside the list, so a cancel yields an empty result and ok
    // is false.
    for (int current : { -1, 3 }) {
        bool ok = true;
        answer([](QInputDialog& d) { set_in<QComboBox>(d, [](QComboBox& e) { e.setCurrentIndex(1); }); }, false);
        QString const result = hv::input_dialog::get_item(nullptr, "T", "L", items, current, true, &ok, {}, {});
        EXPECT_TRUE(result.isEmpty()) << current;
        EXPECT_FALSE(ok);
    }
}

TEST(input_dialog, text_buttons_take_own_texts_only_when_given)
{
    QStringList default_texts;
    // Qt's own texts are read from a standard Ok/Cancel box. The rows take its first text as Ok's
    // and its second as Cancel's.
    QDialogButtonBox const qt_buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QAbstractButton* button : qt_buttons.buttons())
        default_texts += button->text();

    struct row {
        QString ok_text;
        QString cancel_text;
        QStringList expected;
    };
    row const rows[] = {
        { "", "", default_texts },
        { "Rename", "", { "Rename", default_texts[1] } },
        { "", "Keep", { default_texts[0], "Keep" } },
        { "Rename", "Keep", { "Rename", "Keep" } },
    };
    for (row const& r : rows) {
        QStringList shown;
        answer(
            [&shown](QInputDialog& d) {
                // The button texts are collected in the order the dialog's box lists them, and
                // then the dialog is cancelled.
                for (QAbstractButton* button : d.findChild<QDialogButtonBox*>()->buttons())
                    shown += button->text();
            },
            false);
        hv::input_dialog::get_text(nullptr, "T", "L", QLineEdit::Normal, "", nullptr, {}, {}, r.ok_text, r.cancel_text);
        EXPECT_EQ(shown, r.expected) << r.ok_text.toStdString() << "/" << r.cancel_text.toStdString();
    }
}

TEST(input_dialog, set_up_from_the_arguments)
{
    QString title;
    QString label;
    int minimum = 0;
    int maximum = 0;
    int step = 0;
    answer(
        [&](QInputDialog& d) {
            title = d.windowTitle();
            label = d.labelText();
            minimum = d.intMinimum();
            maximum = d.intMaximum();
            step = d.intStep();
        },
        false);
    // The minimum -4, maximum 40 and step 5 must reach the dialog unchanged, along with the title
    // and label.
    hv::input_dialog::get_int(nullptr, "Title", "Label", 3, -4, 40, 5, nullptr, {});
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(label, "Label");
    EXPECT_EQ(minimum, -4);
    EXPECT_EQ(maximum, 40);
    EXPECT_EQ(step, 5);

    QLineEdit::EchoMode mode = QLineEdit::Normal;
    answer([&mode](QInputDialog& d) { mode = d.textEchoMode(); }, false);
    hv::input_dialog::get_text(nullptr, "T", "L", QLineEdit::Password, "", nullptr, {}, {}, "", "");
    EXPECT_EQ(mode, QLineEdit::Password);
}

TEST(input_dialog, framed_style_unless_the_flat_switch_is_set)
{
    // The switch must start off, and each pass sets it only for the duration of one dialog.
    ASSERT_FALSE(hv::input_dialog::new_flat_style);
    struct row {
        bool flat;
        QString start;
        int length;
    };
    for (row const& r : { row { false, framed_start, 1858 }, row { true, flat_start, 1682 } }) {
        hv::input_dialog::new_flat_style = r.flat;
        QString sheet;
        bool help_button = true;
        answer(
            [&](QInputDialog& d) {
                sheet = d.styleSheet();
                help_button = d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
            },
            false);
        hv::input_dialog::get_double(nullptr, "T", "L", 1.0, 0.0, 2.0, 1, nullptr, {});
        // Turned off right after the dialog returns, so later tests get the framed style again.
        hv::input_dialog::new_flat_style = false;
        EXPECT_TRUE(sheet.startsWith(r.start)) << sheet.toStdString();
        // The lengths pin the whole sheet, 1858 characters framed and 1682 flat, so any change to
        // either sheet needs these numbers updated.
        EXPECT_EQ(sheet.size(), r.length);
        // Neither style shows the context help button.
        EXPECT_FALSE(help_button);
    }
}
