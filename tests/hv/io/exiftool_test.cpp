// The ExifTool bridge against the real ExifTool on real files.
#include "hv/core/qstring_stream.h"
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "support/exiftool_files.h"
#include "support/jpeg_segments.h"
#include "support/png_chunks.h"
#include "support/stream_capture.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

QString const testdata = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";

// Whether the running process has a thread of that name (the kernel keeps
// the first 15 bytes).
bool has_thread_named(QByteArray const& name)
{
    for (QString const& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (tw_test::file_contents("/proc/self/task/" + task + "/comm").trimmed() == name.left(15))
            return true;
    return false;
}

// A finished thread leaves the kernel's list a moment after it was joined.
bool thread_gone(QByteArray const& name)
{
    for (int attempt = 0; attempt < 100 && has_thread_named(name); ++attempt)
        QThread::msleep(10);
    return !has_thread_named(name);
}

// The responses still alive once no more than `expected` remain or a few
// seconds passed: the worker may let go of a finished command a moment after
// its caller.
QList<hv::exif_response*> settled_responses(QObject* holder, int expected)
{
    QList<hv::exif_response*> alive;
    for (int attempt = 0; attempt < 500; ++attempt) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        alive = holder->findChildren<hv::exif_response*>();
        if (alive.size() <= expected)
            break;
        QThread::msleep(10);
    }
    return alive;
}

class exiftool_real : public testing::Test {
protected:
    void TearDown() override { tw_test::let_exiftool_take_its_time(); }
    QString copy(QString const& source, QString const& name)
    {
        QString const path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(testdata + source, path)) << source.toStdString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(exiftool_real, reads_all_tags_chosen_tags_and_group_names)
{
    QString const path = copy("orientation_6.jpg", "six.jpg");

    hv::exif_tag_map const tags = hv::exiftool::read_tags(path, false, false);
    EXPECT_EQ(tags.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(tags.at("ImageWidth"), "70");
    EXPECT_EQ(tags.at("ImageHeight"), "50");
    EXPECT_EQ(tags.at("FileType"), "JPEG");
    EXPECT_EQ(tags.at("FileName"), "six.jpg");
    EXPECT_EQ(tags.at("Directory"), dir.path());

    hv::exif_tag_map const grouped = hv::exiftool::read_tags(path, true, false);
    EXPECT_EQ(grouped.at("IFD0:Orientation"), "Rotate 90 CW");
    EXPECT_EQ(grouped.count("Orientation"), 0u);

    hv::exif_tag_map const chosen = hv::exiftool::read_specific_tags(path, { "Orientation#", "ImageWidth" });
    EXPECT_EQ(chosen, (hv::exif_tag_map { { "ImageWidth", "70" }, { "Orientation#", "6" } }));

    EXPECT_TRUE(hv::exiftool::read_tags(dir.filePath("missing.jpg"), false, false).empty());
    EXPECT_TRUE(hv::exiftool::read_tags(dir.path(), false, false).empty());
}

TEST_F(exiftool_real, writes_tags_in_place_and_reads_them_back)
{
    QString const path = copy("orientation_1.jpg", "one.jpg");
    hv::exif_tag_map const tags { { "Artist", "Ann Example" }, { "Comment", "a=b" }, { "Orientation#", "6" },
        { "XMP-dc:Title", QString::fromUtf8("Gru\xC3\x9F aus K\xC3\xB6ln") } };
    EXPECT_TRUE(hv::exiftool::write_tags(path, tags));
    EXPECT_TRUE(hv::exiftool::write_application_info_to_exif(path));

    hv::exif_tag_map const back = hv::exiftool::read_tags(path, false, false);
    EXPECT_EQ(back.at("Artist"), "Ann Example");
    EXPECT_EQ(back.at("Comment"), "a=b");
    EXPECT_EQ(back.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(back.at("Title"), QString::fromUtf8("Gru\xC3\x9F aus K\xC3\xB6ln"));
    EXPECT_EQ(back.at("Software"), "Halvern - Tonewright");
    EXPECT_EQ(back.at("CreatorTool"), "Halvern - Tonewright");
    EXPECT_EQ(files(), QStringList { "one.jpg" });

    EXPECT_TRUE(hv::exiftool::write_tags(path, {}));
}

// ExifTool's answer tells whether it wrote the file: one it counts among the
// files it did not update, or does not count at all (it found nothing it
// could write), was not written; one it counts unchanged held the tags
// already.
TEST_F(exiftool_real, a_failed_write_is_reported)
{
    QString const path = dir.filePath("text.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image\n");
    file.close();
    using answer = hv::tag_write_answer;
    struct row {
        char const* what;
        QString file;
        hv::exif_tag_map tags;
        answer answered;
    };
    auto const expect_written = [](row const& r) {
        SCOPED_TRACE(r.what);
        answer answered = answer::none;
        EXPECT_EQ(hv::exiftool::write_tags(r.file, r.tags, true, &answered), r.answered == answer::written);
        EXPECT_EQ(answered, r.answered);
    };
    for (row const& r : { row { "not an image", path, { { "Artist", "Ann" } }, answer::not_written },
             row { "a folder, not given to ExifTool", dir.path(), { { "Artist", "Ann" } }, answer::none } })
        expect_written(r);
    EXPECT_EQ(tw_test::file_contents(path), "not an image\n");

    QString const photo = copy("orientation_1.jpg", "one.jpg");
    for (row const& r : { row { "a tag", photo, { { "Artist", "Ann" } }, answer::written },
             row { "a tag it does not have deleted", photo, { { "Copyright", "" } }, answer::written },
             row { "no tag ExifTool knows", photo, { { "NoSuchTag", "1" } }, answer::not_written } })
        expect_written(r);
    EXPECT_EQ(hv::exiftool::read_specific_tags(photo, { "Artist" }), (hv::exif_tag_map { { "Artist", "Ann" } }));
}

// Each file name reaches ExifTool as one argument that names exactly that file.
TEST_F(exiftool_real, file_names_stay_one_argument)
{
    QString const decoy = copy("orientation_1.jpg", "decoy.jpg");
    QByteArray const decoy_bytes = tw_test::file_contents(decoy);
    struct case_t {
        char const* name;
        bool relative;
    };
    case_t const cases[] = {
        { "with space.jpg", false },
        { "\xC3\xA4 und \xC3\xB6.jpg", false },
        { "-dash.jpg", true },
        { "-Artist=Mallory", true },
        { "decoy.jpg\nx.jpg", false },
        { "\t-tab\r.jpg", false },
        { "back\\slash \"quoted\".jpg", false },
    };
    QString const previous_folder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (case_t const& c : cases) {
        QString const name = QString::fromUtf8(c.name);
        QString const path = copy("orientation_1.jpg", name);
        QString const given = c.relative ? name : path;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(hv::exiftool::write_tags(given, { { "Comment", "named" } }));
        hv::exif_tag_map const back = hv::exiftool::read_tags(given, false, false);
        EXPECT_EQ(back.count("Comment") ? back.at("Comment") : QString(), "named");
        // ExifTool prints control characters as dots.
        QString const printed = QString(name).replace(QRegularExpression("[\\x00-\\x1f]"), ".");
        EXPECT_EQ(back.count("FileName") ? back.at("FileName") : QString(), printed);
        EXPECT_EQ(back.count("Artist"), 0u);
        QFile::remove(path);
    }
    QDir::setCurrent(previous_folder);
    EXPECT_EQ(tw_test::file_contents(decoy), decoy_bytes);
    EXPECT_EQ(files(), QStringList { "decoy.jpg" });
}

// ExifTool's C-string argument form cannot carry "$" or "@", and no form
// carries a NUL: such values are refused, the rest of the map is written.
TEST_F(exiftool_real, values_arrive_byte_for_byte_or_are_refused)
{
    struct case_t {
        char const* value;
        bool written;
    };
    case_t const cases[] = {
        { "  two\nlines \\ \"q\"\tend ", true },
        { "costs $5 @ noon", true },
        { " -Artist=Mallory", true },
        { "x\n-Artist=Mallory", true },
        { "costs\n$5", false },
        { "at\r@", false },
    };
    for (case_t const& c : cases) {
        SCOPED_TRACE(c.value);
        QString const path = copy("orientation_1.jpg", "values.jpg");
        QString const value = QString::fromUtf8(c.value);
        EXPECT_EQ(hv::exiftool::write_tags(path, { { "Comment", value }, { "Copyright", "kept" } }), c.written);
        EXPECT_EQ(tw_test::exiftool_output({ "-b", "-Comment", path }), c.written ? QByteArray(c.value) : QByteArray());
        EXPECT_EQ(tw_test::exiftool_output({ "-b", "-Copyright", path }), "kept");
        EXPECT_EQ(tw_test::exiftool_output({ "-b", "-Artist", path }), "");
        QFile::remove(path);
    }
    QString const path = copy("orientation_1.jpg", "nul.jpg");
    EXPECT_FALSE(hv::exiftool::write_tags(path, { { "Comment", QString::fromUtf8("a\0b", 3) } }));
    EXPECT_EQ(tw_test::exiftool_output({ "-b", "-Comment", path }), "");
}

// The ready marker counts only at the start of a line.
TEST_F(exiftool_real, a_value_holding_the_ready_marker_does_not_end_the_command)
{
    QString const path = copy("orientation_6.jpg", "marker.jpg");
    hv::exiftool_worker_init();
    hv::exif_response* const probe = hv::exiftool::start_task("-ver\n");
    ASSERT_TRUE(probe->await(hv::exiftool::command_timeout()));
    QString const marker = QStringLiteral("{ready%1}").arg(probe->id + 2);

    ASSERT_TRUE(hv::exiftool::write_tags(path, { { "Comment", marker } }));
    hv::exif_tag_map const tags = hv::exiftool::read_tags(path, false, false);
    EXPECT_EQ(tags.at("Comment"), marker);
    EXPECT_EQ(tags.at("YResolution"), "72");
    EXPECT_EQ(
        hv::exiftool::read_specific_tags(path, { "ImageHeight" }), (hv::exif_tag_map { { "ImageHeight", "50" } }));
}

// Tag names read from a file must not make a save move, link, re-own or
// re-read files, nor wipe the metadata.
TEST_F(exiftool_real, crafted_tag_names_do_not_act_on_files)
{
    QString const crafted = copy("orientation_6.jpg", "crafted.jpg");
    QString const other = copy("orientation_1.jpg", "other.jpg");
    EXPECT_TRUE(tw_test::exiftool_write(other, { "-Copyright=from the other file" }));
    QString const xmp = dir.filePath("crafted.xmp");
    {
        QFile out(xmp);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(tw_test::file_contents(TW_TEST_DATA_DIR "/crafted_pseudo_tags.xmp")
                      .replace("LINK_TARGET", dir.path().toUtf8()));
    }
    EXPECT_TRUE(tw_test::exiftool_write(crafted, { "-XMP<=" + xmp }));
    QFile::remove(xmp);

    hv::exif_tag_map const tags = hv::exiftool::read_tags(crafted, false, false);
    ASSERT_EQ(tags.count("SymLink"), 1u);
    ASSERT_EQ(tags.count("All"), 1u);
    hv::exif_tag_map const writable = hv::exiftool::remove_nonwriteable_tags(tags, false);
    for (char const* name :
        { "SymLink", "HardLink", "TestName", "FilePermissions", "TagsFromFile", "All", "FileName", "Directory" })
        EXPECT_EQ(writable.count(name), 0u) << name;

    QString const saved = copy("orientation_1.jpg", "saved.jpg");
    QFile::Permissions const permissions = QFile::permissions(saved);
    EXPECT_TRUE(hv::exiftool::write_tags(saved, writable));
    EXPECT_EQ(files(), QStringList({ "crafted.jpg", "other.jpg", "saved.jpg" }));
    EXPECT_EQ(QFile::permissions(saved), permissions);
    hv::exif_tag_map const back = hv::exiftool::read_tags(saved, false, false);
    EXPECT_EQ(back.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(back.count("Copyright"), 0u);

    // Written directly, the names ExifTool would not take as one tag are
    // refused and the rest is still written.
    QString const direct = copy("orientation_6.jpg", "direct.jpg");
    EXPECT_FALSE(hv::exiftool::write_tags(direct,
        { { "All", "" }, { "TagsFromFile", other }, { "XMP-ev:all", "" }, { "Comment<", other },
            { "Artist", "Ann" } }));
    hv::exif_tag_map const direct_back = hv::exiftool::read_tags(direct, false, false);
    EXPECT_EQ(direct_back.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(direct_back.at("Artist"), "Ann");
    EXPECT_EQ(direct_back.count("Copyright"), 0u);
    EXPECT_EQ(direct_back.count("Comment"), 0u);
}

TEST_F(exiftool_real, binary_placeholders_do_not_reach_the_saved_file)
{
    QString const source = copy("orientation_1.jpg", "thumb.jpg");
    EXPECT_TRUE(tw_test::exiftool_write(source, { "-ThumbnailImage<=" + testdata + "orientation_2.jpg" }));
    hv::exif_tag_map const tags = hv::exiftool::read_tags(source, false, false);
    ASSERT_TRUE(tags.at("ThumbnailImage").startsWith("(Binary data "));

    QString const saved = copy("orientation_6.jpg", "saved.jpg");
    EXPECT_TRUE(hv::exiftool::write_tags(saved, hv::exiftool::remove_nonwriteable_tags(tags, false)));
    EXPECT_EQ(tw_test::exiftool_output({ "-b", "-ThumbnailImage", saved }), "");
    EXPECT_EQ(hv::exiftool::read_tags(saved, false, false).at("Orientation"), "Horizontal (normal)");
}

TEST_F(exiftool_real, shutdown_stops_the_worker_and_a_later_command_starts_it_again)
{
    hv::exiftool::shutdown();
    EXPECT_TRUE(thread_gone("Exiftol IO Worker"));
    QString const path = copy("orientation_3.jpg", "three.jpg");
    EXPECT_EQ(hv::exiftool::read_tags(path, false, false).at("Orientation"), "Rotate 180");
    EXPECT_TRUE(has_thread_named("Exiftol IO Worker"));
    hv::exiftool::shutdown();
    EXPECT_TRUE(thread_gone("Exiftol IO Worker"));
    EXPECT_EQ(hv::exiftool::read_tags(path, false, false).at("Orientation"), "Rotate 180");
}

// The names that act on the file itself are refused by write_tags itself,
// in any case and with any group in front; the other tags are still written.
TEST_F(exiftool_real, write_tags_refuses_the_names_that_act_on_the_file)
{
    QString const file = copy("orientation_1.jpg", "keep.jpg");
    QTemporaryDir elsewhere;
    QFile::Permissions const permissions = QFile::permissions(file);
    EXPECT_FALSE(hv::exiftool::write_tags(file,
        { { "FileName", "renamed.jpg" }, { "System:Directory", elsewhere.path() },
            { "symlink", elsewhere.filePath("link.jpg") }, { "File:HARDLINK", elsewhere.filePath("hard.jpg") },
            { "TestName#", elsewhere.filePath("test.jpg") }, { "FilePermissions", "0777" },
            { "Artist", "Ann" } }));
    EXPECT_EQ(files(), QStringList { "keep.jpg" });
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QFile::permissions(file), permissions);
    EXPECT_EQ(hv::exiftool::read_tags(file, false, false).at("Artist"), "Ann");
}

// A command's output is handed to its caller and kept nowhere else: reading
// a file with a large tag again and again leaves no responses behind.
TEST_F(exiftool_real, a_response_is_released_once_its_caller_has_it)
{
    QString const file = copy("orientation_1.jpg", "large.jpg");
    QString const comment = dir.filePath("comment.txt");
    tw_test::write_text(comment, QByteArray(65000, 'c'));
    ASSERT_TRUE(tw_test::exiftool_write(file, { "-Comment<=" + comment }));

    hv::exiftool_worker_init();
    hv::exif_response* const probe = hv::exiftool::start_task(dir.filePath("probe.jpg").toUtf8() + "\n");
    ASSERT_TRUE(probe->await(60000));
    QObject* const holder = probe->parent();
    ASSERT_NE(holder, nullptr);

    for (int i = 0; i < 20; ++i) {
        bool answered = false;
        ASSERT_GT(hv::exiftool::read_tags(file, false, false, &answered).at("Comment").size(), 60000);
        EXPECT_TRUE(answered);
    }
    EXPECT_FALSE(hv::exiftool::read_specific_tags(file, { "Comment" }).empty());
    EXPECT_TRUE(hv::exiftool::write_tags(file, { { "Artist", "Ann" } }));
    EXPECT_EQ(settled_responses(holder, 1), QList<hv::exif_response*> { probe });
    probe->release();
    EXPECT_TRUE(settled_responses(holder, 0).isEmpty());
}

// However much ExifTool prints for a file, its answer is kept within
// bounds: a value over 64 kB is left out and the other tags kept; of very many
// tags those past the answer's 4 MB are left out.
TEST_F(exiftool_real, an_answer_is_kept_within_its_bounds)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QString const long_value = dir.filePath("long-value.png");
    tw_test::write_text(long_value,
        tw_test::png_with_chunks(png,
            tw_test::png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(100000, 'c'))
                + tw_test::png_chunk("tEXt", "Title" + QByteArray(1, '\0') + "short")));
    bool answered = false;
    hv::exif_tag_map tags = hv::exiftool::read_tags(long_value, false, false, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(tags.count("Comment"), 0u);
    EXPECT_EQ(tags["Title"], "short");
    EXPECT_EQ(tags["ImageWidth"], "16");
    EXPECT_EQ(tags["FileType"], "PNG");

    QByteArray many;
    for (int i = 0; i < 100; ++i)
        many += tw_test::png_chunk(
            "tEXt", "Key" + QByteArray::number(100 + i) + QByteArray(1, '\0') + QByteArray(50000, 'v'));
    QString const many_tags = dir.filePath("many-tags.png");
    tw_test::write_text(many_tags, tw_test::png_with_chunks(png, many));
    tags = hv::exiftool::read_tags(many_tags, false, false, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(tags["ImageWidth"], "16");
    int keys = 0;
    std::size_t bytes = 0;
    for (auto const& [key, value] : tags) {
        keys += key.startsWith("Key");
        bytes += std::size_t(key.size() + value.size()) + 3;
    }
    EXPECT_LE(bytes, std::size_t(4) << 20);
    EXPECT_GT(keys, 50);
    EXPECT_LT(keys, 100);
    // The keys kept are the first ones.
    for (int i = 0; i < keys; ++i)
        EXPECT_EQ(tags.count("Key" + QString::number(100 + i)), 1u) << i;
}

namespace {

// A JPEG of FreeImage's with that many comment segments after its start
// marker: ExifTool keeps each as a tag, for seconds.
QByteArray comment_flood(int segments)
{
    QByteArray const plain = tw_test::flat_picture(16, FIF_JPEG);
    return plain.left(2)
        + QByteArray("\xff\xfe\0\x06"
                     "abcd",
            8)
              .repeated(segments)
        + plain.mid(2);
}

// A PNG whose text chunk inflates to `megabytes` of zeros, compressed as it
// is made so that the text is never held.
QByteArray inflating_png(int megabytes)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    QByteArray const zeros(1 << 20, '\0');
    QByteArray compressed;
    char out[65536];
    for (int block = 0; block < megabytes; ++block) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        int const flush = block + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, int(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return tw_test::png_with_chunks(
        tw_test::flat_picture(16, FIF_PNG), tw_test::png_chunk("zTXt", "Comment" + QByteArray(2, '\0') + compressed));
}

// What the call printed on the console.
template <typename command> std::string console_of(command const& run)
{
    tw_test::stream_capture console(std::cout);
    run();
    return console.text.str();
}

} // namespace

// A file on which ExifTool overruns its processor time or its deadline loads
// without its tags as soon as the bound stops ExifTool, and the console names
// it and the bound. The process ended at its first command: the next file's
// tags are read all the same, by a new ExifTool.
TEST_F(exiftool_real, a_file_that_overruns_a_bound_loads_without_its_tags)
{
    // XMP of many small properties in one text chunk: well within the bound
    // that keeps a PNG from ExifTool, yet ExifTool keeps each as a tag, for
    // seconds.
    QString const flood = dir.filePath("flood.png");
    QByteArray properties;
    for (int i = 0; i < 50000; ++i)
        properties += "<dc:p" + QByteArray::number(i) + ">a</dc:p" + QByteArray::number(i) + ">";
    QByteArray const xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        + properties + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    QByteArray const chunk = tw_test::png_chunk("iTXt", "XML:com.adobe.xmp" + QByteArray(5, '\0') + xmp);
    tw_test::write_text(flood, tw_test::png_with_chunks(tw_test::flat_picture(16, FIF_PNG), chunk));
    QString const next = copy("orientation_6.jpg", "next.jpg");
    struct case_t {
        hv::exiftool_bounds bounds;
        char const* bound;
    };
    case_t const cases[] = {
        { { uint64_t(1) << 30, 1, 40000 }, "took more than 1 s of processor time" },
        // One second and one for each 8 MB of the file.
        { { uint64_t(1) << 30, 60, 1000 }, "took longer than 2 s" },
    };
    for (case_t const& c : cases) {
        SCOPED_TRACE(c.bound);
        hv::exiftool::shutdown();
        hv::exiftool::set_bounds(c.bounds);
        hv::image_unified<hv::image_freeimage> image;
        std::string const console = console_of([&] { EXPECT_TRUE(image.load(flood, false, false, true)); });
        EXPECT_TRUE(image.tags_unread);
        EXPECT_EQ(image.width(), 16);
        std::string const line = (flood + ": ExifTool " + c.bound + " on it; its tags are not read.\n").toStdString();
        EXPECT_NE(console.find(line), std::string::npos) << console;
        EXPECT_EQ(console.find("ExifTool"), console.rfind("ExifTool")) << console;

        // Within the bounds of the other tests, which a new ExifTool on a
        // loaded machine takes no risk of overrunning.
        tw_test::let_exiftool_take_its_time();
        bool answered = false;
        hv::exif_tag_map tags = hv::exiftool::read_tags(next, false, false, &answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(tags["Orientation"], "Rotate 90 CW");
    }
}

// ExifTool inflates a PNG's text whole: past the address space it is given,
// the read fails and the next one gets a new ExifTool.
TEST_F(exiftool_real, a_file_that_takes_too_much_memory_is_not_read)
{
    QString const inflating = dir.filePath("inflating.png");
    tw_test::write_text(inflating, inflating_png(512));
    hv::exiftool::shutdown();
    hv::exiftool::set_bounds({ uint64_t(256) << 20, 60, 40000 });
    bool answered = true;
    std::string const console
        = console_of([&] { EXPECT_TRUE(hv::exiftool::read_tags(inflating, false, false, &answered).empty()); });
    EXPECT_FALSE(answered);
    EXPECT_EQ(console,
        (inflating + ": ExifTool took more than 256 MB of memory on it; its tags are not read.\n").toStdString());
    tw_test::let_exiftool_take_its_time();
    QString const next = copy("orientation_6.jpg", "next.jpg");
    EXPECT_EQ(hv::exiftool::read_tags(next, false, false, &answered)["Orientation"], "Rotate 90 CW");
    EXPECT_TRUE(answered);
}

// A write that overruns its bound leaves the file as it was and nothing of
// ExifTool's beside it, and says so.
TEST_F(exiftool_real, a_write_that_overruns_a_bound_leaves_the_file_as_it_was)
{
    QString const flood = dir.filePath("flood.jpg");
    QByteArray const bytes = comment_flood(400000);
    tw_test::write_text(flood, bytes);
    hv::exiftool::set_bounds({ uint64_t(1) << 30, 1, 40000 });
    for (bool const in_place : { false, true }) {
        SCOPED_TRACE(in_place);
        std::string const console = console_of([&] {
            EXPECT_FALSE(hv::exiftool::write_tags(flood, { { "Artist", "Ann" } }, in_place));
        });
        EXPECT_EQ(console,
            (flood + ": ExifTool took more than 1 s of processor time on it; its tags are not written.\n")
                .toStdString());
        EXPECT_EQ(files(), QStringList { "flood.jpg" });
        EXPECT_TRUE(tw_test::file_contents(flood) == bytes);
    }
}

// A large file is read and written within the bounds, which grow with it:
// ExifTool's write copies it whole.
TEST_F(exiftool_real, the_bounds_grow_with_the_file)
{
    QString const large = dir.filePath("large.tif");
    QFile tiff(large);
    ASSERT_TRUE(tiff.open(QIODevice::WriteOnly));
    // A 7100 x 7100 RGB TIFF of one strip, 150 MB.
    uint32_t const side = 7100;
    uint32_t const data_bytes = side * side * 3;
    auto const entry = [](uint16_t tag, uint16_t type, uint32_t value) {
        QByteArray bytes(12, '\0');
        qToLittleEndian(tag, bytes.data());
        qToLittleEndian(type, bytes.data() + 2);
        qToLittleEndian(uint32_t(1), bytes.data() + 4);
        if (type == 3)
            qToLittleEndian(uint16_t(value), bytes.data() + 8);
        else
            qToLittleEndian(value, bytes.data() + 8);
        return bytes;
    };
    QByteArray header("II*\0\x08\0\0\0\x09\0", 10);
    uint32_t const data_at = 10 + 9 * 12 + 4;
    header += entry(256, 4, side) + entry(257, 4, side) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 2)
        + entry(273, 4, data_at) + entry(277, 3, 3) + entry(278, 4, side) + entry(279, 4, data_bytes);
    header += QByteArray(4, '\0');
    tiff.write(header);
    QByteArray const rows(side * 3 * 100, '\x40');
    for (uint32_t row = 0; row < side; row += 100)
        ASSERT_EQ(tiff.write(rows.constData(), qint64(std::min<uint32_t>(100, side - row)) * side * 3),
            qint64(std::min<uint32_t>(100, side - row)) * side * 3);
    tiff.close();

    hv::exiftool::set_bounds({ uint64_t(1) << 30, 1, 1000 });
    EXPECT_TRUE(hv::exiftool::write_tags(large, { { "Artist", "Ann" } }, false));
    EXPECT_TRUE(hv::exiftool::write_tags(large, { { "Copyright", "Ann" } }, true));
    hv::exif_tag_map tags = hv::exiftool::read_tags(large, false, false);
    EXPECT_EQ(tags["Artist"], "Ann");
    EXPECT_EQ(tags["Copyright"], "Ann");
    EXPECT_EQ(tags["ImageWidth"], "7100");
    QFile::remove(large);
}

namespace {

// The ExifTool started by this process: its child that runs the exiftool
// script; 0 when there is none.
pid_t exiftool_child()
{
    for (QString const& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (QByteArray const& pid :
            tw_test::file_contents("/proc/self/task/" + task + "/children").split(' '))
            if (!pid.trimmed().isEmpty() && tw_test::file_contents("/proc/" + pid.trimmed() + "/cmdline").contains("exiftool"))
                return pid_t(pid.trimmed().toInt());
    return 0;
}

// Whether the process has ended: gone, or a zombie that nobody reaped yet.
bool ended(pid_t pid)
{
    QByteArray const stat = tw_test::file_contents(QString("/proc/%1/stat").arg(pid));
    int const state = stat.lastIndexOf(')') + 2;
    return stat.isEmpty() || (state > 1 && state < stat.size() && stat.at(state) == 'Z');
}

} // namespace

// A program that ends without shutting the bridge down. It runs only as the
// child of the test below, which names how it ends in TW_END_WITH.
TEST(exiftool_lifetime, DISABLED_program_that_ends_abruptly)
{
    hv::exiftool::read_tags(QCoreApplication::applicationFilePath(), false, false);
    std::cout << "exiftool-pid " << exiftool_child() << std::endl;
    if (qgetenv("TW_END_WITH") == "abort")
        std::abort();
    for (;;)
        ::pause();
}

// ExifTool ends with the program, also when the program crashes or is
// killed: nothing is left waiting for commands that will never come.
TEST(exiftool_lifetime, exiftool_ends_with_the_program)
{
    for (char const* end : { "abort", "SIGTERM", "SIGKILL" }) {
        SCOPED_TRACE(end);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TW_END_WITH", end);
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=exiftool_lifetime.DISABLED_program_that_ends_abruptly" });
        pid_t exiftool = 0;
        QByteArray output;
        while (exiftool == 0 && program.waitForReadyRead(60000)) {
            output += program.readAllStandardOutput();
            QRegularExpressionMatch const line = QRegularExpression("exiftool-pid (\\d+)\n").match(output);
            if (line.hasMatch())
                exiftool = pid_t(line.captured(1).toInt());
        }
        ASSERT_GT(exiftool, 0) << output.toStdString();
        if (std::string(end) != "abort")
            ::kill(pid_t(program.processId()), std::string(end) == "SIGTERM" ? SIGTERM : SIGKILL);
        ASSERT_TRUE(program.waitForFinished(60000));
        bool gone = false;
        for (int waited = 0; waited < 2000 && !gone; ++waited) {
            gone = ended(exiftool);
            if (!gone)
                QThread::msleep(10);
        }
        EXPECT_TRUE(gone);
        if (!gone)
            ::kill(exiftool, SIGKILL);
    }
}
