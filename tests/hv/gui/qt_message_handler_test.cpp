/*
 * Tests hv::install_qt_message_handler. Each level gets a prefix and goes to std::cout, except
 * Critical, which goes to std::cerr, and one exact libpng sRGB warning is dropped. A "(file:line,
 * function)" suffix is added only when context is on and both file and function are known, and
 * log_message_hook gets each printed line without it. Uninstalling gives Qt its own output back,
 * lines from several threads come out whole, and qFatal prints and ends the process, showing a box
 * first when fatal_message_box_enabled is set. The handler, hook and context switch are global, so
 * each test removes them before it ends.
 */
#include "hv/core/qstring_stream.h"
#include "hv/gui/qt_message_handler.h"
#include "support/modal_answer.h"
#include "support/stream_capture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace {

// Installs the handler for one test and gives Qt its own output back after.
struct handler_scope {
    explicit handler_scope(bool with_context) { hv::install_qt_message_handler(true, with_context); }
    ~handler_scope()
    {
        hv::install_qt_message_handler(false, false);
        // The hook lambdas capture a test's locals, which are gone once the test ends, so the hook
        // is cleared along with the handler.
        hv::log_message_hook = nullptr;
    }
};

struct console {
    tw_test::stream_capture out { std::cout };
    tw_test::stream_capture err { std::cerr };
};

} // namespace

TEST(qt_message_handler, prefixes_and_streams_per_level)
{
    handler_scope handler(false);
    console captured;
    qDebug("one");
    qInfo("two");
    qWarning("three");
    qCritical("four");
    EXPECT_EQ(captured.out.text.str(), "Debug: one\nInfo: two\nWarning: three\n");
    EXPECT_EQ(captured.err.text.str(), "Critical: four\n");
}

TEST(qt_message_handler, drops_only_the_exact_libpng_srgb_warning)
{
    handler_scope handler(false);
    std::vector<QString> hooked;
    hv::log_message_hook = [&](QString const& text) { hooked.push_back(text); };
    console captured;
    // Only the exact text is dropped: a trailing space or a capital S lets the warning through,
    // and the hook sees only lines that were printed.
    qWarning("libpng warning: iCCP: known incorrect sRGB profile");
    qWarning("libpng warning: iCCP: known incorrect sRGB profile ");
    qWarning("libpng warning: iCCP: known incorrect SRGB profile");
    EXPECT_EQ(captured.out.text.str(),
        "Warning: libpng warning: iCCP: known incorrect sRGB profile \n"
        "Warning: libpng warning: iCCP: known incorrect SRGB profile\n");
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0], "Warning: libpng warning: iCCP: known incorrect sRGB profile \n");
}

TEST(qt_message_handler, context_suffix_only_with_file_and_function)
{
    struct row {
        bool with_context;
        const char* file;
        const char* function;
        const char* expected;
    };
    row const rows[] = {
        { true, "a.cpp", "f", "Warning: msg (a.cpp:12, f)\n" },
        { true, nullptr, "f", "Warning: msg\n" },
        { true, "a.cpp", nullptr, "Warning: msg\n" },
        { false, "a.cpp", "f", "Warning: msg\n" },
    };
    for (row const& r : rows) {
        // A fresh scope per row reinstalls the handler with that row's context switch.
        handler_scope handler(r.with_context);
        std::vector<QString> hooked;
        hv::log_message_hook = [&](QString const& text) { hooked.push_back(text); };
        console captured;
        // With a null file or a null function, no suffix is added even when context is on.
        QMessageLogger(r.file, 12, r.function).warning("msg");
        EXPECT_EQ(captured.out.text.str(), r.expected)
            << r.with_context << " " << (r.file ? r.file : "-") << " " << (r.function ? r.function : "-");
        // The hook gets the message as raised, never the suffix.
        EXPECT_EQ(hooked, std::vector<QString>({ "Warning: msg\n" }));
    }
}

TEST(qt_message_handler, uninstall_restores_qt_output_and_keeps_the_context_switch)
{
    hv::install_qt_message_handler(true, false);
    // The second argument is stored even when uninstalling: qt_message_context_enabled follows it
    // after the handler is removed.
    hv::install_qt_message_handler(false, true);
    EXPECT_TRUE(hv::qt_message_context_enabled);
    {
        console captured;
        qWarning("back to Qt");
        // Once the custom handler is removed, Qt's default output does not pass through std::cout.
        EXPECT_EQ(captured.out.text.str(), "");
    }
    hv::install_qt_message_handler(false, false);
    EXPECT_FALSE(hv::qt_message_context_enabled);
}

TEST(qt_message_handler, lines_from_many_threads_stay_whole)
{
    handler_scope handler(false);
    console captured;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                qInfo("thread %d line %d", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(captured.out.text.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("Info: thread ", 0), 0u) << line;
    }
    // 800 lines, each starting with the prefix, show that no two messages were mixed within one
    // line.
    EXPECT_EQ(count, 800);
}

TEST(qt_message_handler_death, fatal_prints_and_ends_without_a_box_when_switched_off)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            hv::fatal_message_box_enabled = false;
            hv::install_qt_message_handler(true, false);
            qFatal("cannot go on");
        },
        "Fatal: cannot go on");
}

TEST(qt_message_handler_death, fatal_on_the_gui_thread_shows_the_box_when_allowed)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The regex needs the Fatal line before the box line, so the message is printed first and the
    // box is shown after it.
    EXPECT_DEATH(
        {
            hv::fatal_message_box_enabled = true;
            hv::install_qt_message_handler(true, false);
            QGuiApplication::setApplicationDisplayName("Tonewright");
            tw_test::answer_next_modal([](QWidget* box) {
                // The box's title and label text are written to std::cerr so the death regex,
                // which is matched against the dying process's stderr, can check them.
                std::cerr << "box: " << box->windowTitle() << " / "
                          << box->findChild<QLabel*>("qt_msgbox_label")->text() << std::endl;
                // done(-1) closes the box so qFatal can go on to end the process.
                static_cast<QDialog*>(box)->done(-1);
            });
            qFatal("cannot go on");
        },
        "Fatal: cannot go on\n(.|\n)*box: Fatal error / Tonewright encountered a fatal error and must be "
        "terminated:\ncannot go on");
}
