/*
 * Checks the text of the application information box: the OS, ABI and compiler lines, the
 * application name, version and build, then the formatted git versions. Extra rows follow after a
 * blank line, sorted by name. A last test checks that the Ctrl+Shift+G shortcut opens the box with
 * the main window as parent, even while another window is active.
 */
#include "hv/gui/application_information_box.h"
#include "hv/gui/git_version.h"
#include "support/modal_answer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>

TEST(application_information_box, text_lines)
{
    QCoreApplication::setApplicationVersion("1.6.0");
    // With no extra rows, the text ends right after the git versions.
    QString const text = hv::application_information_box::text({});
    QString const start = QString("OS: %1\nABI: %2\n").arg(QSysInfo::prettyProductName(), QSysInfo::buildAbi());
    EXPECT_TRUE(text.startsWith(start + hv::compiler_line() + "\nApplication: Tonewright\nVersion: 1.6.0\nBuild: "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\n" + QString::fromStdString(git_version::versions_formatted())))
        << text.toStdString();
#if !defined(__clang__)
    // On GCC the compiler line quotes __VERSION__ and ends in its own newline; clang builds skip
    // this check.
    EXPECT_EQ(hv::compiler_line(), QString("GCC Version: \"%1\"\n").arg(__VERSION__));
#endif
}

TEST(application_information_box, extra_rows_after_a_blank_line_in_name_order)
{
    // The rows are given zeta first yet appear alpha first, each as name, colon, two tabs and
    // value.
    QString const text = hv::application_information_box::text({ { "zeta", "last" }, { "alpha", "first" } });
    EXPECT_TRUE(
        text.endsWith(QString::fromStdString(git_version::versions_formatted()) + "\nalpha:\t\tfirst\nzeta:\t\tlast\n"))
        << text.toStdString();
}

TEST(application_information_box, shortcut_works_from_any_window_of_the_application)
{
    QWidget main_window;
    QWidget other_window;
    hv::application_information_box::install(&main_window, { { "Plugin", "none" } });
    main_window.show();
    other_window.show();
    other_window.activateWindow();
    // The key press has to come from a window other than the one the shortcut was installed on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other_window));

    QWidget* parent = nullptr;
    QString title;
    QString text;
    // The callback records the modal box and clicks Ok, so keyClick returns instead of blocking on
    // it.
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        parent = box->parentWidget();
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(&other_window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(parent, &main_window);
    EXPECT_EQ(title, "Application Information");
    EXPECT_EQ(text, hv::application_information_box::text({ { "Plugin", "none" } }));
}
