/*
 * Tests the third-party library dialog by flattening its layout into a list of "kind: text"
 * strings and comparing that list in layout order. The heading and the Qt blocks always come
 * first, and added entries follow in the order they were added. Each test builds a fresh dialog.
 * The modal test registers its answer before exec, because exec blocks until that callback closes
 * the dialog.
 */
#include "hv/gui/dialog_3rd_part_lib_info.h"
#include "support/modal_answer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The dialog's widgets in layout order, each as its kind and its text.
QStringList blocks(QLayout* layout)
{
    // Nested layouts are walked recursively, so the flat list keeps the visual order. Items that
    // are neither a label nor a text edit, such as spacers, add nothing.
    QStringList shown;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout())
            shown += blocks(item->layout());
        else if (auto* label = qobject_cast<QLabel*>(item->widget()))
            shown += "label: " + label->text();
        else if (auto* edit = qobject_cast<QTextEdit*>(item->widget()))
            shown += QString(edit->isReadOnly() ? "read-only box: " : "editable box: ") + edit->toPlainText();
    }
    return shown;
}

QString const heading = "label: Tonewright uses the following open source and/or 3rd party libraries:";
// QT_VERSION_STR is a string literal, so adjacent-literal concatenation builds the expected name
// at compile time for whichever Qt the test is built with.
QString const qt_name = "label: Qt " QT_VERSION_STR;
QString const qt_text = "label: This software dynamically links to Qt which is licensed under the LGPL license.\n"
                        "The source code of the Qt SDK can be found at https://download.qt.io/archive/qt/";

} // namespace

TEST(dialog_3rd_part_lib_info, without_entries_shows_the_heading_and_qt)
{
    // The expected heading contains the display name, so the name is set before the dialog is
    // constructed.
    QGuiApplication::setApplicationDisplayName("Tonewright");
    hv::dialog_3rd_part_lib_info dialog(nullptr);
    EXPECT_EQ(blocks(dialog.layout()), QStringList({ heading, qt_name, qt_text }));
    EXPECT_EQ(dialog.windowTitle(), "About 3rd party libraries");
}

TEST(dialog_3rd_part_lib_info, entries_follow_qt_in_the_order_added)
{
    QGuiApplication::setApplicationDisplayName("Tonewright");
    hv::dialog_3rd_part_lib_info dialog(nullptr);
    // The three entries cover three cases: no license path, a resource path that does not exist,
    // and a bundled license resource.
    dialog.add_entry({ "Plain", "one line\nand another", "" });
    dialog.add_entry({ "Missing", "gone", ":/nowhere/licence.txt" });
    dialog.add_entry({ "Fonts", "FreeSans", ":/images/FreeFont-LICENSE.txt" });

    QStringList const shown = blocks(dialog.layout());
    // The total of 11 is the 3 fixed blocks, plus 2 labels for the entry without a path (it gets
    // no text box), plus 3 blocks each for the other two entries.
    ASSERT_EQ(shown.size(), 11);
    EXPECT_EQ(shown.mid(0, 8),
        QStringList({ heading, qt_name, qt_text, "label: Plain", "label: one line\nand another", "label: Missing",
            "label: gone", "read-only box: Could not open license text resource at :/nowhere/licence.txt" }));
    EXPECT_EQ(shown.mid(8, 2), QStringList({ "label: Fonts", "label: FreeSans" }));
    // The bundled license is checked only by prefix and by one phrase, so changes elsewhere in its
    // text do not break the test.
    EXPECT_TRUE(shown[10].startsWith("read-only box: Format: ")) << shown[10].toStdString();
    EXPECT_TRUE(shown[10].contains("with Special Font Exception")) << shown[10].toStdString();
}

TEST(dialog_3rd_part_lib_info, exec_fixes_the_size_to_the_size_hint)
{
    hv::dialog_3rd_part_lib_info dialog(nullptr);
    // A 300-character line makes the size hint depend on the entry's content.
    dialog.add_entry({ "Wide", QString(300, 'w'), "" });
    QSize const hint = dialog.sizeHint();
    QSize minimum;
    QSize maximum;
    // The callback runs while the dialog is shown, so it sees the sizes that exec set. Accepting
    // the dialog there makes exec return Accepted.
    tw_test::answer_next_modal([&](QWidget* shown) {
        minimum = shown->minimumSize();
        maximum = shown->maximumSize();
        static_cast<QDialog*>(shown)->accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(minimum, hint);
    EXPECT_EQ(maximum, hint);
}
