/*
 * Runs lupdate over the toolkit's sources to list every translatable text with its context, then
 * checks that each of the four toolkit translations translates each text and keeps its count of
 * percent signs. A second test spot-checks one known translation per language. TW_LUPDATE and
 * TW_SOURCE_DIR come from the build.
 */
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using text_list = std::vector<std::pair<QString, QString>>;

// Every translatable text of the toolkit's sources, as lupdate finds them:
// context and source text.
text_list toolkit_texts()
{
    // The scan file lives in a temporary directory that is removed when the function returns.
    QTemporaryDir dir;
    QString const ts = dir.filePath("scan.ts");
    QProcess lupdate;
    // -locations none keeps source references out of the scan, so only contexts and texts are
    // written.
    lupdate.start(TW_LUPDATE, { "-silent", "-locations", "none", TW_SOURCE_DIR "/hv_toolkit", "-ts", ts });
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failure is still recorded and the scan goes on with whatever file exists.
    EXPECT_TRUE(lupdate.waitForFinished(120000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    QFile file(ts);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    text_list texts;
    QXmlStreamReader xml(&file);
    QString context;
    // A .ts file groups messages by context and writes each context's <name> before its messages,
    // so the latest name read is the context of every <source> that follows.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            texts.emplace_back(context, xml.readElementText());
    }
    return texts;
}

} // namespace

TEST(toolkit_translations, every_toolkit_text_is_translated_in_every_language)
{
    text_list const texts = toolkit_texts();
    // A lower bound guards against a scan that found nothing, for example from a wrong source
    // path, which would let the loop below pass without checking anything.
    ASSERT_GE(texts.size(), 20u);
    for (const char* language : { "de", "es", "fr", "it" }) {
        QTranslator translator;
        // Loads ":/translations/toolkit_de" and so on from the resources.
        ASSERT_TRUE(translator.load(QString(":/translations/toolkit_%1").arg(language))) << language;
        for (auto const& text : texts) {
            // An empty result means the language has no translation for this context and text.
            QString const translated = translator.translate(text.first.toUtf8(), text.second.toUtf8());
            EXPECT_FALSE(translated.isEmpty())
                << language << ": " << text.first.toStdString() << " / " << text.second.toStdString();
            // Counting "%" catches lost or added placeholders: "%1 of %2" needs two in every
            // language.
            EXPECT_EQ(translated.count("%"), text.second.count("%")) << language << ": " << translated.toStdString();
        }
    }
}

TEST(toolkit_translations, samples)
{
    struct row {
        const char* language;
        const char* context;
        const char* source;
        const char* expected;
    };
    row const rows[] = {
        { "de", "QObject", "Quit now", "Jetzt beenden" },
        { "es", "hv::application_log", "Clear log", "Borrar registro" },
        { "fr", "QObject", "Fatal error", "Erreur fatale" },
        { "it", "hv::application_log", "Network report", "Rapporto di rete" },
    };
    for (row const& r : rows) {
        QTranslator translator;
        // Each row loads its own translator, so the expected text must come from that language's
        // file alone.
        ASSERT_TRUE(translator.load(QString(":/translations/toolkit_%1").arg(r.language)));
        EXPECT_EQ(translator.translate(r.context, r.source), QString::fromUtf8(r.expected));
    }
}
