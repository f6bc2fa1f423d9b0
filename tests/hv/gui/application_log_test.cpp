// The log takes over the console streams once per process, so these tests
// share one installed log; each test shows or hides its window as it needs.
#include "hv/gui/application_log.h"
#include "support/modal_answer.h"
#include "support/text_file.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// What the "console" received: std::cout and std::cerr point here before the
// log takes them over, so the log passes its text on into these.
std::stringstream console_out;
// Separate buffers for the two streams let tests check which stream each write was forwarded to.
std::stringstream console_err;

// Fixture around the single process-wide log, giving each test an empty application channel and
// the window shown.
class application_log : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (hv::application_log::instance())
            return;
        // The streams are pointed at the console buffers before init, so the log wraps these and
        // forwards into them; a later suite finds the instance and returns early.
        std::cout.rdbuf(console_out.rdbuf());
        std::cerr.rdbuf(console_err.rdbuf());
        hv::application_log::init(qApp);
    }

    void SetUp() override
    {
        log = hv::application_log::instance();
        ASSERT_NE(log, nullptr);
        // Clears filter text that an earlier test, such as the command test, may have left in the
        // field.
        log->filter->clear();
        // The window must be visible, or nothing moves into the channel, as the hidden-window test
        // shows.
        log->window->show();
        // Whatever earlier tests left moves into the channel before this mark.
        std::cout << "-- start of test --" << std::endl;
        // Waiting for the mark ensures older text has arrived before the channel and console
        // copies are cleared; clearing first could let late text leak into this test.
        ASSERT_TRUE(channel_gets("-- start of test --\n"));
        log->channel_for("Tonewright").text.clear();
        console_out.str("");
        console_err.str("");
    }

    // The channel named Tonewright collects what the application writes to std::cout and
    // std::cerr.
    QString application_text() { return log->channel_for("Tonewright").text; }

    bool channel_gets(QString const& wanted)
    {
        // Polls for up to 10 seconds while Qt events run, which gives the log's flush ticks a
        // chance to move text.
        return QTest::qWaitFor([&] { return application_text().contains(wanted); }, 10000);
    }

    hv::application_log* log = nullptr;
};

} // namespace

// At exit the log gives the console streams their buffers back: what was
// written without a flush still reaches the console and the copy.
TEST(copy_streambuf, text_still_waiting_is_passed_on_when_it_goes)
{
    std::stringstream console;
    std::stringstream copy;
    std::mutex lock;
    std::ostream stream(console.rdbuf());
    {
        // The tee sits on stream and copies into copy under lock; text written without a flush
        // stays in its buffer.
        copy_streambuf<char> tee(stream, copy, lock);
        stream << "last words";
        // Nothing reaches the console while the tee still holds the text.
        EXPECT_EQ(console.str(), "");
    }
    EXPECT_EQ(console.str(), "last words");
    EXPECT_EQ(copy.str(), "last words");
    EXPECT_EQ(stream.rdbuf(), console.rdbuf());
}

TEST_F(application_log, text_moves_at_a_stream_flush_and_reaches_the_console_too)
{
    std::cout << "held back\n";
    QTest::qWait(350); // several flush ticks: nothing has been passed on yet
    EXPECT_FALSE(application_text().contains("held back"));
    // The console copy is held back too, so the console and the channel receive text at the same
    // flush.
    EXPECT_EQ(console_out.str(), "");

    std::cout << "now" << std::endl;
    // std::endl flushes, and the held text goes along with the new line.
    ASSERT_TRUE(channel_gets("held back\nnow\n"));
    EXPECT_EQ(console_out.str(), "held back\nnow\n");

    // std::cerr flushes after every insertion (unitbuf), so its text arrives without endl.
    std::cerr << "at once";
    ASSERT_TRUE(channel_gets("at once"));
    EXPECT_EQ(console_err.str(), "at once");

    // A NUL byte cuts nothing short.
    std::cout << std::string("before\0after\n", 13) << std::flush;
    ASSERT_TRUE(channel_gets(QString::fromUtf8("before\0after\n", 13)));
    // 27 bytes: the 14 earlier characters plus all 13 of this write, NUL included.
    EXPECT_EQ(console_out.str(), std::string("held back\nnow\nbefore\0after\n", 27));
}

TEST_F(application_log, a_long_write_is_passed_on_in_pieces)
{
    std::cout << std::string(2500, 'x');
    // Two full pieces of 1022 + 1 characters; the rest waits for a flush.
    EXPECT_EQ(console_out.str(), std::string(2046, 'x'));
    // The channel gets the same 2046 characters as the console, and no more before the flush.
    ASSERT_TRUE(channel_gets(QString(2046, 'x')));
    EXPECT_FALSE(application_text().contains(QString(2047, 'x')));
    // The flush sends the remaining 2500 - 2046 = 454 characters.
    std::cout.flush();
    ASSERT_TRUE(channel_gets(QString(2500, 'x')));
    EXPECT_EQ(console_out.str(), std::string(2500, 'x'));
}

TEST_F(application_log, a_character_cut_between_pieces_arrives_whole)
{
    // The 1023rd byte is the first half of "é": the piece ends inside it.
    std::cout << std::string(1022, 'a') << "\xC3\xA9";
    // The 1022 plain bytes arrive, while the lone first byte of the character is held back.
    ASSERT_TRUE(channel_gets(QString(1022, 'a')));
    QTest::qWait(250);
    // No replacement character means the split byte was not decoded on its own.
    EXPECT_FALSE(application_text().contains(QChar::ReplacementCharacter));
    std::cout << std::endl;
    // After the flush, both bytes arrive together as one character.
    ASSERT_TRUE(channel_gets(QString(1022, 'a') + QString::fromUtf8("\xC3\xA9\n")));
    EXPECT_FALSE(application_text().contains(QChar::ReplacementCharacter));
}

TEST_F(application_log, nothing_moves_while_the_window_is_hidden)
{
    // With the window hidden, text stays out of the channel.
    log->window->hide();
    std::cout << "while hidden" << std::endl;
    QTest::qWait(350);
    EXPECT_FALSE(application_text().contains("while hidden"));
    // Opening the window again lets the held line through.
    log->open_log_window();
    ASSERT_TRUE(channel_gets("while hidden\n"));
}

TEST_F(application_log, lines_from_many_threads_arrive_whole)
{
    constexpr int threads = 4;
    constexpr int lines = 300;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &finished] {
            // One insertion per line: lines stay whole, as they would on
            // the console itself.
            for (int i = 0; i < lines; ++i)
                std::cout << "worker " + std::to_string(t) + " line " + std::to_string(i) + " end\n" << std::flush;
            ++finished;
        });
    // The GUI thread keeps flushing while the workers write.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == threads; }, 60000));
    for (auto& worker : workers)
        worker.join();
    // Text may still be in transit after the workers finish, so the test waits for all 4 * 300 =
    // 1200 newlines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return application_text().count('\n') >= threads * lines; }, 10000));
    QStringList const received = application_text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(received.size(), threads * lines);
    // Each line must match the whole pattern, so a line mixed from two threads fails.
    QRegularExpression const whole("^worker [0-3] line \\d+ end$");
    for (QString const& line : received)
        EXPECT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    // The console copy must hold the same 1200 lines.
    EXPECT_EQ(QString::fromStdString(console_out.str()).split('\n', Qt::SkipEmptyParts).size(), threads * lines);
}

TEST_F(application_log, commands_by_longest_prefix_in_any_case)
{
    QStringList calls;
    log->add_command(
        "Go", [&](QString rest) { calls << "go:" + rest; }, false);
    log->add_command(
        "GONE", [&](QString rest) { calls << "gone:" + rest; }, false);
    // This name differs from GONE only by case; the recorded calls show that the earlier
    // registration is the one used.
    log->add_command(
        "gone", [&](QString rest) { calls << "second gone:" + rest; }, false);
    // The last argument hides the command from the help list, as the check for secret below shows.
    log->add_command(
        "secret", [&](QString rest) { calls << "secret:" + rest; }, true);

    auto type = [&](QString const& line) {
        log->filter->setText(line);
        QTest::keyClick(log->filter, Qt::Key_Return);
    };
    // "Gone Home" picks GONE over Go as the longer prefix and passes the rest with its leading
    // space; "GOAL" matches Go and passes "AL".
    type("Gone Home");
    type("go");
    type("GOAL");
    EXPECT_EQ(calls, QStringList({ "gone: Home", "go:", "go:AL" }));
    // A matched command clears the filter field.
    EXPECT_TRUE(log->filter->text().isEmpty());

    type("unknown words");
    // Text that matches no command stays in the field and calls nothing.
    EXPECT_EQ(log->filter->text(), "unknown words");
    EXPECT_EQ(calls.size(), 3);

    type("HELPme");
    // "HELPme" runs the built-in help, which lists visible commands in lower case and alphabetical
    // order, with gone listed once.
    ASSERT_TRUE(channel_gets("List of commands:\n    go\n    gone\n    help\n"));
    EXPECT_FALSE(application_text().contains("secret"));
}

TEST_F(application_log, log_file_layout)
{
    QCoreApplication::setApplicationVersion("1.6.0");
    std::cout << "first line" << std::endl;
    ASSERT_TRUE(channel_gets("first line\n"));
    // add_data adds a section named Aux, which comes last in the file.
    log->add_data("Aux", "aux text\n");

    QTemporaryDir dir;
    QString const name = dir.filePath("x.log");
    // On success, write_log_file returns the name it wrote.
    ASSERT_EQ(log->write_log_file(name), name);
    QString const content = QString::fromUtf8(tw_test::file_contents(name));
    QString const separator(80, '-');
    QString const expected_start = QString("Application: Tonewright (1.6.0)\nInstalled at: %1\nDate: ")
                                       .arg(QCoreApplication::applicationDirPath());
    EXPECT_TRUE(content.startsWith(expected_start)) << content.left(200).toStdString();
    QString const report = log->network_report();
    // After the header come a separator, the network report, another separator, the application
    // channel, and a separator before each added section.
    EXPECT_TRUE(content.contains("\n" + separator + "\n" + report + separator + "\n\n" + application_text() + "\n\n"
        + separator + "\nApplication: Aux\naux text\n"))
        << content.toStdString();
    EXPECT_TRUE(content.endsWith("aux text\n"));
}

TEST_F(application_log, log_file_goes_to_the_desktop_or_else_home)
{
    QTemporaryDir home;
    QByteArray const old_home = qgetenv("HOME");
    // HOME points at an empty temporary directory; with no Desktop folder there, the log is saved
    // in HOME itself.
    qputenv("HOME", home.path().toLocal8Bit());
    QString const in_home = log->save_log();
    ASSERT_TRUE(QDir().mkdir(home.filePath("Desktop")));
    // Once Desktop exists, the next save goes there.
    QString const on_desktop = log->save_log();
    // HOME is restored before the checks, so a failing assertion cannot leave it changed.
    qputenv("HOME", old_home);

    QRegularExpression const name("^Tonewright Log \\d+\\.log$");
    EXPECT_EQ(QFileInfo(in_home).path(), home.path());
    EXPECT_TRUE(name.match(QFileInfo(in_home).fileName()).hasMatch()) << in_home.toStdString();
    EXPECT_EQ(QFileInfo(on_desktop).path(), home.filePath("Desktop"));
    EXPECT_TRUE(QFileInfo::exists(on_desktop));
}

TEST_F(application_log, a_log_file_not_written_whole_is_a_failure)
{
    QTemporaryDir dir;
    // Placeholders in the name stay as they are in the message.
    QString const full = tw_test::full_disk_path(dir.path(), "full %1 %2.log");
    // An empty result means the system has no /dev/full to make writes fail, so the test is
    // skipped.
    if (full.isEmpty())
        GTEST_SKIP() << "no /dev/full";
    QString text;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        text = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // A short write returns an empty string after a message box that reports how many bytes were
    // written, here 0.
    EXPECT_EQ(log->write_log_file(full), QString());
    EXPECT_TRUE(text.startsWith("Failed to save application logs|Failed to write the complete application logs to\n"
        + full + "\n\nCould only write 0/"))
        << text.toStdString();

    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // A path inside folders that do not exist cannot be opened, which brings up the other message.
    QString const unopenable = dir.filePath("missing/folder/x.log");
    EXPECT_EQ(log->write_log_file(unopenable), QString());
    EXPECT_EQ(text,
        "Can't save the application logs to\n" + unopenable
            + "\n\nYou might not have write permission or the disk might be full.");
}

TEST_F(application_log, network_report_of_the_loopback_interface)
{
    QNetworkInterface const loopback = QNetworkInterface::interfaceFromName("lo");
    if (!loopback.isValid())
        GTEST_SKIP() << "no loopback interface named lo";
    QString const report = log->network_report();
    // The line for lo gives the name twice and the hardware address, then a tab-indented line of
    // flags.
    QString expected = "Interface: lo (lo) HW: " + loopback.hardwareAddress() + "\n\t";
    EXPECT_TRUE(report.contains(expected)) << report.toStdString();
    EXPECT_TRUE(
        report.contains(QRegularExpression("Interface: lo \\(lo\\) HW: [^\\n]*\\n\\tIsUp\\|IsRunning\\|IsLoopBack\\n")))
        << report.toStdString();
    // The IPv4 loopback address appears with its prefix length.
    EXPECT_TRUE(report.contains("\tAddress: 127.0.0.1/8\n")) << report.toStdString();
}
