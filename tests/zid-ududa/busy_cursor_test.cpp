// The busy cursor: shown while long work runs on the GUI thread, after the
// windows have been painted; and the window's roads that use it.
#include "busy_cursor.h"
#include "main_window.h"

#include "hv/gui/button_dark.h"
#include "support/answering_prompts.h"
#include "support/exiftool_files.h"
#include "support/stream_capture.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

// Registered during static initialisation, so gtest sets up the exiftool environment before any
// test in this program runs; the variable exists only to make that call.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// Counts the paints a widget receives.
class paint_counter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 0 or 1, so only Paint events are counted.
        paints += event->type() == QEvent::Paint;
        // Returning false passes every event on to the window, so counting changes nothing it
        // does.
        return false;
    }
};

} // namespace

TEST(busy_cursor, shows_while_it_lives_after_the_windows_are_painted)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Installed only after the window is exposed, so any paint counted below comes from
    // constructing busy_cursor.
    paint_counter counter;
    window.installEventFilter(&counter);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        busy_cursor busy;
        EXPECT_GE(counter.paints, 1) << "painted before the work starts";
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // A nested busy_cursor keeps the wait shape, and its end must not remove the outer
            // one's cursor.
            busy_cursor inner;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Once the outer busy_cursor ends, no override cursor is left.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Opening a file and pasting a picture show the wait; so do saving and
// sending (tested with their roads).
TEST(busy_cursor, loading_shows_it)
{
    tw_test::window_settings settings;
    ASSERT_TRUE(settings.valid());
    tw_test::answering_prompts prompts;
    QTemporaryDir folder;
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(90, 140, 200));
    ASSERT_TRUE(picture.save(folder.filePath("a.png")));
    MainWindow window(nullptr);
    window.show();
    tw_test::stream_capture quiet(std::cout);
    // Both actions are checked on both panels; the index after the tool tip tells the two panels'
    // same-named buttons apart.
    for (int panel : { 0, 1 }) {
        prompts.open_answers << folder.filePath("a.png");
        // cursor_during gives the cursor shape seen while the click runs, so the wait must be up
        // during loading, not only after it.
        EXPECT_EQ(tw_test::cursor_during([&] {
            QTest::mouseClick(
                tw_test::child_with_tool_tip<hv::button_dark>(window, "Load image", panel), Qt::LeftButton);
        }),
            Qt::WaitCursor)
            << "open, panel " << panel;
        QApplication::clipboard()->setImage(picture);
        EXPECT_EQ(tw_test::cursor_during([&] {
            QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(window, "Load image from clipboard", panel),
                Qt::LeftButton);
        }),
            Qt::WaitCursor)
            << "paste, panel " << panel;
        // After each pair of loads the override cursor must be gone again.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Non-empty displays show that the loads really took place.
    EXPECT_FALSE(window.source_display().empty());
    EXPECT_FALSE(window.target_display().empty());
}
