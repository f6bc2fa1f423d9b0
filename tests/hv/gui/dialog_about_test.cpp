/*
 * Tests the About dialog: logo scaling to the header height, reuse of the first loaded logo by
 * later dialogs, the version, web site and notice texts, the bundled fonts, and the link that
 * opens the library list. It also tests centring the dialog on a widget when it runs modally. The
 * small subclass builds the dialog with the same arguments in every test. Modal runs are answered
 * by callbacks registered before the call that blocks.
 */
#include "hv/core/global_storage.h"
#include "hv/gui/dialog_3rd_part_lib_info.h"
#include "hv/gui/dialog_about.h"
#include "hv/gui/git_version.h"
#include "hv/gui/label.h"
#include "support/modal_answer.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

using string_store = hv::global_storage<std::string, std::string>;

// The selector matches the header widget whose object name logo_label looks up.
QString const header_style = "#logobg{ background-image:url(:/images/Head.png);}";

// The About dialog as the application window builds it.
struct about : hv::dialog_about {
    explicit about(QWidget* parent = nullptr)
        : hv::dialog_about(parent, true, header_style, 97, 10)
    {
    }
};

hv::label* logo_label(QDialog& dialog)
{
    // Returns the first hv::label inside the header. If there is none, it records a failure and
    // returns null.
    auto* header = dialog.findChild<QWidget*>("logobg");
    EXPECT_NE(header, nullptr);
    for (QLabel* label : header->findChildren<QLabel*>())
        if (auto* logo = dynamic_cast<hv::label*>(label))
            return logo;
    ADD_FAILURE() << "no logo label";
    return nullptr;
}

hv::clickable_label* library_link(QDialog& dialog)
{
    // Only the first clickable label is taken, so the dialog is expected to hold one.
    auto* link = dialog.findChild<hv::clickable_label*>();
    EXPECT_NE(link, nullptr);
    return link;
}

// The names of the entries of the library dialog: its bold labels.
QStringList entry_names(QWidget* dialog)
{
    QStringList names;
    // Entry names are told apart from the other labels only by "bold" in their style sheet.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->styleSheet().contains("bold"))
            names += label->text();
    return names;
}

} // namespace

TEST(dialog_about, logo_fits_the_header_height)
{
    struct row {
        QSize image;
        int height;
        QSize expected;
    };
    // Worked rows: 229 x 70 scaled to height 87 gives 229 * 87 / 70 = 284.6, truncated to 284. 10
    // x 100 gives 8.7, truncated to 8. For 100000 x 1 the width is capped at 999999 and the height
    // is taken from the cap, 999999 / 100000 = 9.99, giving 9. A 0 x 0 image yields 0 x 0 instead
    // of dividing by zero.
    row const rows[] = {
        { { 229, 70 }, 87, { 284, 87 } }, { { 10, 100 }, 87, { 8, 87 } },
        { { 100000, 1 }, 87, { 999999, 9 } }, // wider than 999999 at that height
        { { 0, 0 }, 87, { 0, 0 } }, // no image loaded
    };
    for (row const& r : rows)
        EXPECT_EQ(hv::dialog_about::logo_size(r.image, r.height), r.expected)
            << r.image.width() << "x" << r.image.height();
}

TEST(dialog_about, logo_is_loaded_once_and_reused_by_later_dialogs)
{
    about first;
    hv::label* logo = logo_label(first);
    ASSERT_NE(logo, nullptr);
    // This matches the first logo_size row: the resource logo scaled to height 87.
    EXPECT_EQ(logo->size(), QSize(284, 87)) << "the 229 x 70 logo of the resources";
    QImage const shown = logo->grab().toImage();
    EXPECT_NE(shown.pixelColor(30, 40), shown.pixelColor(2, 2)) << "the logo is painted";

    QTemporaryDir dir;
    QString const wide = dir.filePath("wide.png");
    // A 400 x 10 image would scale to 3480 x 87. The second dialog keeping 284 x 87 therefore
    // shows that it reused the first logo instead of reading the new path.
    ASSERT_TRUE(QImage(400, 10, QImage::Format_ARGB32).save(wide));
    {
        // Every access to the shared string store is made under its mutex.
        std::lock_guard<std::mutex> guard(string_store::lock());
        string_store::data()["image_logo"] = wide.toStdString();
    }
    about second;
    {
        std::lock_guard<std::mutex> guard(string_store::lock());
        // The key is erased again so that later tests see the default logo setting.
        string_store::data().erase("image_logo");
    }
    EXPECT_EQ(logo_label(second)->size(), QSize(284, 87));
}

TEST(dialog_about, shows_version_web_site_and_notice)
{
    // The version is set before construction, because the dialog's "1.6.0 - 64 Bit" label is built
    // from it.
    QCoreApplication::setApplicationVersion("1.6.0");
    about dialog;
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts += label->text();
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_TRUE(texts.contains("Version:"));
    EXPECT_TRUE(texts.contains("1.6.0 - 64 Bit"));
    EXPECT_TRUE(texts.contains("Webseite:"));
    // The notice joins the current UTC year with the application component id from git_version.
    QString const notice = QString("© %1 Halvern. All rights reserved. (%2)")
                               .arg(QDateTime::currentDateTimeUtc().date().year())
                               .arg(QString::fromStdString(git_version::version()));
    EXPECT_TRUE(texts.contains(notice)) << texts.join(" | ").toStdString();
    auto links = dialog.findChildren<QLabel*>();
    auto const site = std::find_if(
        links.begin(), links.end(), [](QLabel* l) { return l->text().contains("https://www.halvern.example/"); });
    ASSERT_NE(site, links.end());
    // With openExternalLinks, Qt itself opens the link when it is clicked.
    EXPECT_TRUE((*site)->openExternalLinks());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST(dialog_about, fonts_are_application_resources)
{
    for (const char* file : { ":/images/FreeSans.ttf", ":/images/FreeSansBold.ttf" }) {
        // addApplicationFont returns -1 when the file cannot be loaded. Both the regular and the
        // bold file must register the same single family.
        int const id = QFontDatabase::addApplicationFont(file);
        ASSERT_NE(id, -1) << file;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList("FreeSans")) << file;
    }
}

TEST(dialog_about, library_link_opens_a_fresh_list_with_the_chosen_entries)
{
    struct row {
        bool exiftool;
        bool freeimage_lcms;
        QStringList names;
    };
    QString const qt = "Qt " QT_VERSION_STR;
    // Qt always comes first. One flag adds both FreeImage and Little CMS.
    row const rows[] = {
        { true, true, { qt, "Exiftool", "FreeImage", "Little CMS" } },
        { false, true, { qt, "FreeImage", "Little CMS" } },
        { true, false, { qt, "Exiftool" } },
        { false, false, { qt } },
    };
    for (row const& r : rows) {
        about dialog;
        dialog.default_3rdparty_libs(r.exiftool, r.freeimage_lcms);
        // Each click must build a new child dialog parented to the About dialog, so the child
        // count grows 1, then 2. Both clicks must show the same names, which shows that entries do
        // not pile up across clicks.
        for (int click = 1; click <= 2; ++click) {
            QStringList names;
            QWidget* parent = nullptr;
            tw_test::answer_next_modal([&](QWidget* shown) {
                names = entry_names(shown);
                parent = shown->parentWidget();
                static_cast<QDialog*>(shown)->reject();
            });
            QTest::mouseClick(library_link(dialog), Qt::LeftButton);
            EXPECT_EQ(names, r.names);
            EXPECT_EQ(parent, &dialog);
            EXPECT_EQ(dialog.findChildren<hv::dialog_3rd_part_lib_info*>().size(), click);
        }
    }
}

TEST(dialog_about, library_link_does_nothing_without_default_libraries)
{
    about dialog;
    // Without default_3rdparty_libs no answer is registered, because no modal dialog may appear at
    // all.
    QTest::mouseClick(library_link(dialog), Qt::LeftButton);
    EXPECT_TRUE(dialog.findChildren<hv::dialog_3rd_part_lib_info*>().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(dialog_about, centred_rectangle)
{
    struct row {
        QRect rect;
        QRect target;
        QRect expected;
    };
    // Worked first row: the target's centre is 100 + 300/2 = 250 and 100 + 200/2 = 200.
    // Subtracting half of 100 x 50 gives 200, 175. The second row shows that the rectangle's own
    // position 7, 9 is dropped: 0 + 11/2 - 101/2 = -45 and 0 + 11/2 - 51/2 = -20.
    row const rows[] = {
        { { 0, 0, 100, 50 }, { 100, 100, 300, 200 }, { 200, 175, 100, 50 } },
        { { 7, 9, 101, 51 }, { 0, 0, 11, 11 }, { -45, -20, 101, 51 } },
        // the centre of a target left of the origin truncates toward zero
        { { 0, 0, 11, 11 }, { -301, -301, 300, 300 }, { -156, -156, 11, 11 } },
    };
    for (row const& r : rows)
        EXPECT_EQ(hv::dialog_about::centered_on(r.rect, r.target), r.expected);
}

TEST(dialog_about, runs_application_modal_centred_on_the_widget)
{
    QWidget window;
    window.setGeometry(150, 120, 500, 360);
    about dialog(&window);
    QRect const expected = hv::dialog_about::centered_on(dialog.geometry(), window.geometry());
    // This is a precondition: the expected place must lie on the primary screen, or the next test
    // would cover the off-screen case instead.
    ASSERT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(expected));
    QPoint shown_at;
    Qt::WindowModality modality = Qt::NonModal;
    tw_test::answer_next_modal([&](QWidget* shown) {
        shown_at = shown->pos();
        modality = shown->windowModality();
        static_cast<QDialog*>(shown)->reject();
    });
    // The callback records the position and modality while the dialog is shown, then rejects it so
    // that the call returns.
    dialog.exec_centered_on(&window);
    // Like every move of a window, this places its frame.
    EXPECT_EQ(shown_at, expected.topLeft());
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST(dialog_about, stays_where_the_window_system_puts_it_when_the_centre_is_off_screen)
{
    QWidget far_away;
    far_away.setGeometry(20000, 20000, 500, 360);
    about dialog;
    // The centre of a window at 20000, 20000 lies off the screen, so the dialog must not be moved
    // there. It must still overlap the primary screen.
    QRect const off_screen = hv::dialog_about::centered_on(dialog.geometry(), far_away.geometry());
    QRect shown_at;
    tw_test::answer_next_modal([&](QWidget* shown) {
        shown_at = shown->geometry();
        static_cast<QDialog*>(shown)->reject();
    });
    dialog.exec_centered_on(&far_away);
    EXPECT_NE(shown_at, off_screen);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().intersects(shown_at));
}
