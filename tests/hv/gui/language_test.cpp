/*
 * Tests how hv picks the interface language: from the stored "lang" setting, or from the system
 * locale when nothing is stored. It also tests the mapping from locales to codes and the question
 * asking to restart after a change. The fixture works on tw_test::private_settings, so stored
 * values stay away from real settings. For the locale case the test runs this same executable
 * again as a child with LC_ALL and TW_LANGUAGE_CHILD set, limited to language_child.print_suffix,
 * and parses "suffix=[...]" from its output. The restart tests run the question inside an event
 * loop and record whether it asked to quit.
 */
#include "hv/gui/language.h"
#include "support/modal_answer.h"
#include "support/private_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class language : public testing::Test {
protected:
    // Every test needs the private settings in place before it stores anything.
    void SetUp() override { ASSERT_TRUE(settings.valid()); }
    // A default QSettings writes into the private settings set up by the fixture.
    static void store(QVariant const& value) { QSettings().setValue("lang", value); }

    tw_test::private_settings settings;
};

// The language a fresh process with nothing stored picks under LC_ALL.
QString suffix_under_locale(QString const& locale)
{
    // A separate process, so the locale given in LC_ALL is the one the process starts with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    environment.insert("TW_LANGUAGE_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=language_child.print_suffix" });
    EXPECT_TRUE(child.waitForFinished(60000));
    QString const output = QString::fromUtf8(child.readAllStandardOutput());
    // The marker is searched for because gtest prints its own lines too. mid skips the 8
    // characters of "suffix=[" and stops at the next ']'.
    int const at = output.indexOf("suffix=[");
    if (at < 0)
        return "no answer: " + output;
    return output.mid(at + 8, output.indexOf(']', at) - at - 8);
}

} // namespace

TEST(language_child, print_suffix)
{
    // This test only does work when started by suffix_under_locale, and every other run skips it.
    if (qEnvironmentVariableIsEmpty("TW_LANGUAGE_CHILD"))
        GTEST_SKIP() << "runs only as the child of language.system_locale";
    // Fresh private settings, so nothing is stored and the locale decides.
    tw_test::private_settings empty;
    std::printf("suffix=[%s]\n", qPrintable(hv::get_language_suffix("lang")));
}

TEST_F(language, system_locale_decides_when_nothing_is_stored)
{
    // German and English are taken from the locale, and any other locale falls back to "en".
    EXPECT_EQ(suffix_under_locale("de_DE.UTF-8"), "de");
    EXPECT_EQ(suffix_under_locale("en_GB.UTF-8"), "en");
    EXPECT_EQ(suffix_under_locale("fr_FR.UTF-8"), "en");
    EXPECT_EQ(suffix_under_locale("ko_KR.UTF-8"), "en");
}

TEST_F(language, stored_code_is_taken_when_it_is_two_lower_case_letters)
{
    struct row {
        const char* stored;
        const char* expected;
    };
    // Only exactly two lower-case letters are taken. "fr" is accepted although it is not in
    // supported_languages, while upper case, other lengths and strings containing '/' or '.' all
    // give "en".
    row const rows[] = {
        { "fr", "fr" },
        { "de", "de" },
        { "DE", "en" },
        { "deu", "en" },
        { "d", "en" },
        { "../../etc/x", "en" },
        { "de/", "en" },
    };
    for (row const& r : rows) {
        store(r.stored);
        EXPECT_EQ(hv::get_language_suffix("lang"), r.expected) << r.stored;
    }
}

TEST_F(language, codes_of_locales)
{
    EXPECT_EQ(hv::get_lang_value_for_locale(QLocale(QLocale::German, QLocale::Austria)), "de");
    // Korean maps to "kr", and a language without a code gives a null QString.
    EXPECT_EQ(hv::get_lang_value_for_locale(QLocale(QLocale::Korean)), "kr");
    EXPECT_EQ(hv::get_lang_value_for_locale(QLocale(QLocale::French)), "fr");
    EXPECT_TRUE(hv::get_lang_value_for_locale(QLocale(QLocale::Spanish)).isNull());
    EXPECT_EQ(hv::supported_languages,
        QList<QLocale>(
            { QLocale(QLocale::German, QLocale::AnyCountry), QLocale(QLocale::English, QLocale::AnyCountry) }));
}

namespace {

struct restart_result {
    bool asked_to_quit;
    // Starts true, and is cleared only when the fallback timer, rather than a quit, ends the loop.
    bool loop_ended_by_quit;
};

// Runs the restart question inside an event loop, as the settings dialog
// does, to see whether it asks the application to quit.
restart_result ask_restart(QString const& previous)
{
    QEventLoop loop;
    restart_result result { false, true };
    // The question runs once the loop is running. A second timer queued after it exits the loop
    // with 1 if nothing quit the loop first.
    QTimer::singleShot(0, &loop, [&] {
        result.asked_to_quit = hv::ask_for_application_restart_if_language_changed(nullptr, previous);
        QTimer::singleShot(0, &loop, [&] {
            result.loop_ended_by_quit = false;
            loop.exit(1);
        });
    });
    loop.exec();
    return result;
}

} // namespace

TEST_F(language, no_question_when_the_language_did_not_change)
{
    store("de");
    // Watches for any modal dialog. If one appears, the test fails and the dialog is closed so the
    // test cannot hang.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "asked although the language did not change";
            box->done(-1);
        }
    });
    restart_result const result = ask_restart("de");
    EXPECT_FALSE(result.asked_to_quit);
    EXPECT_FALSE(result.loop_ended_by_quit);
}

// Last in this file: a quit leaves Qt's quit flag set for the rest of the
// process, which ends every later event loop at once.
TEST_F(language, continue_working_keeps_running_and_quit_now_quits)
{
    store("de");
    QString title;
    tw_test::answer_next_modal([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        title = box->windowTitle();
        // Yes keeps the application running: no quit is asked, and the fallback timer ends the
        // loop.
        box->button(QMessageBox::Yes)->click();
    });
    restart_result result = ask_restart("en");
    EXPECT_EQ(title, "Application language changed");
    EXPECT_FALSE(result.asked_to_quit);
    EXPECT_FALSE(result.loop_ended_by_quit);

    tw_test::answer_next_modal([](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // No, labelled "Quit now", asks to quit, and that quit ends the loop before the fallback
        // timer fires.
        EXPECT_EQ(box->button(QMessageBox::No)->text(), "Quit now");
        box->button(QMessageBox::No)->click();
    });
    result = ask_restart("en");
    EXPECT_TRUE(result.asked_to_quit);
    EXPECT_TRUE(result.loop_ended_by_quit);
}
