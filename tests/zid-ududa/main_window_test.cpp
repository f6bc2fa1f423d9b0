/*
 * Tests the main window as it is built, using settings kept apart for each test: the empty panels,
 * the folders the file dialogs start in, the layout, the waiting overlays, the interface language,
 * the icon buttons and the fonts. It also covers the resize timer, the about dialog, the help page
 * and how tool tips are laid out. Each test builds its own windows through make_window after the
 * fixture has checked the settings; tests that vary the language or the home folder set those
 * before building each window, since the window reads them while it is built.
 */
#include "main_window.h"

#include "start_up.h"
#include "waiting_overlay.h"

#include "support/answering_prompts.h"
#include "support/modal_answer.h"
#include "support/url_catcher.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include "hv/gui/button_dark.h"
#include "hv/gui/dialog_about.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class main_window : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid()); }

    // The window has no parent, so the unique_ptr alone owns it and destroys it at the end of the
    // test's scope.
    std::unique_ptr<MainWindow> make_window() { return std::make_unique<MainWindow>(nullptr); }

    tw_test::window_settings settings;
};

// A missing label gives a placeholder that names it, so the comparison fails with that name
// instead of dereferencing null.
QString label_text(QWidget const& window, char const* name)
{
    auto const* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no label %1>").arg(name);
}

} // namespace

TEST_F(main_window, first_start_shows_empty_panels)
{
    auto window = make_window();
    EXPECT_EQ(label_text(*window, "label_source"), "No Source Image Loaded");
    EXPECT_EQ(label_text(*window, "label_target"), "No Target Image Loaded");
    // A width of 0 means no image has been loaded into that display.
    EXPECT_EQ(window->source_display().width(), 0);
    EXPECT_EQ(window->preview_display().width(), 0);
}

// Where the user has no Pictures folder, the file dialogs start at home: a
// dialog asked to start in a folder that does not exist would start wherever
// it was last.
TEST_F(main_window, dialogs_start_in_pictures_else_at_home)
{
    QTemporaryDir home;
    QTemporaryDir images;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(images.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(images.filePath("beach.png")));
    ASSERT_TRUE(picture.save(images.filePath("street.png")));
    QByteArray const old_home = qgetenv("HOME");
    // Pointing HOME at an empty temporary folder makes the Pictures location resolve inside it, so
    // the test controls whether that folder exists.
    qputenv("HOME", QFile::encodeName(home.path()));
    QString const pictures = home.filePath("Pictures");
    // The test depends on the Pictures location following HOME; if it does not, nothing below
    // would test the fallback.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);

    // The first pass runs without a Pictures folder, so the dialogs start at home; the second pass
    // creates the folder and expects the dialogs to start there.
    for (bool const has_pictures : { false, true }) {
        if (has_pictures) {
            ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
        }
        QString const start = has_pictures ? pictures : home.path();
        // Clearing the settings drops the folders remembered by the previous pass, so the start
        // folders come from the defaults.
        QSettings().clear();
        // A new answerer in each pass starts with empty lists of asked folders and questions.
        tw_test::answering_prompts answers;
        {
            auto window = make_window();
            EXPECT_EQ(window->start_folders(), QStringList({ start, start, start, start }));
            window->findChild<hv::button_dark*>("button_open_source")->click();
            window->findChild<hv::button_dark*>("button_open_target")->click();
            // Both open dialogs were asked to start in the default folder.
            EXPECT_EQ(answers.open_folders, QStringList({ start, start }));
        }
        // With remembered files, the save suggestions are named after them: street.png gives
        // "street_Graded.jpg" and beach.png gives "beach_Look", both in the start folder.
        settings.set("last_open_source", images.filePath("beach.png"));
        settings.set("last_open_target", images.filePath("street.png"));
        auto window = make_window();
        window->findChild<hv::button_dark*>("button_save_target")->click();
        tw_test::child_with_text<QAbstractButton>(*window, "Export LUT")->click();
        // One question comes from saving the graded image and one from exporting the LUT.
        ASSERT_EQ(answers.save_questions.size(), 2);
        EXPECT_TRUE(answers.save_questions[0].startsWith("Export preview\n" + start + "/street_Graded.jpg\n"))
            << answers.save_questions[0].toStdString();
        EXPECT_EQ(answers.save_questions[1], "Save LUT\n" + start + "/beach_Look\nLUT ()");
    }
    qputenv("HOME", old_home);
}

TEST_F(main_window, remembered_folders_are_read_back)
{
    settings.set("last_source_dir", "/photos/source");
    settings.set("last_lut_save_dir", "/photos/luts");
    auto window = make_window();
    QStringList const folders = window->start_folders();
    // Index 0 is the source folder and index 3 the LUT save folder; each remembered value replaces
    // the default.
    EXPECT_EQ(folders[0], "/photos/source");
    EXPECT_EQ(folders[3], "/photos/luts");
}

TEST_F(main_window, layout_holds_the_viewer_beside_the_control_column)
{
    auto window = make_window();
    EXPECT_EQ(window->size(), QSize(750, 640));
    auto* grid = qobject_cast<QGridLayout*>(window->centralWidget()->layout());
    ASSERT_NE(grid, nullptr);
    // Column 1 of the central grid holds the control column, which is at least 350 pixels wide.
    EXPECT_GE(grid->columnMinimumWidth(1), 350);
    // The viewers need 500 pixels and the control column 350: the window
    // cannot be narrower than both together.
    EXPECT_GE(window->minimumSizeHint().width(), 850);
}

TEST_F(main_window, overlays_cover_the_window_and_follow_its_size)
{
    auto window = make_window();
    auto* exporting = window->findChild<hv::photoshop_waiting_overlay*>("overlay_export");
    auto* photoshop = window->findChild<hv::photoshop_waiting_overlay*>("overlay_photoshop");
    ASSERT_NE(exporting, nullptr);
    ASSERT_NE(photoshop, nullptr);
    // The export overlay is a widget_overlay.
    EXPECT_NE(dynamic_cast<widget_overlay*>(exporting), nullptr);
    EXPECT_EQ(exporting->top_text(), "Exporting LUTs");
    EXPECT_EQ(photoshop->top_text(), "Waiting for Photoshop");
    EXPECT_FALSE(exporting->isVisible());
    // The overlay already matches the window's size before the window is shown.
    EXPECT_EQ(exporting->size(), window->size());

    window->resize(1000, 900);
    window->show();
    // The overlays are compared with the size the window has after showing, since showing can
    // change the size that was asked for.
    QSize const shown = window->size();
    EXPECT_EQ(exporting->size(), shown);
    EXPECT_EQ(photoshop->size(), shown);
    EXPECT_FALSE(photoshop->isVisible());
}

TEST_F(main_window, texts_follow_the_interface_language)
{
    struct row {
        char const* lang;
        char const* no_source;
        char const* no_target;
        char const* qt_cancel;
    };
    row const rows[] = {
        { "de", "Kein Quellbild geladen", "Kein Zielbild geladen", "Abbrechen" },
        { "en", "No Source Image Loaded", "No Target Image Loaded", "Cancel" },
        // No translation files at all: English, and nothing to complain about.
        { "xx", "No Source Image Loaded", "No Target Image Loaded", "Cancel" },
    };
    for (auto const& r : rows) {
        settings.set("lang", r.lang);
        QObject translators;
        // Translators are installed for the row's language before the window is built, so its
        // texts are translated as they are created.
        install_translators(&translators, r.lang);
        auto window = make_window();
        EXPECT_EQ(label_text(*window, "label_source"), r.no_source) << r.lang;
        EXPECT_EQ(label_text(*window, "label_target"), r.no_target) << r.lang;
        // Qt's own strings follow the language too, as the Cancel text of QPlatformTheme shows.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), r.qt_cancel) << r.lang;
    }
}

TEST_F(main_window, buttons_and_their_tool_tips)
{
    struct row {
        char const* name;
        QSize size;
        char const* tool_tip;
    };
    row const rows[] = {
        { "button_settings", { 27, 26 }, "Show settings dialog" },
        { "button_about", { 27, 26 }, "Show information about this program" },
        { "button_help", { 27, 26 }, "Display the help page for this program" },
        { "button_paste_source", { 23, 22 }, "Load image from clipboard" },
        { "button_from_ps_source", { 31, 22 }, "Load image from Adobe Photoshop" },
        { "button_previous_source", { 23, 22 }, "Load previous image" },
        { "button_open_source", { 23, 22 }, "Load image" },
        { "button_next_source", { 23, 22 }, "Load next image" },
        { "button_paste_target", { 23, 22 }, "Load image from clipboard" },
        { "button_from_ps_target", { 31, 22 }, "Load image from Adobe Photoshop" },
        { "button_previous_target", { 23, 22 }, "Load previous image" },
        { "button_open_target", { 23, 22 }, "Load image" },
        { "button_next_target", { 23, 22 }, "Load next image" },
        { "button_save_target", { 23, 22 }, "Save graded image" },
        { "button_to_ps_target", { 31, 22 }, "Send graded image to Adobe Photoshop" },
        { "button_eye_target", { 23, 22 }, "Click and hold to show original instead of graded image" },
    };
    auto window = make_window();
    // The icon buttons; the control column's buttons carry texts.
    int icon_buttons = 0;
    for (auto const* button : window->findChildren<hv::button_dark*>())
        icon_buttons += button->text().isEmpty();
    EXPECT_EQ(icon_buttons, int(std::size(rows)));
    for (auto const& r : rows) {
        auto const* button = window->findChild<hv::button_dark*>(r.name);
        ASSERT_NE(button, nullptr) << r.name;
        EXPECT_EQ(button->size(), r.size) << r.name;
        EXPECT_EQ(button->toolTip(), r.tool_tip) << r.name;
        EXPECT_TRUE(button->text().isEmpty()) << r.name;
    }
    EXPECT_EQ(window->findChild<hv::button_dark*>("button_help")->type, "header");
    EXPECT_EQ(window->findChild<hv::button_dark*>("button_open_source")->type, "dark");
    auto const* eye = window->findChild<hv::button_dark*>("button_eye_target");
    EXPECT_FALSE(eye->pressed_image);
    EXPECT_FALSE(eye->highlight_checked);
}

TEST_F(main_window, fonts_come_from_the_resources)
{
    auto window = make_window();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "FreeSans");
    EXPECT_EQ(QApplication::font().pointSize(), 12);
    // The bold family is a style of FreeSans, reached through a substitution.
    QFont bold("FreeSansBold");
    // Weight 75 asks for bold, and the font info has to report a bold face of the same family.
    bold.setWeight(75);
    QFontInfo const bold_info(bold);
    EXPECT_EQ(bold_info.family(), "FreeSans");
    EXPECT_TRUE(bold_info.bold());
}

TEST_F(main_window, panels_are_redrawn_once_the_size_settles)
{
    auto window = make_window();
    window->show();
    auto* timer = window->findChild<QTimer*>("timer_auto_resize");
    // The timer exists once the window has been shown, because showing the window resizes it.
    ASSERT_NE(timer, nullptr) << "showing the window resizes it";
    EXPECT_EQ(timer->interval(), 250);
    // Waiting up to 10 seconds lets the timer started by the show run out before the resize.
    EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000));
    window->resize(window->width() + 40, window->height());
    // A resize starts the 250 ms timer again, which the test then waits out.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000));
}

TEST_F(main_window, about_shows_the_dialog_with_the_header_image)
{
    auto window = make_window();
    QString style;
    int header_height = 0;
    bool about = false;
    // The callback rejects the dialog, which ends it so that the click returns; it reads the
    // header while the dialog is still open.
    tw_test::answer_next_modal([&](QWidget* dialog) {
        about = qobject_cast<hv::dialog_about*>(dialog) != nullptr;
        if (auto* header = dialog->findChild<QWidget*>("logobg")) {
            style = header->styleSheet();
            header_height = header->height();
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    window->findChild<hv::button_dark*>("button_about")->click();
    EXPECT_TRUE(about);
    EXPECT_EQ(style, "#logobg{ background-image:url(:/images/Head.png);}");
    EXPECT_EQ(header_height, 97);
}

TEST_F(main_window, help_opens_the_page_of_the_language_else_english)
{
    struct row {
        char const* lang;
        char const* page;
    };
    row const rows[] = { { "de", "tonewright_help_de.html" }, { "en", "tonewright_help_en.html" },
        { "fr", "tonewright_help_en.html" } };
    for (auto const& r : rows) {
        settings.set("lang", r.lang);
        auto window = make_window();
        // The catcher takes the opened URLs, one per click, so no browser is started.
        tw_test::url_catcher catcher;
        window->findChild<hv::button_dark*>("button_help")->click();
        ASSERT_EQ(catcher.opened.size(), 1) << r.lang;
        // Only the file name is compared, not the folder it lies in.
        EXPECT_EQ(QFileInfo(catcher.opened.front().toLocalFile()).fileName(), r.page) << r.lang;
    }
}

// Every tool tip of the window, in both languages, reads as written, keeps
// its lines up to the readable length whole (a short tip on one line) and
// breaks longer ones in place of a space, and keeps its text off the border;
// the longest, over two sentences a line, takes more lines than it has and
// sits at the pointer, 2 pixels right of it and below its 16-pixel cursor,
// where a tip as wide as its longest sentence was pushed to the screen's
// left edge.
TEST_F(main_window, tool_tips_wrap_at_a_readable_width_at_the_pointer)
{
    // The style is installed before any window exists, so the tips are laid out as the program's
    // own style lays them out.
    install_style();
    struct row {
        char const* lang;
        QString longest;
    };
    row const rows[] = {
        { "en", "Especially with Teal & Orange looks areas with the same lightness can have opposing hues." },
        { "de",
            "Besonders bei Teal-&-Orange-Looks k\u00f6nnen Bereiche gleicher Helligkeit gegens\u00e4tzliche "
            "Farbt\u00f6ne haben." },
    };
    for (row const& r : rows) {
        settings.set("lang", r.lang);
        QObject translators;
        install_translators(&translators, r.lang);
        auto window = make_window();
        window->show();
        // The offscreen screen is narrower than the window: the longest tip's
        // control is brought near the screen's left, where the tip has room
        // right of the pointer.
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->toolTip().startsWith(r.longest))
                window->move(40 - widget->mapTo(window.get(), QPoint()).x(), 0);
        int tips = 0;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Widgets without a tip, or that are hidden, are skipped, since hovering them shows
            // nothing.
            if (widget->toolTip().isEmpty() || !widget->isVisible())
                continue;
            ++tips;
            // The pointer is worked out before hovering, at the same local point (2, 2) the hover
            // uses.
            QPoint const pointer = widget->mapToGlobal(QPoint(2, 2));
            tw_test::hover(*widget, QPoint(2, 2));
            QLabel* const shown = tw_test::shown_tool_tip();
            ASSERT_NE(shown, nullptr) << r.lang << ": " << widget->toolTip().toStdString();
            QString const tip = widget->toolTip();
            EXPECT_TRUE(tw_test::laid_out_readably(*shown, tip)) << r.lang << ": " << tip.toStdString();
            if (!tip.startsWith(r.longest))
                continue;
            // The height has to exceed two line spacings more than the written lines: a tip with
            // one line break has two written lines and must be taller than three lines, which only
            // wrapping gives it.
            EXPECT_GT(shown->height(), (tip.count('\n') + 2) * QFontMetrics(shown->font()).lineSpacing()) << r.lang;
            // The tip's corner is 2 pixels right of the pointer and 16 pixels below it.
            EXPECT_EQ(shown->pos(), pointer + QPoint(2, 16)) << r.lang;
        }
        // At least 20 tips have to be checked in each language, so a loop that found no tips
        // cannot pass.
        EXPECT_GE(tips, 20) << r.lang;
    }
}
