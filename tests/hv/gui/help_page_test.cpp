/*
 * Tests the help page: the key-name tables rewriting the page text, and writing the page for the
 * configured language into a private folder before opening it. It also tests the English fallback,
 * failures that open nothing, the message box shown when nothing can open the page, removal of the
 * folder at exit, and the bundled pages. The fixture gives each test private settings and a
 * temporary folder of page templates. url_catcher records URLs instead of opening them.
 */
#include "hv/gui/help_page.h"

#include "support/modal_answer.h"
#include "support/private_settings.h"
#include "support/text_file.h"
#include "support/url_catcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using tw_test::url_catcher;

// This points at a test's string only while capture_warning is installed. When it is null,
// messages are dropped.
QString* captured_warning = nullptr;

void capture_warning(QtMsgType, QMessageLogContext const&, QString const& text)
{
    if (captured_warning)
        *captured_warning = text;
}

class help_page : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(pages.isValid());
    }
    // The application name is restored because one test changes it, and the name shapes the
    // written file name.
    void TearDown() override { QCoreApplication::setApplicationName("Tonewright"); }

    // A page template in a folder of this test, with the given pages in it.
    QString page_template(std::initializer_list<std::pair<const char*, const char*>> languages_and_texts)
    {
        for (auto const& page : languages_and_texts)
            tw_test::write_text(pages.filePath(QString("page_%1.html").arg(page.first)), page.second);
        // The returned template keeps %1 for the language code, so "de" resolves to page_de.html.
        return pages.filePath("page_%1.html");
    }

    tw_test::private_settings settings;
    QTemporaryDir pages;
};

} // namespace

TEST(help_key_names, tables_apply_in_order)
{
    // Under the macOS table, Ctrl+C and Strg+C both become Cmd+C, and both misspelled words become
    // Ctrl. The Linux table fixes only the misspellings.
    QString const page = "Ctrl+C, Strg+C, StXrg, CtXrl";
    EXPECT_EQ(hv::adapt_help_text(page, hv::help_key_names_macos()), "Cmd+C, Cmd+C, Ctrl, Ctrl");
    EXPECT_EQ(hv::adapt_help_text(page, hv::help_key_names_linux()), "Ctrl+C, Strg+C, Strg, Ctrl");
    // A word that becomes "Ctrl" only through a later replacement stays "Ctrl".
    EXPECT_EQ(hv::adapt_help_text("StXrg+CtXrl", hv::help_key_names_macos()), "Ctrl+Ctrl");
}

TEST_F(help_page, opens_the_adapted_page_from_a_private_folder)
{
    // The page language comes from the "lang" setting.
    QSettings().setValue("lang", "de");
    QString const pages_template = page_template({ { "de",
        "Strg+L \xC3\xB6"
        "ffnet das Protokoll" } });
    url_catcher catcher;
    hv::open_help(pages_template, hv::help_key_names_macos());
    ASSERT_EQ(catcher.opened.size(), 1);
    QUrl const url = catcher.opened.front();
    ASSERT_TRUE(url.isLocalFile());
    QFileInfo const page(url.toLocalFile());
    EXPECT_EQ(page.fileName(), "tonewright_help_de.html");
    EXPECT_EQ(QString::fromUtf8(tw_test::file_contents(page.filePath())),
        QString::fromUtf8("Cmd+L \xC3\xB6"
                          "ffnet das Protokoll"));
    // Not a fixed name in the shared folder: a folder of its own that only
    // this user can enter.
    QFileInfo const folder(page.path());
    // The folder must not be the temp folder itself, and no group or other permission bit may be
    // set on it.
    EXPECT_NE(QDir(page.path()), QDir(QDir::tempPath())) << folder.filePath().toStdString();
    QFile::Permissions const others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(folder.permissions() & others, QFile::Permissions());
    EXPECT_EQ(folder.permissions() & QFile::ReadOwner, QFile::ReadOwner);
}

TEST_F(help_page, missing_language_falls_back_to_english_and_blanks_leave_the_name)
{
    // There is no French page, so the English one is used. The file name is the application name
    // with its spaces dropped and lowercased, then "_help_" and the language.
    QSettings().setValue("lang", "fr");
    QCoreApplication::setApplicationName("Tone Wright Pro");
    QString const path = hv::write_help_page(page_template({ { "en", "Ctrl+L" } }), hv::help_key_names_linux());
    EXPECT_EQ(QFileInfo(path).fileName(), "tonewrightpro_help_en.html");
    EXPECT_EQ(tw_test::file_contents(path), "Ctrl+L");
}

TEST_F(help_page, unreadable_page_warns_and_opens_nothing)
{
    QString const missing = pages.filePath("none_%1.html");
    url_catcher catcher;
    QString warning;
    captured_warning = &warning;
    // The handler is installed only around the call, and the previous one is restored. The warning
    // names the template and the path resolved with the English fallback.
    QtMessageHandler const previous = qInstallMessageHandler(&capture_warning);
    hv::open_help(missing);
    qInstallMessageHandler(previous);
    captured_warning = nullptr;
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_EQ(warning,
        QString("Could not open help file for language \"en\" with template \"%1\" resulting in \"%2\"")
            .arg(missing, pages.filePath("none_en.html")));
}

TEST_F(help_page, page_that_cannot_be_written_opens_nothing)
{
    QString const pages_template = page_template({ { "en", "text" } });
    QString const written = hv::write_help_page(pages_template, hv::help_key_names_linux());
    ASSERT_FALSE(written.isEmpty());
    // A folder where the copy belongs: the copy cannot replace it.
    ASSERT_TRUE(QFile::remove(written));
    // A directory at the copy's path makes writing the page fail. It is removed afterwards so that
    // the temporary folder can be cleaned up.
    ASSERT_TRUE(QDir().mkdir(written));
    url_catcher catcher;
    hv::open_help(pages_template);
    EXPECT_TRUE(catcher.opened.isEmpty());
    QDir(written).removeRecursively();
}

// The offscreen platform, like a desktop without xdg-open, has no program to
// open web pages with.
TEST_F(help_page, without_a_program_for_web_pages_a_box_names_the_page)
{
    QString const pages_template = page_template({ { "en", "text" } });
    QString shown;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        shown = box->windowTitle() + "|" + box->text();
        // Clicking Ok ends the modal box, so open_help can return.
        box->button(QMessageBox::Ok)->click();
    });
    hv::open_help(pages_template);
    QString const intro = "Help page|No program to show the help page was found. The page is here:\n";
    ASSERT_TRUE(shown.startsWith(intro)) << shown.toStdString();
    // The rest of the text is the page's path, and the file there must hold the written text.
    QString const named = shown.mid(intro.size());
    EXPECT_EQ(QFileInfo(named).fileName(), "tonewright_help_en.html");
    EXPECT_EQ(tw_test::file_contents(named), "text");
}

// A child process writes a page and ends: its help folder goes with it. (A
// death test suite runs before the others, while this process has no help
// folder of its own that the child could take along.)
TEST(help_page_DeathTest, the_folder_is_removed_when_the_program_ends)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QString const note = shared.filePath("folder.txt");
    tw_test::write_text(shared.filePath("page_en.html"), "text");
    // The block runs in a child process. The folder path goes into a note in the shared folder,
    // because nothing else survives the child. Exit code 0 means a page was written, and once the
    // child is gone the folder must no longer exist.
    EXPECT_EXIT(
        {
            QString const page = hv::write_help_page(shared.filePath("page_%1.html"), hv::help_key_names_linux());
            tw_test::write_text(note, QFileInfo(page).path().toUtf8());
            std::exit(page.isEmpty() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    QString const folder = QString::fromUtf8(tw_test::file_contents(note));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST(help_resources, both_pages_are_bundled)
{
    for (const char* page : { ":/help/index_en.html", ":/help/index_de.html" }) {
        // Each bundled page must start with a doctype, name a key in either language, and decode
        // as UTF-8 without replacement characters.
        QString const text = QString::fromUtf8(tw_test::file_contents(page));
        EXPECT_TRUE(text.startsWith("<!DOCTYPE html>")) << page;
        EXPECT_TRUE(text.contains("Ctrl") || text.contains("Strg")) << page;
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << page;
    }
}
