// The log window, on logs that do not take over the console: each test has a
// log of its own.
#include "hv/gui/application_log.h"
#include "support/modal_answer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture whose window is shown and waited on before each test body, so the visibility, tab bar
// and geometry checks run against a window that is actually on screen.
class application_log_window : public testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_unique<hv::application_log>(nullptr);
        log->window->show();
        // A fatal failure inside SetUp makes googletest skip the test body, so no test runs
        // against a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(log->window));
    }

    // Reads the channel's view, which holds the text after filtering; the clear test reads
    // channel_for(...).text to get the stored text instead.
    QString shown(QString const& channel) { return log->channel_for(channel).view->toPlainText(); }

    std::unique_ptr<hv::application_log> log;
};

} // namespace

TEST_F(application_log_window, layout_and_titles)
{
    EXPECT_EQ(log->window->windowTitle(), "Application Log");
    // Pins the fixed strings on the window and its first size of 800 x 300.
    EXPECT_EQ(log->window->size(), QSize(800, 300));
    EXPECT_EQ(log->filter->placeholderText(), "Filter...");
    EXPECT_EQ(log->save_button->text(), "Save to disk");
    EXPECT_EQ(log->clear_button->text(), "Clear log");
    EXPECT_EQ(log->network_button->text(), "Network report");
    // Closing it never ends the application.
    EXPECT_FALSE(log->window->testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(application_log_window, tab_bar_shows_from_the_second_channel_on)
{
    // A fresh log has a single channel, "Tonewright", and its tab bar stays hidden while that is
    // the only tab.
    ASSERT_EQ(log->tabs->count(), 1);
    EXPECT_EQ(log->tabs->tabText(0), "Tonewright");
    EXPECT_FALSE(log->tabs->tabBar()->isVisible());
    // Adding data under a name with no channel yet creates that channel and its tab, and the
    // second tab makes the bar appear.
    log->add_data("Worker", "hello\n");
    EXPECT_EQ(log->tabs->count(), 2);
    EXPECT_TRUE(log->tabs->tabBar()->isVisible());
}

TEST_F(application_log_window, filter_shows_matching_lines_in_any_case)
{
    // The third line of this input is empty. The filter drops it because it lacks the term, but
    // clearing the filter at the end brings it back.
    log->add_data("Tonewright", "Loading a.jpg\nsaving b.png\n\nLOADING c.tif\n");
    // keyClicks types one character at a time, so the filter passes through "l", "lo" and so on
    // before reaching "loading"; only the final view is checked.
    QTest::keyClicks(log->filter, "loading");
    // Matching ignores case: "Loading" and "LOADING" pass and "saving b.png" does not.
    EXPECT_EQ(shown("Tonewright"), "Loading a.jpg\nLOADING c.tif\n");

    // Text added while a filter is set is filtered as it arrives: "loading d.png" shows and
    // "other" stays hidden.
    log->add_data("Tonewright", "loading d.png\nother\n");
    EXPECT_EQ(shown("Tonewright"), "Loading a.jpg\nLOADING c.tif\nloading d.png\n");

    log->filter->setText("nothing like this");
    EXPECT_EQ(shown("Tonewright"), "");
    // Stored text keeps growing while the view shows nothing.
    log->add_data("Tonewright", "still nothing\n");
    EXPECT_EQ(shown("Tonewright"), "");

    // With the filter cleared, the whole stored text returns in order, including lines that were
    // added while they were hidden.
    log->filter->clear();
    EXPECT_EQ(
        shown("Tonewright"), "Loading a.jpg\nsaving b.png\n\nLOADING c.tif\nloading d.png\nother\nstill nothing\n");
}

// Console text is shown as it was written, never as rich text.
TEST_F(application_log_window, console_text_is_shown_as_plain_text)
{
    // text.left(20) ends at "...line\nif", in the middle of the second line. The two add_data
    // calls therefore have to join a line that arrives in two chunks.
    QString const text = "<i>first</i> line\nif (a < b) c = 1;\n<b>bold?</b> & &amp;\n";
    log->add_data("Tonewright", text.left(20));
    log->add_data("Tonewright", text.mid(20));
    EXPECT_EQ(shown("Tonewright"), text);
    // The filter term itself contains "<", and it must match literally.
    log->filter->setText("a < b");
    EXPECT_EQ(shown("Tonewright"), "if (a < b) c = 1;\n");
    // Every stored line contains "<", so all four pass this filter, the line appended afterwards
    // included.
    log->filter->setText("<");
    log->add_data("Tonewright", "x <i>y</i>\n");
    EXPECT_EQ(shown("Tonewright"), "<i>first</i> line\nif (a < b) c = 1;\n<b>bold?</b> & &amp;\nx <i>y</i>\n");
}

// Each wanted rect is moved only as far as needed to lie inside the screen. For example, y 600 +
// 300 passes 768, so y becomes 768 - 300 = 468, and x 500 + 800 passes 1024, so x becomes 224. A
// rect larger than the screen is cut to the screen.
TEST(rect_on_screen, moves_and_shrinks_just_enough)
{
    QRect const screen(0, 0, 1024, 768);
    struct row {
        QRect wanted, placed;
    } const rows[] = {
        { { 100, 100, 800, 300 }, { 100, 100, 800, 300 } }, // already inside
        { { 100, 600, 800, 300 }, { 100, 468, 800, 300 } }, // partly below
        { { -50, -20, 800, 300 }, { 0, 0, 800, 300 } }, // above and left of it
        { { 500, 100, 800, 300 }, { 224, 100, 800, 300 } }, // partly right
        { { 10, 10, 2000, 1000 }, { 0, 0, 1024, 768 } }, // larger than the screen
    };
    for (row const& r : rows)
        EXPECT_EQ(hv::rect_on_screen(r.wanted, screen), r.placed) << r.wanted.x() << "," << r.wanted.y();
    // The screen does not start at the origin here, so a rect at (0,0) is moved to the screen's
    // left edge at x 1920.
    EXPECT_EQ(hv::rect_on_screen({ 0, 0, 100, 100 }, { 1920, 0, 1280, 1024 }), QRect(1920, 0, 100, 100));
}

TEST_F(application_log_window, opens_wholly_on_the_screen)
{
    QRect const available = QGuiApplication::primaryScreen()->availableGeometry();
    // A second log whose window has never been shown, opened through open_log_window rather than
    // show(), so the first-opening placement is what gets tested.
    auto fresh = std::make_unique<hv::application_log>(nullptr);
    fresh->open_log_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh->window));
    EXPECT_TRUE(available.contains(fresh->window->frameGeometry())) << "first opening";
    // The window is centred on the available area to within 2 pixels, measured as the Manhattan
    // distance between the two centres.
    QPoint const off_centre = fresh->window->frameGeometry().center() - available.center();
    EXPECT_LE(off_centre.manhattanLength(), 2);

    // Left hanging below the screen's edge, it comes back on it.
    fresh->window->hide();
    // Half the screen wide and placed 100 pixels above the available bottom, so about 200 of its
    // 300 pixels hang below the screen.
    fresh->window->resize(available.width() / 2, 300);
    fresh->window->move(available.left() + 40, available.bottom() - 100);
    fresh->open_log_window();
    EXPECT_TRUE(available.contains(fresh->window->frameGeometry()));
    // Only the vertical position is corrected; x stays at left + 40 because the window already
    // fits across.
    EXPECT_EQ(fresh->window->frameGeometry().left(), available.left() + 40);
}

TEST_F(application_log_window, switching_tabs_shows_that_channel_filtered)
{
    // The filter is set while the Worker tab is not current, so switching to it must filter
    // Worker's text, case-insensitively, on the way in.
    log->add_data("Worker", "alpha\nbeta\n");
    log->filter->setText("BETA");
    log->tabs->setCurrentIndex(log->tabs->indexOf(log->channel_for("Worker").view));
    EXPECT_EQ(shown("Worker"), "beta\n");
}

TEST_F(application_log_window, clear_asks_first)
{
    log->add_data("Tonewright", "kept\n");
    log->add_data("Worker", "kept too\n");
    QString question;
    // The callback receives the next modal widget. Here it records the box's title and text and
    // answers No.
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        question = box->windowTitle() + "|" + box->text();
        // The question must have no default button.
        EXPECT_EQ(box->defaultButton(), nullptr);
        box->button(QMessageBox::No)->click();
    });
    log->clear_button->click();
    EXPECT_EQ(question, "Clear application logs|Do you really want to clear the application logs?");
    // After No, nothing is cleared: Tonewright is checked through its stored text and Worker
    // through its view.
    EXPECT_EQ(log->channel_for("Tonewright").text, "kept\n");
    EXPECT_TRUE(shown("Worker").contains("kept too"));

    tw_test::answer_next_modal(
        [](QWidget* widget) { qobject_cast<QMessageBox*>(widget)->button(QMessageBox::Yes)->click(); });
    log->clear_button->click();
    // After Yes the stored text is a null QString, not merely an empty one, and both channel tabs
    // remain.
    EXPECT_TRUE(log->channel_for("Tonewright").text.isNull());
    EXPECT_EQ(shown("Worker"), "");
    EXPECT_EQ(log->tabs->count(), 2);
}

TEST_F(application_log_window, save_button_reports_where_the_file_went)
{
    QTemporaryDir home;
    // HOME is pointed at a temporary directory so the saved file lands there and the reported path
    // is known, then it is restored right after the click.
    QByteArray const old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QString text;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        text = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    log->save_button->click();
    qputenv("HOME", old_home);
    // Only the prefix is compared; the file name goes on after "Tonewright Log " with a part the
    // test does not fix.
    EXPECT_TRUE(text.startsWith(
        "Application logs saved|The application logs were saved to\n" + home.path() + "/Tonewright Log "))
        << text.toStdString();
}

TEST_F(application_log_window, network_report_opens_a_window_of_its_own)
{
    log->network_button->click();
    QTextEdit* report = nullptr;
    // The report is found by its title among the visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "Network report" && top->isVisible())
            report = qobject_cast<QTextEdit*>(top);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->toPlainText(), log->network_report());
    EXPECT_TRUE(report->isReadOnly());
    EXPECT_EQ(report->windowModality(), Qt::ApplicationModal);
    // QPointer turns null once the widget is destroyed, and qWaitFor runs the event loop, so a
    // deferred deletion after close still gets detected.
    QPointer<QTextEdit> guard(report);
    report->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000)) << "the report deletes itself when closed";
}

TEST_F(application_log_window, shortcuts_open_or_raise_the_window)
{
    log->window->hide();
    QWidget main_window;
    // Both Ctrl+Shift+L and Ctrl+Shift+R on the main window must bring back a hidden log window.
    hv::install_log_window_shortcut(log.get(), &main_window);
    main_window.show();
    main_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_window));
    for (Qt::Key key : { Qt::Key_L, Qt::Key_R }) {
        log->window->hide();
        QTest::keyClick(&main_window, key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(log->window->isVisible()) << "key " << key;
    }
    // The log window is now already visible. Focus goes back to the main window, and the shortcut
    // must then make the log window active, not merely visible.
    main_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_window));
    QTest::keyClick(&main_window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitForWindowActive(log->window));
}
