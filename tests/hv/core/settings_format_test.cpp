#include "hv/core/settings_format.h"

#include "support/text_file.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>

// A type Qt writes as "@Variant(…)" and that counts its decodes.
struct decode_counter {
    int payload = 0;
};
Q_DECLARE_METATYPE(decode_counter)

static int decodes = 0;

static QDataStream& operator<<(QDataStream& stream, decode_counter const& counter)
{
    return stream << counter.payload;
}

static QDataStream& operator>>(QDataStream& stream, decode_counter& counter)
{
    ++decodes;
    return stream >> counter.payload;
}

namespace {

// What a reader sees: each key's value as text, a list as its items in
// brackets.
std::map<std::string, std::string> seen(QSettings& settings)
{
    std::map<std::string, std::string> values;
    for (QString const& key : settings.allKeys()) {
        QVariant const value = settings.value(key);
        values[key.toStdString()] = (value.userType() == QMetaType::QStringList
                ? "[" + value.toStringList().join("|") + "]"
                : value.toString())
                                        .toStdString();
    }
    return values;
}

class settings_format : public testing::Test {
protected:
    // Qt keeps one parsed copy of each settings file in the process, whatever
    // the format that read it: each format reads a file of its own.
    QString copy_for(char const* reader)
    {
        QString const copy = dir.filePath(QString("%1 of %2").arg(reader, QFileInfo(path).fileName()));
        EXPECT_TRUE(QFile::copy(path, copy));
        return copy;
    }

    QTemporaryDir dir;
    QString path = dir.filePath("settings.conf");
};

// Text that needs quotes or escapes (separators, end blanks, control and
// non-ASCII characters, a hex digit after a numeric escape, a leading '@'),
// booleans, lists, groups and keys that need escapes.
QVariantMap const awkward_values {
    { "lang", "de" },
    { "last_open_source", QString::fromUtf8("/home/anna/Bilder/Strand \"Süd\", Tag 1; Nr=3.jpg") },
    { "last_save_dir", " blanks at both ends " },
    { "photoshop_version", "" },
    { "save_lut_3dl", false },
    { "save_lut_mga", true },
    { "at", "@home" },
    { "control", QString::fromUtf8("tab\tline\nfeed\\back\x01" "a €ab \x7f") },
    { "group/sub/Key with Ü", "x" },
    { "General/inner", "y" },
    { "list", QStringList { "a", " b ", "c,d", "@e", "" } },
};

} // namespace

TEST_F(settings_format, reads_what_qt_writes_and_writes_what_qt_reads)
{
    {
        QSettings qt_ini(path, QSettings::IniFormat);
        for (auto value = awkward_values.begin(); value != awkward_values.end(); ++value)
            qt_ini.setValue(value.key(), value.value());
    }
    QSettings qt_reading(path, QSettings::IniFormat);
    QSettings ours(copy_for("ours"), hv::settings_format());
    std::map<std::string, std::string> const expected = seen(qt_reading);
    EXPECT_EQ(expected.size(), awkward_values.size());
    EXPECT_EQ(seen(ours), expected);

    QString const written = dir.filePath("written.conf");
    {
        QSettings writing(written, hv::settings_format());
        for (auto value = awkward_values.begin(); value != awkward_values.end(); ++value)
            writing.setValue(value.key(), value.value());
    }
    QString const copy = dir.filePath("written by ours.conf");
    ASSERT_TRUE(QFile::copy(written, copy));
    QSettings qt_reading_ours(copy, QSettings::IniFormat);
    EXPECT_EQ(seen(qt_reading_ours), expected);
}

// Files edited by hand: comments, blank and continued lines, CRLF, spaces
// around '=', a lower-case general section, a repeated key; bytes outside
// escapes are UTF-8 after a byte order mark, else Latin-1.
TEST_F(settings_format, reads_a_hand_edited_file_as_qt_does)
{
    QByteArray const files[] = {
        "\xef\xbb\xbf; made by hand\r\n"
        "[general]\r\n"
        "lang = de ; German\r\n"
        "\r\n"
        "last_open_source=\"/a;b\"  \n"
        "long=first \\\nsecond\n"
        "quoted=\"over\nlines\"\n"
        "  indented\t=\tvalue\t\n"
        "accented=caf\xc3\xa9\n"
        "octal=\\101\\x42C\n"
        "lang=en\n"
        "[%General]\n"
        "x=1\n"
        "[a%20b]\n"
        "c\\d=2\n"
        "no equals sign here\n",
        "accented=caf\xe9 \\x41\xe9, caf\xc3\xa9\n",
    };
    for (QByteArray const& text : files) {
        tw_test::write_text(path, text);
        QSettings qt_reading(path, QSettings::IniFormat);
        QSettings ours(copy_for("ours"), hv::settings_format());
        EXPECT_EQ(seen(ours), seen(qt_reading)) << text.toStdString();
        EXPECT_TRUE(ours.contains("accented"));
        path = dir.filePath("second.conf");
    }
}

// Qt decodes every "@Variant(…)" of a section when any key of it is read or
// written, however large the value; here it is not decoded, reads as absent,
// and survives a write of the other keys byte for byte.
TEST_F(settings_format, a_value_of_another_type_is_neither_decoded_nor_lost)
{
    qRegisterMetaTypeStreamOperators<decode_counter>("decode_counter");
    QByteArray const geometry("\x01\x02,\x03", 4);
    {
        QSettings qt_ini(path, QSettings::IniFormat);
        qt_ini.setValue("lang", "de");
        qt_ini.setValue("last_open_source", "/photos/a.jpg");
        qt_ini.setValue("save_lut_mga", true);
        qt_ini.setValue("blob", QVariant::fromValue(decode_counter { 42 }));
        qt_ini.setValue("replaced", QVariant::fromValue(decode_counter { 7 }));
        qt_ini.setValue("window/geometry", geometry);
    }
    QString const ours_path = copy_for("ours");
    QByteArray const before = tw_test::file_contents(ours_path);
    int const blob_start = before.indexOf("blob=");
    ASSERT_GE(blob_start, 0);
    QByteArray const blob_line = before.mid(blob_start, before.indexOf('\n', blob_start) - blob_start);

    decodes = 0;
    {
        QSettings ours(ours_path, hv::settings_format());
        EXPECT_EQ(ours.value("lang").toString(), "de");
        EXPECT_EQ(ours.value("last_open_source").toString(), "/photos/a.jpg");
        EXPECT_TRUE(ours.value("save_lut_mga").toBool());
        EXPECT_FALSE(ours.contains("blob"));
        EXPECT_EQ(ours.value("blob", "absent").toString(), "absent");
        EXPECT_FALSE(ours.contains("window/geometry"));
        ours.setValue("last_open_source", "/photos/b.jpg");
        ours.setValue("replaced", "text");
        ours.sync();
        EXPECT_EQ(ours.status(), QSettings::NoError);
    }
    EXPECT_EQ(decodes, 0);
    QByteArray const after = tw_test::file_contents(ours_path);
    EXPECT_TRUE(after.contains(blob_line + '\n'));
    EXPECT_EQ(after.count("replaced="), 1);

    QString const rewritten = dir.filePath("rewritten.conf");
    ASSERT_TRUE(QFile::copy(ours_path, rewritten));
    QSettings qt_reading(rewritten, QSettings::IniFormat);
    EXPECT_EQ(qt_reading.value("blob").value<decode_counter>().payload, 42);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(qt_reading.value("replaced").toString(), "text");
    EXPECT_EQ(qt_reading.value("window/geometry").toByteArray(), geometry);
    EXPECT_EQ(qt_reading.value("lang").toString(), "de");
    EXPECT_EQ(qt_reading.value("last_open_source").toString(), "/photos/b.jpg");
    EXPECT_TRUE(qt_reading.value("save_lut_mga").toBool());
}
