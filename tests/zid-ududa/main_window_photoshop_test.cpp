/*
 * Tests how the window exchanges images and LUTs with an external image editor. fake_editor
 * installs a script-host factory that gives every link a fake host; all those hosts share one
 * record of the scripts sent and the replies queued. recording_prompts stands in for the message
 * boxes and notes each one's kind, title and text, and whether the editor's waiting overlay was up
 * at that moment. The editor actions are deferred: a test clicks, checks what happened at once,
 * then calls settle() so the queued work runs, and checks again. TearDown resets the factory to
 * null so the fake is not left behind for later tests.
 */
#include "main_window.h"

#include "photoshop/photoshop_api.h"
#include "photoshop/script_host.h"
#include "prompts.h"
#include "waiting_overlay.h"

#include "support/fake_script_host.h"
#include "support/window_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Message boxes as a test sees them: what was asked, and whether the
// editor overlay was on screen at that moment.
class recording_prompts : public prompts {
public:
    struct box {
        QString kind, title, text;
        bool overlay_visible;
    };

    // It holds a reference to the fixture's pointer, not a copy, so it always sees the window the
    // fixture holds now, even after restart_with_picture replaces it or a test resets it to null.
    explicit recording_prompts(QWidget* const& window)
        : window(window)
    {
    }

    QMessageBox::StandardButton information(QWidget*, QString const& title, QString const& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // It answers Ok without showing anything, so the action that asked goes on and the click
        // returns.
        boxes.push_back({ "information", title, text, overlay_visible() });
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton warning(QWidget*, QString const& title, QString const& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes.push_back({ "warning", title, text, overlay_visible() });
        return QMessageBox::Ok;
    }

    std::vector<box> boxes;

private:
    // The overlay is looked up by object name on every call; with no window there is no overlay,
    // and the result is false.
    bool overlay_visible() const
    {
        auto* overlay = window ? window->findChild<hv::photoshop_waiting_overlay*>("overlay_photoshop") : nullptr;
        // isHidden is used rather than isVisible because most of these windows are never shown:
        // isVisible would be false even for an overlay the window had shown, while isHidden
        // follows only the overlay's own hide state.
        return overlay && !overlay->isHidden();
    }
    QWidget* const& window;
};

class main_window_photoshop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        window = std::make_unique<MainWindow>(nullptr);
        // window_pointer has to follow window everywhere window is replaced, since the prompts
        // read the window through it.
        window_pointer = window.get();
    }
    void TearDown() override { hv::set_script_host_factory(nullptr); }

    // Every link the window makes from now on talks to the recording editor.
    std::shared_ptr<tw_test::editor_record> fake_editor()
    {
        // The factory lambda copies the shared pointer into every host it makes, so all links
        // write to and answer from the one record the test keeps.
        auto record = std::make_shared<tw_test::editor_record>();
        hv::set_script_host_factory([record] { return std::make_unique<tw_test::fake_script_host>(record); });
        return record;
    }

    // The window started anew with a 16 x 16 picture of `colour` as the
    // last file that `key` names.
    void restart_with_picture(QString const& key, QColor colour)
    {
        QString const path = folder.filePath(key + ".png");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path));
        // The path is stored before the new window is made, because the window loads the last file
        // when it is built; restart then finds the target display filled.
        settings.set(key, path);
        window = std::make_unique<MainWindow>(nullptr);
        window_pointer = window.get();
    }

    // The button with that tool tip (or text); null when there is none.
    QAbstractButton* button(QString const& name, int which = 0)
    {
        // Matches are counted in findChildren order by tool tip or text, and `which` selects one
        // of them: 1 gives the second match, which the tests use for the target panel's fetch
        // button.
        int seen = 0;
        for (auto* b : window->findChildren<QAbstractButton*>())
            if ((b->toolTip() == name || b->text() == name) && seen++ == which)
                return b;
        return nullptr;
    }
    void click(QString const& name, int which = 0)
    {
        // A missing button is recorded as a failure but does not end the test, unlike an ASSERT.
        if (QAbstractButton* b = button(name, which))
            b->click();
        else
            ADD_FAILURE() << "no button " << name.toStdString();
    }

    // Lets the deferred work run.
    void settle()
    {
        // Twenty rounds of up to 5 ms each give work queued in one round the chance to run in a
        // later one.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    hv::photoshop_waiting_overlay* overlay() const
    {
        return window->findChild<hv::photoshop_waiting_overlay*>("overlay_photoshop");
    }

    tw_test::window_settings settings;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    QWidget* window_pointer = nullptr;
    // answers is declared after window_pointer because it binds a reference to it, and replaced
    // comes last so that it is removed first, before the prompts it installed are destroyed.
    recording_prompts answers { window_pointer };
    prompts::replace replaced { answers };
};

// The failure texts of a reachable but failing editor end with this hint; the no-editor text does
// not.
QString const hint = "\n\nPlease also check in \"System Settings\" → \"Privacy & Security\" → \"Automation\" that "
                     "Tonewright.app is allowed to control Photoshop.";

// With no editor on this platform every action says so at once, under its
// own title, without the overlay's wait and without writing anything.
TEST_F(main_window_photoshop, without_an_editor_every_action_says_so_at_once)
{
    restart_with_picture("last_open_target", QColor(200, 120, 60));
    ASSERT_FALSE(window->target_display().empty());
    // The directory of a probe temp path stands for the folder the exchange files go to; comparing
    // its listings before and after shows whether anything was written.
    QDir const exchange = QFileInfo(hv::make_unique_temp_path("png", "probe")).dir();
    QStringList const files_before = exchange.entryList(QDir::Files);

    QString const no_editor = "No image editor is available on this system to exchange images and LUTs with.";
    struct action {
        QString button;
        int which;
        char const* kind;
        char const* title;
    } const actions[] = {
        { "Load image from Adobe Photoshop", 0, "information", "Loading from Adobe Photoshop failed" },
        { "Load image from Adobe Photoshop", 1, "information", "Loading from Adobe Photoshop failed" },
        { "LUT → Photoshop", 0, "warning", "Sending LUT to Adobe Photoshop failed" },
        { "Send graded image to Adobe Photoshop", 0, "information", "Sending to Adobe Photoshop failed" },
    };
    for (action const& a : actions) {
        SCOPED_TRACE(a.title);
        // Actions whose button the window lacks are skipped, so only the buttons that exist are
        // checked.
        if (!button(a.button, a.which))
            continue;
        answers.boxes.clear();
        click(a.button, a.which);
        // The box is counted right after the click, before settle(), so the message has to come at
        // once and not from deferred work.
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].kind, a.kind);
        EXPECT_EQ(answers.boxes[0].title, a.title);
        EXPECT_EQ(answers.boxes[0].text, no_editor);
        EXPECT_FALSE(answers.boxes[0].overlay_visible);
        settle();
        // After the deferred work has had its chance to run, there is still just the one box.
        EXPECT_EQ(answers.boxes.size(), 1u);
    }
    EXPECT_EQ(exchange.entryList(QDir::Files), files_before) << "no exchange file was written";
}

// An editor that fails: the action's own message, shown while the overlay
// still covers the window.
TEST_F(main_window_photoshop, a_failing_editor_gets_the_action_message)
{
    auto editor = fake_editor();
    struct fetch_case {
        int panel;
        char const* step;
        QString text;
    } const cases[] = {
        { 0, "Loading source image",
            "Failed to load a source image from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running and a "
            "document is open." },
        { 1, "Loading target image",
            "Failed to load a target image from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running and a "
            "document is open." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.step);
        answers.boxes.clear();
        click("Load image from Adobe Photoshop", c.panel);
        // The overlay is shown, with the step's text, before any deferred work runs.
        EXPECT_FALSE(overlay()->isHidden());
        EXPECT_EQ(overlay()->bottom_text(), c.step);
        settle();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].kind, "information");
        EXPECT_EQ(answers.boxes[0].title, "Loading from Adobe Photoshop failed");
        EXPECT_EQ(answers.boxes[0].text, c.text + hint);
        // The box is asked while the overlay is still up, and the overlay is hidden once the box
        // is answered.
        EXPECT_TRUE(answers.boxes[0].overlay_visible);
        EXPECT_TRUE(overlay()->isHidden());
    }
}

// The graded image goes to the editor through a file of its own, which is gone
// once the editor has taken it; the cursor shows the wait.
TEST_F(main_window_photoshop, sent_graded_image_leaves_no_file_behind)
{
    restart_with_picture("last_open_target", QColor(20, 120, 160));

    auto editor = fake_editor();
    // "undefined" counts as a success and brings no box, while an error text brings one; in both
    // cases the exchange file has to be gone afterwards.
    for (char const* answer : { "undefined", "Error 1: no such file" }) {
        SCOPED_TRACE(answer);
        QString opened;
        bool existed = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        // The callback runs during settle() inside the same loop pass, so the captured locals are
        // still alive; answer is captured by value.
        editor->answers.push_back([&, answer](QString const& script) {
            QRegularExpressionMatch const m = QRegularExpression("app.open\\(new File\\(\"([^\"]*)\"").match(script);
            opened = m.captured(1);
            // The file is read while the script runs, and 16 × 16 is the size of the restarted
            // picture, so the image was written before the editor was called.
            existed = QImage(opened).size() == QSize(16, 16);
            if (QCursor const* shown = QApplication::overrideCursor())
                cursor = shown->shape();
            return QString(answer);
        });
        answers.boxes.clear();
        click("Send graded image to Adobe Photoshop");
        settle();
        EXPECT_TRUE(existed) << opened.toStdString();
        EXPECT_FALSE(QFile::exists(opened));
        EXPECT_EQ(cursor, Qt::WaitCursor);
        // The wait cursor shown during the send has been removed again afterwards.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(answers.boxes.size(), QString(answer) == "undefined" ? 0u : 1u);
    }
}

TEST_F(main_window_photoshop, fetched_file_is_loaded_and_removed)
{
    auto editor = fake_editor();
    QString exported;
    // The fake stands in for the editor's export by writing an 8 × 8 PNG to the path named in the
    // script.
    editor->answers.push_back([&](QString const& script) {
        QRegularExpressionMatch const m = QRegularExpression("exportDocument\\(new File\\(\"([^\"]*)\"").match(script);
        exported = m.captured(1);
        QImage document(8, 8, QImage::Format_ARGB32);
        document.fill(QColor(40, 90, 160));
        EXPECT_TRUE(document.save(exported, "PNG")) << exported.toStdString();
        return QString("undefined");
    });
    click("Load image from Adobe Photoshop", 0);
    settle();
    EXPECT_TRUE(answers.boxes.empty());
    ASSERT_EQ(editor->scripts.size(), 1u);
    EXPECT_TRUE(editor->scripts[0].contains("var reduce = true;"));
    EXPECT_FALSE(exported.isEmpty());
    // The fetched file is loaded and then deleted, so the path the export named no longer exists.
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_TRUE(overlay()->isHidden());
}

TEST_F(main_window_photoshop, lut_before_any_source_is_not_sent)
{
    if (!button("LUT → Photoshop"))
        GTEST_SKIP() << "the control column with the LUT button is not built on this branch";
    auto editor = fake_editor();
    click("LUT → Photoshop");
    // With no source there is nothing to send: the box comes at once without the overlay, and no
    // script reaches the editor.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "No source image");
    EXPECT_FALSE(answers.boxes[0].overlay_visible);
    settle();
    EXPECT_TRUE(editor->scripts.empty());
    EXPECT_EQ(answers.boxes.size(), 1u);
}

TEST_F(main_window_photoshop, graded_image_without_target_does_nothing)
{
    auto editor = fake_editor();
    click("Send graded image to Adobe Photoshop");
    // Without a target the overlay never comes up, and neither a script nor a box follows.
    EXPECT_TRUE(overlay()->isHidden());
    settle();
    EXPECT_TRUE(editor->scripts.empty());
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(main_window_photoshop, lut_send_failure_uses_a_warning_box)
{
    restart_with_picture("last_open_source", QColor(200, 120, 60));
    if (!button("LUT → Photoshop") || window->source_display().empty())
        GTEST_SKIP() << "source loading and the control column are not built on this branch";

    auto editor = fake_editor();
    // The fake's reply is an error text, so the send fails after reaching the editor.
    editor->answer("Error 8007: User cancelled the operation");
    click("LUT → Photoshop");
    settle();
    ASSERT_EQ(editor->scripts.size(), 1u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].kind, "warning");
    EXPECT_EQ(answers.boxes[0].title, "Sending LUT to Adobe Photoshop failed");
    EXPECT_EQ(answers.boxes[0].text,
        "Failed to send the current LUT to Adobe Photoshop.\nPlease make sure Photoshop is running and a document is "
        "open." + hint);
    EXPECT_TRUE(answers.boxes[0].overlay_visible);
}

// Work still pending when the window goes is dropped with it.
TEST_F(main_window_photoshop, window_closed_before_the_deferred_work)
{
    auto editor = fake_editor();
    click("Load image from Adobe Photoshop", 1);
    // The click only queues the work; the window is destroyed before settle(), and the pointer is
    // cleared so the prompts never look into a destroyed window.
    window.reset();
    window_pointer = nullptr;
    settle();
    EXPECT_TRUE(editor->scripts.empty());
    EXPECT_TRUE(answers.boxes.empty());
}

} // namespace
