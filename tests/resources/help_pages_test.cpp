// The help pages name the controls as the window of their language shows
// them, and describe the preview as it behaves: live, while a slider moves.
#include "support/text_file.h"

#include <QString>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(help_pages, name_the_controls_as_the_window_of_their_language)
{
    // A control as the window's translation files know it: the translation context and the English
    // source text.
    struct control {
        char const* context;
        char const* text;
    } const controls[] = {
        { "MainWindow", "Color Tint" },
        { "MainWindow", "Exclude Skin Tones from Tint Color Calculation" },
        { "MainWindow", "Protect Skin Tones" },
        { "MainWindow", "Boost Skin Tones" },
        { "MainWindow", "Protect Contrasts" },
        { "MainWindow", "Protect Saturated Colors" },
        { "MainWindow", "One Color Look" },
        { "MainWindow", "Export LUT" },
        { "MainWindow", "LUT → Photoshop" },
        { "MainWindow", "Load image" },
        { "MainWindow", "Save graded image" },
        { "dialog_settings", "Export Options" },
        { "dialog_settings", "Working Colorspace" },
        { "dialog_settings", "Don't convert" },
        { "dialog_settings", "Language" },
    };
    // Each help page's language and the phrase that page must use for the live preview.
    struct page {
        char const* lang;
        char const* live_preview;
    } const pages[] = {
        { "en", "also while you drag a slider" },
        { "de", "auch während Sie einen Regler ziehen" },
    };
    for (page const& p : pages) {
        QTranslator window_texts;
        // English is the source language, so no translation is loaded; translate() then gives an
        // empty string and the English text is used.
        if (QString(p.lang) != "en") {
            // Loading the window's translation can fail only when the resource is absent, which
            // ends this test.
            ASSERT_TRUE(window_texts.load(QString(":/translations/%1").arg(p.lang))) << p.lang;
        }
        // The help page of the language, read from the application's resources; an empty result
        // means the page is missing.
        QString const text = QString::fromUtf8(tw_test::file_contents(QString(":/help/index_%1.html").arg(p.lang)));
        ASSERT_FALSE(text.isEmpty()) << p.lang;
        for (control const& c : controls) {
            QString shown = window_texts.translate(c.context, c.text);
            // A text without a translation appears in the window in English, so the page must show
            // that.
            if (shown.isEmpty())
                shown = QString::fromUtf8(c.text);
            EXPECT_TRUE(text.contains(shown)) << p.lang << ": " << shown.toStdString();
        }
        // The page must describe the preview as updating while a slider is dragged, in that
        // language's words.
        EXPECT_TRUE(text.contains(QString::fromUtf8(p.live_preview))) << p.lang;
    }
}
