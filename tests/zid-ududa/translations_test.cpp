// Every text the window shows has a finished German translation: lupdate
// lists the translatable texts of zid-ududa/, the bundled ":/translations/de"
// must translate each, and no .ts file of the application keeps an
// unfinished entry.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One entry of a .ts file. Context, source and comment together identify the text for
// QTranslator::translate, and unfinished records whether its translation element carries
// type="unfinished".
struct ts_message {
    QString context;
    QString source;
    QString comment;
    bool unfinished = false;
};

// Returns an empty list when the file cannot be opened; for lupdate's output the caller's
// emptiness assertion then fails.
std::vector<ts_message> read_ts(QString const& path)
{
    std::vector<ts_message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    ts_message current;
    // Holds the name of the element whose text is being read, so character data goes to the right
    // field; it is cleared at every end tag so stray text after a closing tag is not added.
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            element = xml.name().toString();
            // Each message starts empty but takes the context name read most recently.
            if (element == "message")
                current = ts_message{context, {}, {}, false};
            else if (element == "translation")
                current.unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            // Source and comment are appended because the reader may deliver one element's text in
            // several pieces.
            if (element == "name")
                context = xml.text().toString();
            else if (element == "source")
                current.source += xml.text().toString();
            else if (element == "comment")
                current.comment += xml.text().toString();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("message"))
                messages.push_back(current);
            element.clear();
        }
    }
    // A parse error fails the test, but the messages read before it are still returned and
    // checked.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

} // namespace

TEST(translations, every_window_text_has_a_finished_german_translation)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString const listed = folder.filePath("listed.ts");
    // lupdate writes every translatable text of the application folder into a temporary .ts file,
    // leaving out source locations.
    QProcess lupdate;
    lupdate.start(TW_LUPDATE,
        {"-silent", "-extensions", "cpp,h", "-locations", "none", QString(TW_SOURCE_DIR) + "/zid-ududa", "-ts", listed});
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    std::vector<ts_message> const texts = read_ts(listed);
    ASSERT_FALSE(texts.empty());

    QTranslator german;
    ASSERT_TRUE(german.load(":/translations/de"));
    // An empty comment is passed as nullptr to match texts without a disambiguation, and an empty
    // result means no translation was found.
    for (ts_message const& text : texts)
        EXPECT_FALSE(german.translate(text.context.toUtf8(), text.source.toUtf8(), text.comment.isEmpty() ? nullptr : text.comment.toUtf8().constData()).isEmpty())
            << text.context.toStdString() << ": \"" << text.source.toStdString() << "\"";

    // Each committed German .ts file is scanned separately, so an entry marked unfinished fails
    // even when the bundle translates it.
    QDir const ts_folder(QString(TW_SOURCE_DIR) + "/resources/translations/app/de");
    QStringList const ts_files = ts_folder.entryList({"*.ts"}, QDir::Files);
    ASSERT_FALSE(ts_files.isEmpty());
    for (QString const& name : ts_files)
        for (ts_message const& message : read_ts(ts_folder.filePath(name)))
            EXPECT_FALSE(message.unfinished) << name.toStdString() << ": \"" << message.source.toStdString() << "\"";
}
