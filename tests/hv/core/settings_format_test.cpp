#include "hv/core/settings_format.h"

#include "support/deadline.h"
#include "support/message_capture.h"
#include "support/text_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

namespace {

// A character device of the test's own, like /dev/<name> (the memory
// devices' minor numbers: 3 null, 5 zero), so that a fault that replaced it
// would replace nothing of the system's. Only root can make one, and only
// root could replace the system's: others get the system's device.
QString own_device(QTemporaryDir const& dir, char const* name, unsigned minor)
{
    QString const own = dir.filePath(name);
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, minor)) == 0)
        return own;
    return QString("/dev/") + name;
}

bool is_character_device(QString const& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool is_fifo(QString const& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

// A settings file that is no regular file is neither waited on, nor read,
// nor replaced by a write: Qt keeps the values for the session and reports
// the failure, and the FIFO, the device and the link stay as they were. A
// link to a regular file is written through as before. Each store is made
// before its file, as when the file changes while the program runs (Qt
// itself would wait on a FIFO at the start; the program avoids that with
// keep_settings_off_special_files).
TEST_F(settings_format, a_file_that_is_no_regular_file_is_neither_read_nor_replaced)
{
    tw_test::deadline limit(60);
    QString const zero = own_device(dir, "zero", 5);
    QString const null = own_device(dir, "null", 3);
    QString const regular = dir.filePath("regular.conf");
    tw_test::write_text(regular, "lang=de\n");
    struct special {
        char const* what;
        QString name;
        std::function<void(QString const&)> make;
        std::function<bool(QString const&)> unchanged;
    };
    auto const link_to = [](QString const& target) {
        return [target](QString const& name) { ASSERT_TRUE(QFile::link(target, name)); };
    };
    auto const links_to = [](QString const& target) {
        return [target](QString const& name) { return QFileInfo(name).symLinkTarget() == target; };
    };
    special const cases[] = {
        { "link to a zero device", dir.filePath("zero.conf"), link_to(zero),
            [&](QString const& name) { return links_to(zero)(name) && is_character_device(zero); } },
        { "link to a null device", dir.filePath("null.conf"), link_to(null),
            [&](QString const& name) { return links_to(null)(name) && is_character_device(null); } },
        { "FIFO", dir.filePath("fifo.conf"),
            [](QString const& name) { ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0); },
            is_fifo },
        { "link to nothing", dir.filePath("dangling.conf"), link_to(dir.filePath("nothing.conf")),
            [&](QString const& name) {
                return links_to(dir.filePath("nothing.conf"))(name) && !QFile::exists(dir.filePath("nothing.conf"));
            } },
    };
    for (special const& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings ours(c.name, hv::settings_format());
        c.make(c.name);
        ours.setValue("lang", "en");
        ours.sync();
        EXPECT_EQ(ours.status(), QSettings::AccessError);
        EXPECT_EQ(ours.value("lang").toString(), "en");
        EXPECT_TRUE(c.unchanged(c.name));
    }

    QString const linked = dir.filePath("linked.conf");
    ASSERT_TRUE(QFile::link(regular, linked));
    {
        QSettings ours(linked, hv::settings_format());
        EXPECT_EQ(ours.value("lang").toString(), "de");
        ours.setValue("lang", "en");
        ours.sync();
        EXPECT_EQ(ours.status(), QSettings::NoError);
    }
    EXPECT_EQ(QFileInfo(linked).symLinkTarget(), regular);
    EXPECT_EQ(tw_test::file_contents(regular), "[General]\nlang=en\n");
}

// A file far beyond any the program writes is neither read nor replaced: the
// program starts with its defaults and keeps its changes for the session.
TEST_F(settings_format, a_file_beyond_the_bound_is_neither_read_nor_replaced)
{
    tw_test::write_text(path, "lang=de\n");
    qint64 const size = (qint64(64) << 20) + 1;
    ASSERT_TRUE(QFile::resize(path, size));
    QSettings ours(path, hv::settings_format());
    EXPECT_EQ(ours.status(), QSettings::FormatError);
    EXPECT_FALSE(ours.contains("lang"));
    ours.setValue("lang", "en");
    ours.sync();
    EXPECT_EQ(ours.value("lang").toString(), "en");
    EXPECT_EQ(QFileInfo(path).size(), size);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(8), "lang=de\n");
}

// Lines that open a section and never close it are parsed in linear time, at
// the start and again at every write. The limit only guards against a hang:
// the parse takes a small fraction of it.
TEST_F(settings_format, unclosed_section_lines_take_linear_time)
{
    tw_test::deadline limit(60);
    QByteArray text;
    for (int i = 0; i < 200000; ++i)
        text += "[a section that a damaged file never closes, on line " + QByteArray::number(i) + "\n";
    text += "[General]\nlang=de\n";
    tw_test::write_text(path, text);
    QSettings ours(path, hv::settings_format());
    EXPECT_EQ(ours.value("lang").toString(), "de");
    ours.setValue("lang", "en");
    ours.sync();
    EXPECT_EQ(ours.status(), QSettings::NoError);
}

// A file the format wrote, foreign values in it, comes back byte for byte
// when its keys are written again.
TEST_F(settings_format, a_written_file_round_trips_byte_for_byte)
{
    {
        QSettings ours(path, hv::settings_format());
        for (auto value = awkward_values.begin(); value != awkward_values.end(); ++value)
            ours.setValue(value.key(), value.value());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_GT(file.write("geometry=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xeQByteArray\\0)\n"
                         "[window]\nstate=@ByteArray(\\0\\x1)\n"),
        0);
    file.close();
    {
        QSettings ours(path, hv::settings_format());
        for (QString const& key : ours.allKeys())
            ours.setValue(key, ours.value(key));
        ours.sync();
        EXPECT_EQ(ours.status(), QSettings::NoError);
    }
    QByteArray const written = tw_test::file_contents(path);
    {
        QSettings ours(path, hv::settings_format());
        ours.setValue("lang", "de");
    }
    EXPECT_EQ(tw_test::file_contents(path), written);
    EXPECT_TRUE(written.contains("geometry=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xeQByteArray\\0)\n"));
    EXPECT_TRUE(written.contains("state=@ByteArray(\\0\\x1)\n"));
}

// At the start of the program, a settings file that is a FIFO is not opened:
// the settings of the session live elsewhere and the FIFO stays.
TEST(settings_location, a_fifo_in_place_of_the_settings_file_is_left_alone)
{
    tw_test::deadline limit(60);
    QTemporaryDir home;
    QByteArray const before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QString const file = home.filePath("Halvern/Tonewright.conf");
    ASSERT_TRUE(QDir(home.path()).mkpath("Halvern"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    tw_test::message_capture said;
    hv::keep_settings_off_special_files();
    {
        QSettings settings(hv::settings_format(), QSettings::UserScope, "Halvern", "Tonewright");
        EXPECT_NE(settings.fileName(), file);
        settings.setValue("lang", "en");
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
    EXPECT_TRUE(is_fifo(file));
    EXPECT_TRUE(said.messages().contains(file + " is not a regular file: the settings are kept for this session only."))
        << said.messages().join('\n').toStdString();

    // A regular file is the settings file again.
    ASSERT_TRUE(QFile::remove(file));
    tw_test::write_text(file, "lang=de\n");
    hv::keep_settings_off_special_files();
    {
        QSettings settings(hv::settings_format(), QSettings::UserScope, "Halvern", "Tonewright");
        EXPECT_EQ(settings.fileName(), file);
        EXPECT_EQ(settings.value("lang").toString(), "de");
    }
    qputenv("XDG_CONFIG_HOME", before);
}
