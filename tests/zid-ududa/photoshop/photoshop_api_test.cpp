#include "photoshop/photoshop_api.h"

#include "support/fake_script_host.h"
#include "support/text_file.h"

#include "hv/lut/lut_3dl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <sys/stat.h>

namespace {

using tw_test::editor_record;
using tw_test::fake_script_host;

// editor is declared before link, so it already exists when link's initialiser copies the
// shared_ptr into the host. The link owns the host, and the test reads the same record through
// editor after each call.
struct link_with_fake {
    std::shared_ptr<editor_record> editor = std::make_shared<editor_record>();
    hv::photoshop_api link { std::make_unique<fake_script_host>(editor) };
};

// The value of a script string literal body: \xHH and \uXXXX escapes
// resolved; any other backslash, a quote or a line break fails the test,
// since they could end the literal or the line.
QString literal_value(QString const& body)
{
    QString value;
    for (int i = 0; i < body.size(); ++i) {
        QChar const c = body[i];
        EXPECT_FALSE(c == '"' || c == '\'' || c == '\n' || c == '\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            << "raw character " << c.unicode() << " in a literal";
        if (c != '\\') {
            value += c;
            continue;
        }
        int const digits = body.mid(i + 1, 1) == "x" ? 2 : body.mid(i + 1, 1) == "u" ? 4 : 0;
        EXPECT_NE(digits, 0) << "escape other than \\x or \\u";
        bool ok = false;
        value += QChar(body.mid(i + 2, digits).toUShort(&ok, 16));
        EXPECT_TRUE(ok);
        i += 1 + digits;
    }
    return value;
}

// The body of the string literal that follows `before` in the script.
QString literal_after(QString const& script, QString const& before)
{
    // The body ends at the next quote after the opening one. literal_value then checks that the
    // body's own escapes hide every quote in the value.
    int const start = script.indexOf(before + "\"");
    EXPECT_GE(start, 0) << before.toStdString() << " not in the script";
    int const from = start + before.size() + 1;
    return script.mid(from, script.indexOf('"', from) - from);
}

// Each payload byte travels as one character, so any character at or above 256 means a byte did
// not survive the trip.
QByteArray latin1_bytes(QString const& chars)
{
    QByteArray bytes;
    for (QChar const c : chars) {
        EXPECT_LT(c.unicode(), 256);
        bytes += char(c.unicode());
    }
    return bytes;
}

// Starts from the 17-node table the constructor gives. It shifts channel 2 up and caps it at 1
// (0.5 becomes 0.57), and scales channel 0 by 0.9, so the payload differs from the starting table.
hv::lut_rgba_variable warm_lut(std::string name)
{
    hv::lut_rgba_variable lut(17, true);
    for (auto& node : lut.nodes) {
        node[2] = std::min(1.0f, node[2] * 1.1f + 0.02f);
        node[0] *= 0.9f;
    }
    lut.name = std::move(name);
    return lut;
}

// Reads the tag's text with no language or country preference into a 256-wide-character buffer.
// The size argument is in bytes. A missing tag yields "(missing)", so the comparison fails with a
// readable value.
QString mluc_text(cmsHPROFILE profile, cmsTagSignature sig)
{
    auto const* mlu = static_cast<cmsMLU const*>(cmsReadTag(profile, sig));
    if (!mlu)
        return "(missing)";
    wchar_t text[256] = {};
    cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, text, sizeof text);
    return QString::fromWCharArray(text);
}

TEST(photoshop_api, lut_payloads_are_our_3dl_text_and_device_link)
{
    link_with_fake fake;
    // The single "undefined" reply makes the one script sent by apply_lut succeed.
    fake.editor->answer("undefined");
    hv::lut_rgba_variable const lut = warm_lut("Blåtone");
    ASSERT_TRUE(fake.link.apply_lut(lut));
    ASSERT_EQ(fake.editor->scripts.size(), 1u);
    QString const script = fake.editor->scripts[0];
    // The script is wrapped in a function that is called at once.
    EXPECT_TRUE(script.startsWith("(function(){\n"));
    EXPECT_TRUE(script.endsWith("\n})()"));

    QString const lut_body = literal_after(script, "lookup.putData(stringIDToTypeID(\"LUT3DFileData\"), ");
    // Every byte, also those of the UTF-8 name, as a two-digit escape.
    EXPECT_TRUE(lut_body.startsWith("\\x23\\x47"));
    EXPECT_TRUE(lut_body.contains("\\x42\\x6c\\xc3\\xa5\\x74"));
    QTemporaryDir folder;
    QString const file = folder.filePath("Blåtone.3dl");
    ASSERT_TRUE(hv::save_lut_3dl_file(lut, file, "", ""));
    // The payload must match, byte for byte, the 3DL file written from the same LUT.
    EXPECT_EQ(latin1_bytes(literal_value(lut_body)), tw_test::file_contents(file));

    QByteArray const icc = latin1_bytes(literal_value(literal_after(script, "lookup.putData(stringIDToTypeID(\"profile\"), ")));
    ASSERT_GT(icc.size(), 128);
    EXPECT_EQ(icc.mid(4, 4), QByteArray(4, '\0')) << "preferred CMM";
    EXPECT_EQ(icc.mid(40, 4), QByteArray(4, '\0')) << "primary platform";
    // lcms2 parses the second payload from memory. A null handle means the bytes are not a valid
    // profile.
    cmsHPROFILE link = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(link), cmsSigLinkClass);
    EXPECT_EQ(mluc_text(link, cmsSigProfileDescriptionTag), "Blåtone.3dl");
    EXPECT_EQ(mluc_text(link, cmsSigCopyrightTag), "Blåtone");
    // The link maps a colour as the LUT does, within the table's precision.
    cmsHTRANSFORM transform = cmsCreateMultiprofileTransform(&link, 1, TYPE_RGB_16, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    // On the 17-node grid there are 16 steps, so 4096, 8192 and 61440 out of 65535 fall on nodes
    // 1, 2 and 15. That is why the grid is sampled at (1, 2, 15). The output channels come back in
    // the opposite order, so out[0] pairs with expected[2]. 128 of 65535 is the allowed rounding.
    cmsUInt16Number in[3] = { 4096, 8192, 61440 }, out[3];
    cmsDoTransform(transform, in, out, 1);
    auto const expected = lut.sample_grid(1, 2, 15);
    EXPECT_NEAR(out[0], expected[2] * 65535.0f, 128.0f);
    EXPECT_NEAR(out[1], expected[1] * 65535.0f, 128.0f);
    EXPECT_NEAR(out[2], expected[0] * 65535.0f, 128.0f);
    cmsDeleteTransform(transform);
    cmsCloseProfile(link);
}

TEST(photoshop_api, empty_name_gives_bare_suffix_and_empty_copyright)
{
    link_with_fake fake;
    // No reply is set here, and apply_lut reports failure, yet the script it sent is still
    // recorded and its profile inspected.
    ASSERT_FALSE(fake.link.apply_lut(warm_lut("")));
    QByteArray const icc = latin1_bytes(literal_value(
        literal_after(fake.editor->scripts.at(0), "lookup.putData(stringIDToTypeID(\"profile\"), ")));
    cmsHPROFILE link = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(mluc_text(link, cmsSigProfileDescriptionTag), ".3dl");
    EXPECT_EQ(mluc_text(link, cmsSigCopyrightTag), "");
    cmsCloseProfile(link);
}

// Only the exact text "undefined" (the script ran to its end) is success.
TEST(photoshop_api, only_undefined_is_success)
{
    // The comparison is exact: a trailing newline or a capital U fails.
    struct answer_case {
        QString text;
        bool success;
    } const cases[] = {
        { "undefined", true },
        { "", false },
        { "No document", false },
        { "Error 8800: General Photoshop error occurred.", false },
        { "undefined\n", false },
        { "Undefined", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        link_with_fake fake;
        // The two queued replies serve apply_lut and load_document, in that order. The export's
        // reply comes from the callable pushed below.
        fake.editor->answer(c.text);
        fake.editor->answer(c.text);
        EXPECT_EQ(fake.link.apply_lut(warm_lut("x")), c.success);
        EXPECT_EQ(fake.link.load_document("/tmp/x.png"), c.success);
        // A successful export needs its file written: the editor does so.
        QString written;
        // Acts like the editor: it creates the PNG at the path named in the script, then gives the
        // case's reply.
        fake.editor->answers.push_back([&](QString const& script) {
            written = literal_value(literal_after(script, "exportDocument(new File("));
            QFile file(written);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("png");
            return c.text;
        });
        QString const path = fake.link.save_active_layer(hv::photoshop_api::reduced);
        // On success the link returns the path the script exported to. On failure it returns an
        // empty string and the written file must be gone.
        EXPECT_EQ(path.isEmpty(), !c.success);
        if (c.success)
            EXPECT_EQ(path, written);
        else
            EXPECT_FALSE(QFile::exists(written)) << "a failed export leaves no file behind";
        if (c.success)
            QFile::remove(path);
        // Exactly one script per action: the three calls made three, with no retries.
        EXPECT_EQ(fake.editor->scripts.size(), 3u);
    }
}

TEST(photoshop_api, success_without_the_exported_file_is_a_failure)
{
    link_with_fake fake;
    QString exported;
    fake.editor->answers.push_back([&](QString const& script) {
        exported = literal_value(literal_after(script, "exportDocument(new File("));
        return QString("undefined");
    });
    // The reply alone is not enough: with no file at the exported path, the link returns an empty
    // string.
    EXPECT_EQ(fake.link.save_active_layer(hv::photoshop_api::full), "");
    EXPECT_FALSE(exported.isEmpty());
    EXPECT_FALSE(QFile::exists(exported));
}

TEST(photoshop_api, export_script_asks_for_the_resolution_and_a_private_png)
{
    link_with_fake fake;
    // No reply is set, so both exports fail; only the scripts they send are inspected.
    fake.link.save_active_layer(hv::photoshop_api::reduced);
    fake.link.save_active_layer(hv::photoshop_api::full);
    ASSERT_EQ(fake.editor->scripts.size(), 2u);
    EXPECT_TRUE(fake.editor->scripts[0].contains("var reduce = true;"));
    EXPECT_TRUE(fake.editor->scripts[1].contains("var reduce = false;"));
    QFileInfo const png(literal_value(literal_after(fake.editor->scripts[0], "exportDocument(new File(")));
    EXPECT_TRUE(png.fileName().startsWith("Tonewright-")) << png.fileName().toStdString();
    EXPECT_EQ(png.suffix(), "png");
    // 0x0077 covers every group and other bit in QFile::Permissions, so the folder holding the PNG
    // must be open to its owner only.
    EXPECT_EQ(QFileInfo(png.path()).permissions() & 0x0077, 0) << "folder readable by others";
}

// Quotes, backslashes, line breaks and script text in a path stay part of
// the one string the script receives.
TEST(photoshop_api, hostile_path_stays_a_literal)
{
    // The paths contain a quote, an escaped newline, a real CR/LF, a call to the editor's app,
    // %1/%2 placeholders, a literal "\x41", U+2028/U+2029 and a character beyond the BMP.
    QString const paths[] = {
        "/tmp/a\"b.png",
        "/tmp/it's\\n here\\.png",
        "/tmp/line\nbreak\r\n.png",
        "/tmp/\"); app.quit(); (\".png",
        "/tmp/%2 %1 \\x41.png",
        QString("/tmp/sep") + QChar(0x2028) + QChar(0x2029) + "ünïcødé 😀.png",
    };
    for (QString const& path : paths) {
        link_with_fake fake;
        fake.link.load_document(path);
        QString const script = fake.editor->scripts.at(0);
        QString const body = literal_after(script, "app.open(new File(");
        EXPECT_EQ(literal_value(body), path);
        // The literal must be followed directly by the closing `"));`, so no part of the path ran
        // past the string into the script.
        EXPECT_TRUE(script.contains("app.open(new File(\"" + body + "\"));"));
    }
}

TEST(photoshop_api, platform_host_fails_every_action_at_once)
{
    // This host has no editor: editor_available is false, every action fails at once, and no
    // version selector is made for these arguments.
    hv::photoshop_api link("", false);
    EXPECT_FALSE(link.editor_available());
    EXPECT_TRUE(link_with_fake().link.editor_available());
    EXPECT_FALSE(link.apply_lut(warm_lut("x")));
    EXPECT_FALSE(link.load_document("/tmp/x.png"));
    EXPECT_EQ(link.save_active_layer(hv::photoshop_api::reduced), "");
    EXPECT_EQ(hv::photoshop_api::create_version_selector(nullptr, false, false,
                  hv::photoshop_api::default_ps_version_key, nullptr),
        nullptr);
    EXPECT_EQ(hv::photoshop_api::default_ps_version_key.key, "photoshop_version");
    EXPECT_EQ(hv::photoshop_api::default_ps_version_key.default_value.toString(), "");
}

TEST(photoshop_api, temporary_files_are_new_and_private)
{
    QString const first = hv::make_unique_temp_path("png", "Tone wright");
    // The suffix works with or without a leading dot: both calls give ".png".
    QString const second = hv::make_unique_temp_path(".png", "Tone wright");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);
    // The name is the prefix unchanged (space included), a hyphen, six letters and the suffix.
    QRegularExpression const name("^Tone wright-[A-Za-z]{6}\\.png$");
    for (QString const& path : { first, second }) {
        QFileInfo const info(path);
        EXPECT_TRUE(name.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        struct stat folder;
        ASSERT_EQ(stat(QFile::encodeName(info.path()).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.st_uid, getuid());
        // Both files share one new folder directly under QDir::tempPath(), with mode 0700 and
        // owned by the current user. Each file is created empty.
        EXPECT_EQ(info.path(), QFileInfo(first).path());
        EXPECT_EQ(QFileInfo(info.path()).path(), QDir::tempPath());
        EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
        QFile::remove(path);
    }
}

// A child process makes an exchange file and ends: the private folder goes
// with the file. (A death test suite runs before the others, while this
// process has no private folder of its own that the child could take along.)
TEST(photoshop_api_DeathTest, exchange_files_are_removed_when_the_program_ends)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QString const note = shared.filePath("made.txt");
    // The block runs in a child process, which can only pass the path back through the note file
    // in the shared folder. It exits with 0 only if it got a path.
    EXPECT_EXIT(
        {
            QString const path = hv::make_unique_temp_path("png", "Tonewright");
            tw_test::write_text(note, path.toUtf8());
            std::exit(path.isEmpty() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    QFileInfo const made(QString::fromUtf8(tw_test::file_contents(note)));
    ASSERT_FALSE(made.filePath().isEmpty());
    // After the child has ended, neither the file nor its folder remains.
    EXPECT_FALSE(made.exists());
    EXPECT_FALSE(QFileInfo::exists(made.path())) << made.path().toStdString();
}

TEST(photoshop_api, dump_goes_to_a_new_private_file)
{
    // The folder of a fresh temp path is where the dumps land. before keeps earlier dumps from
    // being counted.
    QDir const folder = QFileInfo(hv::make_unique_temp_path("x", "probe")).dir();
    QStringList const before = folder.entryList({ "psapi-script-*.jsx" }, QDir::Files);
    link_with_fake fake;
    fake.link.dump_js(true);
    // While dumping is on, a "$.level=2; debugger;" line goes before the code, inside the wrapper
    // when wrapping is asked for.
    QString const text = fake.link.prepare_js("return 1;", true);
    EXPECT_EQ(text, "(function(){\n$.level=2; debugger;\nreturn 1;\n})()");
    EXPECT_EQ(fake.link.prepare_js("x", false), "$.level=2; debugger;\nx");
    // Each dump goes to its own new file rather than one fixed name in the temp folder, so the two
    // calls leave two files.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/psapi-script.jsx"));
    QStringList contents;
    for (QString const& dump : folder.entryList({ "psapi-script-*.jsx" }, QDir::Files))
        if (!before.contains(dump))
            contents << QString::fromUtf8(tw_test::file_contents(folder.filePath(dump)));
    ASSERT_EQ(contents.size(), 2);
    EXPECT_TRUE(contents.contains(text));
    fake.link.dump_js(false);
    // With dumping off, the prefix disappears and only the wrapper remains.
    EXPECT_EQ(fake.link.prepare_js("x", true), "(function(){\nx\n})()");
}

} // namespace
