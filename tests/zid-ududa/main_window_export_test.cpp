/*
 * Tests of the main window's LUT export and graded-image save. They drive the window through its
 * buttons and feed it answers queued in the fixture's answering_prompts, whose lists keep the save
 * dialogs, questions and message boxes the window raised as "title\ntext" strings. Each test
 * points the settings at pictures written into a temporary folder, builds a window that loads
 * them, clicks, and waits for the background save_thread when an export runs. It then checks the
 * recorded texts, the files on disk and the folders kept in QSettings. Failure cases use a filled
 * or read-only tmpfs and a limited ExifTool, and some run once in English and once in German.
 */
#include "main_window.h"

#include "engine/save_thread.h"
#include "start_up.h"
#include "waiting_overlay.h"

#include "hv/gui/combobox.h"
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "hv/lut/lut_grading.h"
#include "support/answering_prompts.h"
#include "support/exiftool_files.h"
#include "support/full_tmpfs.h"
#include "support/message_capture.h"
#include "support/modal_answer.h"
#include "support/text_file.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The lower texts the overlay showed, one after the other: the export's slots
// reach the window as queued calls, so the text is read before each call is
// delivered (the previous call's result) and once at the end.
class overlay_texts : public QObject {
public:
    // Both references must outlive this object. Once the filter is installed, every event sent to
    // the window passes through eventFilter first.
    overlay_texts(QWidget& window, widget_overlay& overlay)
        : window(window)
        , overlay(overlay)
    {
        window.installEventFilter(this);
    }
    ~overlay_texts() override { window.removeEventFilter(this); }

    // Notes the current text before returning, so the text left by the last delivered call is in
    // the list too.
    QStringList seen()
    {
        note();
        return texts;
    }

protected:
    // MetaCall is the event a queued slot call arrives as. Reading the overlay here, before the
    // call runs, records what the previous call left. Returning false lets the call go on to the
    // window.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            note();
        return false;
    }

private:
    // Skips an empty text and a repeat of the last entry. For example, "Format (1/2): 3dl" read
    // before two deliveries in a row is kept once, and a cleared overlay adds nothing.
    void note()
    {
        QString const text = overlay.bottom_text();
        if (!text.isEmpty() && (texts.isEmpty() || texts.last() != text))
            texts << text;
    }

    QWidget& window;
    widget_overlay& overlay;
    QStringList texts;
};

// Every test gets its own settings, temporary folder and prompt answers. The window is built
// inside the test, after the settings it reads at start-up have been set.
class main_window_export : public testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops the test before its body runs.
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(folder.isValid());
        // Both start folders point at the temporary folder, so the paths the dialogs propose begin
        // with folder.path(), which the expectations compare against.
        settings.set("last_lut_save_dir", folder.path());
        settings.set("last_save_dir", folder.path());
    }

    // No parent: the unique_ptr alone owns the window, so reset() destroys it at a chosen point,
    // as the closing test needs.
    std::unique_ptr<MainWindow> make_window() { return std::make_unique<MainWindow>(nullptr); }
    // A window in `lang`, whose translations `translators` holds.
    std::unique_ptr<MainWindow> make_window_in(char const* lang, QObject& translators)
    {
        // The language is stored and the translators installed before the window is built.
        settings.set("lang", lang);
        install_translators(&translators, lang);
        return make_window();
    }

    static void click_export(QWidget& window)
    {
        // Matches the button's visible text, so this only finds the button in English. The German
        // runs click their own translated label.
        tw_test::child_with_text<QAbstractButton>(window, "Export LUT")->click();
    }
    static void click_save(QWidget& window)
    {
        tw_test::child_with_tool_tip<QAbstractButton>(window, "Save graded image")->click();
    }

    static widget_overlay* export_overlay(QWidget& window)
    {
        // Looked up by object name, so a renamed overlay makes this return null.
        return window.findChild<widget_overlay*>("overlay_export");
    }

    // A picture with every pixel different enough that a wrong LUT sample or
    // a scaled copy shows: larger than the panels, so the preview is not what
    // gets saved.
    static QImage pattern(int w, int h, int seed)
    {
        // RGB32 carries no alpha. Each channel is masked into 0..255, for example seed 1 at (2, 3)
        // gives r = 15, g = 20, b = 7.
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + x + seed * 3) & 255, (x * y + seed) & 255));
        return image;
    }

    QString write_picture(QString const& name, QImage const& image)
    {
        // EXPECT rather than ASSERT, so the path is still returned when saving fails. QImage picks
        // the format from the name's suffix.
        QString const path = folder.filePath(name);
        EXPECT_TRUE(image.save(path)) << name.toStdString();
        return path;
    }

    // Runs events until the window's export thread has gone.
    static void wait_for_export(QWidget& window)
    {
        // The QPointer clears itself when the thread object is deleted, so the loop waits for
        // deletion, not just for the work to finish. With no thread at all (for example after a
        // "No") the loop is skipped and the check passes.
        QPointer<save_thread> thread = window.findChild<save_thread*>();
        QElapsedTimer waited;
        waited.start();
        // Gives up after 120000 ms of waiting. Each pass handles events for at most 10 ms.
        while (thread && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Pending deferred deletions are sent explicitly, so an object removed with
            // deleteLater is deleted inside this loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(thread.isNull()) << "the export ends";
    }

    // Window settings that SetUp checks are valid before any test body writes to them.
    tw_test::window_settings settings;
    QTemporaryDir folder;
    // Queued answers for the window's prompts, and the lists of what each prompt asked.
    tw_test::answering_prompts answers;
};

} // namespace

TEST_F(main_window_export, export_before_any_source_says_no_source_is_loaded)
{
    // No last_open_source was set, so the window starts without a source.
    auto window = make_window();
    click_export(*window);
    EXPECT_TRUE(answers.save_questions.isEmpty());
    EXPECT_EQ(answers.boxes,
        QStringList({ "LUT export\nNo source image is loaded. Load a source image to export its look." }));
    // Only the box appears: no save dialog is asked and no thread is started.
    EXPECT_EQ(window->findChild<save_thread*>(), nullptr);
}

TEST_F(main_window_export, default_export_writes_3dl_and_cube_with_progress)
{
    // Set before the window is built, so the window loads this picture as its source.
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    QString const luts = folder.filePath("luts");
    ASSERT_TRUE(QDir().mkpath(luts));
    // The LUT start folder differs from the answer's folder, so the check at the end shows which
    // of the two gets remembered.
    settings.set("last_lut_save_dir", luts);
    auto window = make_window();

    // The answer has no extension: each format appends its own to this base.
    answers.save_answers << folder.filePath("out/base");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("out")));
    widget_overlay* const overlay = export_overlay(*window);
    // Attached before the click, so the first queued call the export makes is already seen.
    overlay_texts progress(*window, *overlay);
    click_export(*window);
    // The overlay shows as soon as the click returns, while the export still runs in its thread.
    EXPECT_FALSE(overlay->isHidden());
    wait_for_export(*window);

    // The question holds the title, the proposal (start folder, the source's base name and
    // "_Look") and the filter text.
    EXPECT_EQ(answers.save_questions, QStringList({ "Save LUT\n" + luts + "/beach_Look\nLUT ()" }));
    // Default formats are two, counted as 1/2 and 2/2.
    EXPECT_EQ(progress.seen(), QStringList({ "Format (1/2): 3dl", "Format (2/2): cube 17" }));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_TRUE(QFile::exists(folder.filePath("out/base.3dl")));
    EXPECT_TRUE(QFile::exists(folder.filePath("out/base.cube")));
    // The folder written to replaces the start folder set above.
    EXPECT_EQ(QSettings().value("last_lut_save_dir").toString(), folder.filePath("out"));
}

// The dialog confirms only the base name: before any of the files an export
// writes is replaced, one question names all that exist, and a no keeps them.
TEST_F(main_window_export, existing_lut_files_are_replaced_only_after_a_yes)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    // Turns on two more formats besides the default pair.
    settings.set("save_lut_mga", true);
    settings.set("save_lut_fw", true);
    auto window = make_window();
    QString const base = folder.filePath("look");
    // Only these two of the four files the export would write exist beforehand.
    for (char const* suffix : { ".cube", "_fw.png" })
        tw_test::write_text(base + suffix, "kept");

    // Files the export would not write (the base itself, a 32-point name) do
    // not count.
    tw_test::write_text(base, "not a LUT file");
    answers.save_answers << base;
    // The "No" answers the replace question: the export then writes nothing, not even the two
    // files that did not exist.
    answers.question_answers << QMessageBox::No;
    click_export(*window);
    wait_for_export(*window);
    EXPECT_EQ(answers.questions,
        QStringList({ "Replace LUT files\nThese files exist already:\n" + base + ".cube\n" + base
            + "_fw.png\n\nDo you want to replace them?\nReplace|Cancel" }));
    // No save_thread is left after the "No"; together with the checks below, nothing new was
    // written.
    EXPECT_EQ(window->findChild<save_thread*>(), nullptr);
    EXPECT_FALSE(QFile::exists(base + ".3dl"));
    EXPECT_FALSE(QFile::exists(base + ".mga"));
    for (char const* suffix : { ".cube", "_fw.png" })
        EXPECT_EQ(tw_test::file_contents(base + suffix), "kept") << suffix;

    // The large Fernwick image is left out from here on, to keep this quick.
    settings.set("save_lut_fw", false);
    answers.save_answers << base;
    answers.question_answers << QMessageBox::Yes;
    click_export(*window);
    wait_for_export(*window);
    // _fw.png still exists but is no longer among the formats, so the second question names only
    // the .cube.
    ASSERT_EQ(answers.questions.size(), 2);
    EXPECT_EQ(answers.questions[1],
        "Replace LUT files\nThese files exist already:\n" + base
            + ".cube\n\nDo you want to replace them?\nReplace|Cancel");
    // After the "Yes", the "kept" text is replaced by a real LUT.
    EXPECT_TRUE(tw_test::file_contents(base + ".cube").contains("LUT_3D_SIZE 17"));
    EXPECT_TRUE(QFile::exists(base + ".3dl"));
    EXPECT_TRUE(QFile::exists(base + ".mga"));

    // Nothing there yet: no question.
    answers.save_answers << folder.filePath("new_look");
    click_export(*window);
    wait_for_export(*window);
    // The question count stays at 2: the new base has no existing files.
    EXPECT_EQ(answers.questions.size(), 2);
    EXPECT_TRUE(QFile::exists(folder.filePath("new_look.3dl")));
}

TEST_F(main_window_export, files_that_cannot_be_written_are_named_in_one_box)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    auto window = make_window();
    // The folder "missing" is never created, so both files fail with the same error.
    QString const base = folder.filePath("missing/base");
    answers.save_answers << base;
    click_export(*window);
    wait_for_export(*window);
    // One more pass of events after the thread has gone, before the overlay and boxes are checked.
    QCoreApplication::processEvents();

    EXPECT_TRUE(export_overlay(*window)->isHidden());
    // Files that failed for one reason share a block. The reason is the system text for ENOENT,
    // read through the local 8-bit encoding.
    EXPECT_EQ(answers.boxes,
        QStringList({ "LUT export\nThese LUT files could not be written:\n" + base + ".3dl\n" + base + ".cube\n\n"
            + QString::fromLocal8Bit(std::strerror(ENOENT)) }));
}

// On a full disk and in a read-only folder the box says why each file failed,
// in the words of the graded image's save and the window's language; files
// that failed for one reason are named together, and the folder is not
// where the next export starts.
TEST_F(main_window_export, a_failed_lut_file_says_why_in_both_languages)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    struct row {
        char const* lang;
        QString button;
        QString title;
        QString head;
        QString folder_reason;
        QString file_reason;
        QString full;
    };
    row const rows[] = {
        { "en", "Export LUT", "LUT export", "These LUT files could not be written:", "The folder is not writable.",
            "The existing file is not writable.", "The disk is full." },
        { "de", "LUT exportieren", "LUT-Export",
            "Diese LUT-Dateien konnten nicht geschrieben werden:", "In den Ordner kann nicht geschrieben werden.",
            "Die vorhandene Datei kann nicht \u00fcberschrieben werden.", "Der Datentr\u00e4ger ist voll." },
    };
    for (row const& r : rows) {
        // A new tmpfs for each language. GTEST_SKIP leaves the whole test, so the remaining rows
        // are skipped as well.
        tw_test::full_tmpfs disk;
        if (!disk.skip_reason().isEmpty())
            GTEST_SKIP() << disk.skip_reason().toStdString();
        // Parent object for the translators of this row, scoped to the loop body.
        QObject translators;
        auto window = make_window_in(r.lang, translators);
        QString const base = disk.path("look");
        // The boxes of one export to `base`, its existing files replaced.
        auto const export_boxes = [&] {
            answers.boxes.clear();
            answers.save_answers << base;
            answers.question_answers << QMessageBox::Yes;
            tw_test::child_with_text<QAbstractButton>(*window, r.button)->click();
            wait_for_export(*window);
            return answers.boxes;
        };
        // Written before the disk is filled, so the .cube exists for both exports below.
        tw_test::write_text(base + ".cube", "kept");
        disk.fill();
        // With no room left, both files fail for one reason and share a single block.
        EXPECT_EQ(export_boxes(),
            QStringList({ r.title + "\n" + r.head + "\n" + base + ".3dl\n" + base + ".cube\n\n" + r.full }));

        disk.make_read_only();
        // Once the folder is read-only, the new .3dl and the existing .cube fail for different
        // reasons, so each has its own block, separated by a blank line.
        EXPECT_EQ(export_boxes(),
            QStringList({ r.title + "\n" + r.head + "\n" + base + ".3dl\n\n" + r.folder_reason + "\n\n" + base
                + ".cube\n\n" + r.file_reason }));
        // Neither failed export changed the existing file.
        EXPECT_EQ(tw_test::file_contents(base + ".cube"), "kept") << r.lang;
        // No export succeeded, so the remembered folder is still the one SetUp set.
        EXPECT_EQ(QSettings().value("last_lut_save_dir").toString(), folder.path()) << r.lang;
    }
}

// A folder that refused what was to be written there is not where the next
// dialog starts, and is not kept for the next start; a folder that took it is.
TEST_F(main_window_export, a_folder_is_remembered_only_once_written_to)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    settings.set("last_open_target", write_picture("street.png", pattern(60, 40, 5)));
    QString const missing = folder.filePath("missing");
    QString const written = folder.filePath("written");
    ASSERT_TRUE(QDir().mkpath(written));
    auto window = make_window();

    struct row {
        char const* key;
        QString name;
        QString proposed;
        std::function<void()> run;
    };
    // The export runs in a thread and needs the wait. The graded save is finished when the click
    // returns.
    row const rows[] = {
        { "last_lut_save_dir", "base", "beach_Look",
            [&] {
                click_export(*window);
                wait_for_export(*window);
            } },
        { "last_save_dir", "graded.jpg", "street_Graded.jpg", [&] { click_save(*window); } },
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.key);
        // The start folder the next dialog proposes, which is then cancelled.
        auto const next_start = [&] {
            r.run();
            return QFileInfo(answers.save_questions.last().section('\n', 1, 1)).absolutePath();
        };
        // Cleared for each row, so the count below covers only this row.
        answers.boxes.clear();
        // The folder does not exist, so this save fails with one box.
        answers.save_answers << missing + "/" + r.name;
        r.run();
        EXPECT_EQ(answers.boxes.size(), 1);
        // After the failure, the remembered folder and the next proposal both stay on the SetUp
        // folder.
        EXPECT_EQ(QSettings().value(r.key).toString(), folder.path());
        EXPECT_EQ(next_start(), folder.path());

        answers.save_answers << written + "/" + r.name;
        r.run();
        EXPECT_EQ(QSettings().value(r.key).toString(), written);
        // This run's proposal still started in the SetUp folder, because the previous write
        // failed.
        EXPECT_EQ(answers.save_questions.last().section('\n', 1, 1), folder.path() + "/" + r.proposed);
        // Only after the successful write does the next dialog start in the folder written to.
        EXPECT_EQ(next_start(), written);
    }
    // Only the last row's failed save added a box; the successful writes and the cancelled dialogs
    // added none.
    EXPECT_EQ(answers.boxes.size(), 1);
}

TEST_F(main_window_export, closing_the_window_waits_for_a_running_export)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    // Adds the large image format, so the export is still running when the window closes.
    settings.set("save_lut_fw", true);
    auto window = make_window();
    answers.save_answers << folder.filePath("base");
    click_export(*window);
    QPointer<save_thread> thread = window->findChild<save_thread*>();
    // A running thread must exist before closing, or the test would prove nothing.
    ASSERT_FALSE(thread.isNull());
    // Destroying the window returns only once the export thread object is gone.
    window.reset();
    EXPECT_TRUE(thread.isNull());
    // The Fernwick image is the last and slowest file: it is there in full.
    QImage const written(folder.filePath("base_fw.png"));
    // The last file has its full size, so closing did not cut the export short.
    EXPECT_EQ(written.size(), QSize(4096, 4096));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST_F(main_window_export, graded_image_is_the_full_size_target_through_the_lut)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    // The target is larger than the panels, so a saved copy of the preview would have the wrong
    // size.
    QImage const target = pattern(900, 700, 2);
    settings.set("last_open_target", write_picture("street.bmp", target));
    auto window = make_window();

    for (const char* name : { "graded.bmp", "graded.tif" }) {
        answers.save_answers << folder.filePath(name);
        // cursor_during returns the cursor shown while the click runs. The check after it shows
        // the override was removed again.
        EXPECT_EQ(tw_test::cursor_during([&] { click_save(*window); }), Qt::WaitCursor) << name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        hv::image_unified<hv::image_freeimage> saved(folder.filePath(name), false, false, true);
        ASSERT_EQ(saved.width(), target.width()) << name;
        ASSERT_EQ(saved.height(), target.height()) << name;
        // Both formats are converted to 32 bits, so get() reads comparable ARGB pixels.
        saved.impl.convert_to_32_bits();
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                QRgb const in = target.pixel(x, y);
                // The expected value is the window's own current LUT applied to the target pixel
                // with alpha 255. Any scaling or a wrong LUT sample makes pixels differ.
                hv::pixel_argb const expected
                    = hv::lut_grade_pixel(window->current_lut(), hv::pixel_argb(255, qRed(in), qGreen(in), qBlue(in)));
                hv::pixel_argb const got = saved.get(x, y);
                // Only RGB is compared. Mismatches are counted, so one failure reports how many
                // pixels were wrong.
                wrong += got.r() != expected.r() || got.g() != expected.g() || got.b() != expected.b();
            }
        EXPECT_EQ(wrong, 0) << name;
    }
    EXPECT_TRUE(answers.boxes.isEmpty());
    ASSERT_EQ(answers.save_questions.size(), 2);
    // The first proposal is built from the target's name with "_Graded.jpg", whatever extension
    // the answers then use.
    EXPECT_TRUE(answers.save_questions[0].startsWith("Export preview\n" + folder.path() + "/street_Graded.jpg\n"))
        << answers.save_questions[0].toStdString();
}

// A transparent target stays transparent in the formats that hold alpha (PNG,
// TIFF) and in the preview, which shows no black where it is; a JPEG shows it
// laid over white.
TEST_F(main_window_export, transparency_is_kept_in_the_preview_and_the_saved_file)
{
    settings.set("last_open_source", write_picture("beach.png", pattern(64, 48, 1)));
    QImage target = pattern(90, 60, 7).convertToFormat(QImage::Format_ARGB32);
    // Three bands of 30 columns across the width of 90: x 0..29 gives alpha 0, 30..59 gives 128,
    // and 60..89 gives 255.
    auto const alpha_at = [](int x) { return x < 30 ? 0 : x < 60 ? 128 : 255; };
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            QRgb const c = target.pixel(x, y);
            target.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha_at(x)));
        }
    settings.set("last_open_target", write_picture("cutout.png", target));
    auto window = make_window();

    hv::image_unified<hv::image_crossbreed> const& preview = window->preview_display();
    ASSERT_FALSE(preview.empty());
    int const middle = preview.height() / 2;
    // A tenth and nine tenths of the width fall in the first and the last band at any preview
    // width, so this check does not depend on the preview's scale.
    EXPECT_EQ(preview.impl.get(preview.width() / 10, middle).a(), 0);
    EXPECT_EQ(preview.impl.get(preview.width() * 9 / 10, middle).a(), 255);

    for (char const* name : { "graded.png", "graded.tif" }) {
        answers.save_answers << folder.filePath(name);
        click_save(*window);
        hv::image_unified<hv::image_freeimage> saved(folder.filePath(name), false, false, true);
        ASSERT_EQ(saved.width(), target.width()) << name;
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                wrong += saved.impl.get(x, y).a() != alpha_at(x);
        EXPECT_EQ(wrong, 0) << name;
    }

    // Read by a plain decoder; the first block of 16 columns lies wholly in
    // the transparent part, where JPEG's shared chroma mixes in nothing else.
    QByteArray const jpeg = folder.filePath("graded.jpg").toUtf8();
    answers.save_answers << QString::fromUtf8(jpeg);
    click_save(*window);
    // Read with FreeImage alone, so the window's own reading plays no part in the check.
    FIBITMAP* const loaded = FreeImage_Load(FIF_JPEG, jpeg.constData(), 0);
    ASSERT_NE(loaded, nullptr);
    FIBITMAP* const flat = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    int dark = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < 16; ++x) {
            // Each 32-bit scan line is read as packed pixels. Only columns 0..15 are checked, all
            // within the alpha-0 band that ends at x = 29.
            hv::pixel_argb const p(reinterpret_cast<uint32_t const*>(FreeImage_GetScanLine(flat, y))[x]);
            // A pixel counts as dark when any channel is below 250, i.e. when it is not close to
            // white.
            dark += std::min({ p.r(), p.g(), p.b() }) < 250;
        }
    FreeImage_Unload(flat);
    EXPECT_EQ(dark, 0);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
}

// A target's background colour is in the graded PNG, also where the target's
// 16-bit levels are graded in 8 bits, as a reader of PNG files finds it.
TEST_F(main_window_export, a_background_colour_is_kept_in_the_saved_png)
{
    struct row {
        char const* name;
        char const* background;
    };
    // Two pictures from the test data. The expected values are ExifTool's -s3 output for each
    // file's background colour.
    for (row const& r :
        { row { "png-rgb16-background.png", "18 52 86\n" }, row { "png-grey2-background-1.png", "85 85 85\n" } }) {
        SCOPED_TRACE(r.name);
        // Only a target is set here: no source is needed to save the graded target.
        settings.set("last_open_target", TW_TEST_DATA_DIR "/images/" + QString(r.name));
        auto window = make_window();
        QString const saved = folder.filePath(QString("graded-") + r.name);
        answers.save_answers << saved;
        click_save(*window);
        EXPECT_EQ(tw_test::exiftool_output({ "-s3", "-BackgroundColor", saved }), r.background);
    }
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join('\n').toStdString();
}

TEST_F(main_window_export, pasted_target_proposes_clipboard_and_a_cancel_changes_nothing)
{
    auto window = make_window();
    QApplication::clipboard()->setImage(pattern(40, 30, 3));
    // No target is loaded yet, so the save raises no dialog at all.
    click_save(*window);
    EXPECT_TRUE(answers.save_questions.isEmpty()) << "no target yet: no dialog";

    // The third argument picks among buttons that share this tool tip. The proposal below shows
    // the pasted image became the target.
    tw_test::child_with_tool_tip<QAbstractButton>(*window, "Load image from clipboard", 1)->click();
    // No answer is queued, so this dialog is cancelled.
    click_save(*window);
    ASSERT_EQ(answers.save_questions.size(), 1);
    EXPECT_TRUE(answers.save_questions[0].startsWith("Export preview\n" + folder.path() + "/clipboard_Graded.jpg\n"))
        << answers.save_questions[0].toStdString();
    // The cancel left both the remembered folder and the files unchanged.
    EXPECT_EQ(QSettings().value("last_save_dir").toString(), folder.path());
    EXPECT_TRUE(QDir(folder.path()).entryList({ "*Graded*" }, QDir::Files).isEmpty());
}

TEST_F(main_window_export, a_failed_save_or_lost_metadata_is_reported)
{
    QString const jpeg = write_picture("portrait.jpg", pattern(120, 80, 4));
    // Gives the target an orientation of 6 and an artist tag before the window loads it.
    ASSERT_TRUE(tw_test::exiftool_write(jpeg, { "-Orientation#=6", "-Artist=Someone" }));
    settings.set("last_open_target", jpeg);
    auto window = make_window();

    answers.save_answers << folder.filePath("graded.jpg");
    click_save(*window);
    EXPECT_TRUE(answers.boxes.isEmpty());
    QByteArray const tags
        = tw_test::exiftool_output({ "-s", "-Orientation#", "-Artist", folder.filePath("graded.jpg") });
    // In the graded copy the orientation reads 1 while the artist is kept.
    EXPECT_TRUE(tags.contains("Orientation                     : 1")) << tags.toStdString();
    EXPECT_TRUE(tags.contains("Someone")) << tags.toStdString();

    QString const unwritable = folder.filePath("missing/graded.jpg");
    answers.save_answers << unwritable;
    click_save(*window);
    EXPECT_EQ(answers.boxes,
        QStringList({ "Saving the graded image\nThe graded image could not be written:\n" + unwritable + "\n\n"
            + QString::fromLocal8Bit(std::strerror(ENOENT)) }));

    // ExifTool that answers it could not write its copy of the picture with
    // the tags fails the save.
    answers.save_answers << folder.filePath("no-room.jpg");
    {
        // The limit applies only inside this block, to this one save.
        tw_test::exiftool_writing_at_most const nearly_full(1024);
        click_save(*window);
    }
    ASSERT_EQ(answers.boxes.size(), 2);
    EXPECT_EQ(answers.boxes[1],
        "Saving the graded image\nThe graded image could not be written:\n" + folder.filePath("no-room.jpg")
            + "\n\nThe metadata could not be written into the file.");
    // A save whose metadata failed leaves no file behind.
    EXPECT_FALSE(QFile::exists(folder.filePath("no-room.jpg")));

    // ExifTool that gives no answer in time leaves the pixels without tags.
    hv::exiftool::set_command_timeout(0);
    answers.save_answers << folder.filePath("untagged.jpg");
    click_save(*window);
    tw_test::let_exiftool_take_its_time();
    // ExifTool is shut down before the box count is checked.
    hv::exiftool::shutdown();
    ASSERT_EQ(answers.boxes.size(), 3);
    EXPECT_EQ(answers.boxes[2],
        "Saving the graded image\nThe graded image was saved without its metadata:\n"
            + folder.filePath("untagged.jpg"));
    // In this case the pixels are saved even though the tags are lost.
    EXPECT_TRUE(QFile::exists(folder.filePath("untagged.jpg")));
}

// A Kodak compact camera's photo, whose EXIF main directory holds EXIF tags
// (which FreeImage's TIFF writer once crashed on) and whose maker note holds a
// colour mode that Photoshop's does not know, is saved graded as TIFF, JPEG
// and PNG with its tags, without a box and without a word on the console.
TEST_F(main_window_export, a_camera_photo_saves_with_its_tags_in_silence)
{
    QString const photo = folder.filePath("kodak.jpg");
    // Copied into the temporary folder, so the saves write beside it and the listing at the end
    // shows every file.
    ASSERT_TRUE(QFile::copy(TW_TEST_DATA_DIR "/images/kodak-exif-save-as-tiff.jpg", photo));
    settings.set("last_open_target", photo);
    auto window = make_window();
    for (char const* name : { "graded.tif", "graded.jpg", "graded.png" }) {
        SCOPED_TRACE(name);
        answers.save_answers << folder.filePath(name);
        QStringList said;
        {
            // Qt messages, stdout and stderr are all captured only around the click, so anything
            // the save prints ends up in `said`.
            tw_test::message_capture const messages;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            click_save(*window);
            said << QString::fromStdString(testing::internal::GetCapturedStdout())
                 << QString::fromStdString(testing::internal::GetCapturedStderr())
                 << tw_test::message_capture::messages();
        }
        // Captures that caught nothing give empty strings, which are dropped before the emptiness
        // check.
        said.removeAll(QString());
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        QByteArray const tags = tw_test::exiftool_output({ "-s3", "-Make", "-ExposureMode", folder.filePath(name) });
        // The make from the main directory and the exposure mode must both survive in each format.
        EXPECT_EQ(tags, "EASTMAN KODAK COMPANY\nAuto\n");
    }
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join('\n').toStdString();
    // Hidden files are listed too, so any leftover temporary file would break this check. The
    // names come sorted.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ "graded.jpg", "graded.png", "graded.tif", "kodak.jpg" }));
}

// Every failure box names the reason: the program's own where it knows it,
// the system's words otherwise.
TEST_F(main_window_export, a_failed_save_says_why)
{
    settings.set("last_open_target", write_picture("street.png", pattern(60, 40, 5)));
    auto window = make_window();
    // A folder named like a JPEG, for the row that saves onto a folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    struct row {
        QString path;
        QString reason;
    };
    std::vector<row> rows = {
        { folder.filePath("graded.xyz"), "The extension \"xyz\" names no file type the image can be saved as." },
        { folder.filePath("graded"), "The file name has no extension to choose the file type by." },
        { folder.filePath("folder.jpg"), "The name leads to a folder or a device, not to a file." },
        { folder.filePath("missing/graded.jpg"), QString::fromLocal8Bit(std::strerror(ENOENT)) },
    };
    tw_test::full_tmpfs disk;
    // The two read-only rows are added only when the tmpfs is available. The other four rows run
    // either way.
    if (disk.skip_reason().isEmpty()) {
        tw_test::write_text(disk.path("old.jpg"), "old");
        // old.jpg is written before the folder is made read-only, so that row tests an existing
        // file.
        disk.make_read_only();
        rows.push_back({ disk.path("old.jpg"), "The existing file is not writable." });
        rows.push_back({ disk.path("new.jpg"), "The folder is not writable." });
    }
    for (row const& r : rows) {
        // Cleared each round, so every row must produce exactly one box of its own.
        answers.boxes.clear();
        answers.save_answers << r.path;
        click_save(*window);
        EXPECT_EQ(answers.boxes,
            QStringList({ "Saving the graded image\nThe graded image could not be written:\n" + r.path + "\n\n"
                + r.reason }));
    }
}

// A save that runs out of room says that the disk is full, in the window's
// language, whether the picture found no room or ExifTool's copy of it with
// the tags did (which ExifTool does not say), and leaves nothing behind.
TEST_F(main_window_export, a_save_without_room_says_the_disk_is_full_in_both_languages)
{
    QString const photo = folder.filePath("kodak.jpg");
    ASSERT_TRUE(QFile::copy(TW_TEST_DATA_DIR "/images/kodak-exif-save-as-tiff.jpg", photo));
    settings.set("last_open_target", photo);
    struct row {
        char const* lang;
        char const* button;
        QString box;
    };
    for (row const& r :
        { row { "en", "Save graded image",
              "Saving the graded image\nThe graded image could not be written:\n%1\n\nThe disk is full." },
            row { "de", "Bearbeitetes Bild speichern",
                "Speichern des bearbeiteten Bildes\nDas bearbeitete Bild konnte nicht geschrieben werden:\n%1\n\n"
                "Der Datentr\u00e4ger ist voll." } }) {
        SCOPED_TRACE(r.lang);
        tw_test::full_tmpfs disk;
        if (!disk.skip_reason().isEmpty())
            GTEST_SKIP() << disk.skip_reason().toStdString();
        QObject translators;
        auto window = make_window_in(r.lang, translators);
        answers.boxes.clear();
        // A first save to the ordinary folder must succeed; its size measures a tagged file.
        answers.save_answers << folder.filePath("graded.jpg");
        tw_test::child_with_tool_tip<QAbstractButton>(*window, r.button)->click();
        ASSERT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join('\n').toStdString();
        // The tagged file's size rounded up to whole 4096-byte pages, e.g. 10000 bytes gives
        // (10000 + 4095) / 4096 = 3 pages, or 12288.
        long const tagged_pages = (long(QFileInfo(folder.filePath("graded.jpg")).size()) + 4095) / 4096 * 4096;

        QString const graded = disk.path("graded.jpg");
        // With room for a tagged file, the picture itself fits and the failure comes from
        // ExifTool's copy. With 0 the picture finds no room. Both must give the same box.
        for (long const room : { tagged_pages, 0L }) {
            SCOPED_TRACE(room);
            answers.boxes.clear();
            disk.fill(room);
            answers.save_answers << graded;
            tw_test::child_with_tool_tip<QAbstractButton>(*window, r.button)->click();
            EXPECT_EQ(answers.boxes, QStringList { r.box.arg(graded) });
            // Only the filler file remains: the failed save left nothing in the folder.
            EXPECT_EQ(QDir(disk.path("")).entryList(QDir::Files | QDir::Hidden), QStringList { ".filler" });
        }
    }
}

// A name typed without an extension takes that of the file type chosen in the
// dialog; a file of the completed name is replaced only after a yes.
TEST_F(main_window_export, a_name_without_extension_takes_the_chosen_type)
{
    settings.set("last_open_target", write_picture("street.png", pattern(60, 40, 5)));
    auto window = make_window();
    QString const typed = folder.filePath("graded");
    QString const completed = folder.filePath("graded.tif");
    answers.save_answers << typed;
    // The filter chosen in the dialog supplies the extension for the typed name.
    answers.save_types << "TIFF(*.tif *.tiff)";
    click_save(*window);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
    // The typed name without extension is never created.
    EXPECT_FALSE(QFile::exists(typed));
    // FreeImage reads the file's content as TIFF, not only its name.
    EXPECT_EQ(FreeImage_GetFileType(completed.toUtf8().constData(), 0), FIF_TIFF);

    tw_test::write_text(completed, "mine");
    // Each answer gets a fresh question list, and exactly one question must appear.
    for (QMessageBox::StandardButton const answer : { QMessageBox::No, QMessageBox::Yes }) {
        answers.questions.clear();
        answers.save_answers << typed;
        answers.save_types << "TIFF(*.tif *.tiff)";
        answers.question_answers << answer;
        click_save(*window);
        EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
        EXPECT_EQ(answers.questions,
            QStringList { "Saving the graded image\n" + completed
                + " already exists.\nDo you want to replace it?\nReplace|Cancel" });
        // The file keeps "mine" only after a "No".
        EXPECT_EQ(tw_test::file_contents(completed) == "mine", answer == QMessageBox::No);
    }
    // After the "Yes" it is a TIFF again.
    EXPECT_EQ(FreeImage_GetFileType(completed.toUtf8().constData(), 0), FIF_TIFF);
}

// The file dialog reads a name holding double quotes as a list of quoted names
// and hands back a piece of it: the name proposed for such a target comes
// back from the real dialog whole, and saves.
TEST_F(main_window_export, a_target_named_with_double_quotes_is_proposed_whole)
{
    settings.set("last_open_target", write_picture("say \"cheese\".png", pattern(60, 40, 6)));
    auto window = make_window();
    click_save(*window);
    ASSERT_EQ(answers.save_questions.size(), 1);
    QStringList const question = answers.save_questions[0].split('\n');
    ASSERT_EQ(question.size(), 3);
    QString const proposed = question[1];
    // The double quotes of the target's name come back as single quotes in the proposal.
    EXPECT_EQ(proposed, folder.filePath("say 'cheese'_Graded.jpg"));

    // Accepts the next modal file dialog without changing its name field.
    tw_test::answer_next_modal([](QWidget* dialog) {
        ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The real prompts, not the fixture's answers, with the same title, proposal and filter as the
    // question recorded above.
    prompts real;
    QString const answer = real.save_file(window.get(), question[0], proposed, question[2], nullptr);
    // The real dialog hands back the whole proposal, so it is not read as a list of quoted names.
    EXPECT_EQ(answer, proposed);
    answers.save_answers << answer;
    click_save(*window);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join("|").toStdString();
    EXPECT_TRUE(QFile::exists(proposed));
}

TEST_F(main_window_export, a_language_change_in_the_settings_asks_for_a_restart)
{
    settings.set("lang", "en");
    auto window = make_window();
    QString question;
    // Handles the settings dialog: it sets the second selector to German and readies an answer for
    // the box that this raises.
    tw_test::answer_next_modal([&question](QWidget* dialog) {
        ASSERT_NE(qobject_cast<QDialog*>(dialog), nullptr);
        auto selectors = dialog->findChildren<hv::combobox*>();
        ASSERT_EQ(selectors.size(), 2);
        selectors[1]->setCurrentText("Deutsch");
        // Set up before the settings dialog closes, so it answers the box that appears when it
        // does; its title is kept in `question`.
        tw_test::answer_next_modal([&question](QWidget* box) {
            auto* const message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            question = message->windowTitle();
            for (auto* b : message->buttons())
                if (b->text() == "Continue working")
                    b->click();
        });
        static_cast<QDialog*>(dialog)->close();
    });
    tw_test::child_with_tool_tip<QAbstractButton>(*window, "Show settings dialog")->click();
    EXPECT_EQ(question, "Application language changed");
    // The new language is stored, and the window stays usable after the chain of modals.
    EXPECT_EQ(QSettings().value("lang").toString(), "de");
    EXPECT_TRUE(window->isEnabled());
}
