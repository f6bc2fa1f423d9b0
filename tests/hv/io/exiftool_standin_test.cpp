// The ExifTool bridge against a Perl stand-in that the build places where the
// bridge looks first (beside this test program): the stand-in dies, splits
// its ready marker or answers slowly when the file name of a command asks.
#include "hv/core/qstring_stream.h"
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "support/address_space.h"
#include "support/exiftool_files.h"
#include "support/sanitizer.h"
#include "support/stream_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Collects the warnings printed while it exists.
class warning_counter {
public:
    warning_counter() { previous_ = qInstallMessageHandler(&warning_counter::handle); }
    ~warning_counter() { qInstallMessageHandler(previous_); }
    static int count;

private:
    static void handle(QtMsgType type, QMessageLogContext const&, QString const& text)
    {
        if (type == QtWarningMsg)
            ++count;
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    }
    QtMessageHandler previous_;
};
int warning_counter::count = 0;

class exiftool_standin : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + "/../Resources/exiftool/exiftool").isFile());
        hv::exiftool::shutdown();
    }
    void TearDown() override
    {
        tw_test::let_exiftool_take_its_time();
        hv::exiftool::shutdown();
    }
    QString file(QString const& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(exiftool_standin, a_marker_split_across_reads_completes_the_command)
{
    EXPECT_EQ(hv::exiftool::read_tags(file("split.jpg"), false, false), (hv::exif_tag_map { { "Comment", "a=b" } }));
    hv::exif_tag_map const next = hv::exiftool::read_tags(file("next.jpg"), false, false);
    EXPECT_EQ(next.at("Arg"), file("next.jpg"));
}

TEST_F(exiftool_standin, a_marker_inside_a_value_does_not_end_the_command)
{
    hv::exif_tag_map const tags = hv::exiftool::read_tags(file("marker-in-value.jpg"), false, false);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_TRUE(tags.at("Comment").startsWith("x{ready"));
    EXPECT_EQ(tags.at("After"), "1");
}

TEST_F(exiftool_standin, tag_lines)
{
    hv::exif_tag_map const expected { { "Comment", "a=b" }, { "Empty", "" }, { "Spaced", "v" } };
    EXPECT_EQ(hv::exiftool::read_tags(file("lines.jpg"), false, false), expected);
}

// However much ExifTool prints, the answer is read and kept within its
// bounds: the value of 300 MB is left out as it comes, and of the tags after
// it those past the answer's 4 MB; nothing more is held meanwhile.
TEST_F(exiftool_standin, a_flood_of_output_is_left_out_as_it_comes)
{
    hv::exiftool_worker_init();
    // The flood passes within the bounds of time, which the sanitizers'
    // copying of every byte could otherwise overrun on a busy machine: what
    // is held is measured here.
    hv::exiftool::set_bounds({ uint64_t(1) << 30, 60, 45000 });
    tw_test::memory_peak peak;
    ASSERT_TRUE(peak.restart());
    bool answered = false;
    hv::exif_tag_map const tags = hv::exiftool::read_tags(file("flood.jpg"), false, false, &answered);
#if defined(TW_ADDRESS_SANITIZER)
    // The sanitizer sets freed blocks aside (256 MB of them) before it uses
    // them again, and every byte of the flood passes through QProcess's
    // buffer blocks on its way.
    long const set_aside_kb = 512 * 1024;
#else
    long const set_aside_kb = 0;
#endif
    EXPECT_LT(peak.growth_kb(), 64 * 1024 + set_aside_kb);
    EXPECT_TRUE(answered);
    EXPECT_EQ(tags.at("Before"), "1");
    EXPECT_EQ(tags.count("Comment"), 0u);
    EXPECT_EQ(tags.count("Tag000001"), 1u);
    EXPECT_EQ(tags.count("Tag200000"), 0u);
    std::size_t lines = 0;
    for (auto const& [key, value] : tags)
        lines += std::size_t(key.size() + value.size()) + 3;
    EXPECT_LE(lines, std::size_t(4) << 20);
    EXPECT_GT(lines, std::size_t(4) << 19);
    // The next command is answered as ever.
    EXPECT_EQ(hv::exiftool::read_tags(file("next.jpg"), false, false).at("Arg"), file("next.jpg"));
}

TEST_F(exiftool_standin, commands_run_one_at_a_time_and_keep_their_own_output)
{
    hv::exiftool_worker_init();
    hv::exif_response* const slow = hv::exiftool::start_task(file("slow-200.jpg").toUtf8() + "\n");
    hv::exif_response* const quick = hv::exiftool::start_task(file("quick.jpg").toUtf8() + "\n");
    hv::exif_response* const given_up = hv::exiftool::start_task(file("slow-50.jpg").toUtf8() + "\n");
    given_up->abort();
    EXPECT_FALSE(given_up->await(5000));

    ASSERT_TRUE(quick->await(5000));
    EXPECT_TRUE(slow->is_ready());
    EXPECT_EQ(
        slow->get_data(), "-Arg=" + file("slow-200.jpg").toUtf8() + "\n-Id=" + QByteArray::number(slow->id) + "\n");
    EXPECT_EQ(
        quick->get_data(), "-Arg=" + file("quick.jpg").toUtf8() + "\n-Id=" + QByteArray::number(quick->id) + "\n");
    EXPECT_EQ(quick->id, slow->id + 1);
    EXPECT_FALSE(given_up->is_ready());
}

TEST_F(exiftool_standin, a_slow_answer_times_out_and_completes_later)
{
    hv::exiftool::set_command_timeout(100);
    QElapsedTimer clock;
    clock.start();
    // The answer comes after 3 s; the caller must have given up long before,
    // with room for a heavily loaded machine.
    EXPECT_TRUE(hv::exiftool::read_tags(file("slow-3000.jpg"), false, false).empty());
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(hv::exiftool::write_tags(file("slow-400.jpg"), { { "Artist", "Ann" } }));

    hv::exif_response* const late = hv::exiftool::start_task(file("slow-300.jpg").toUtf8() + "\n");
    QSignalSpy errors(late, &hv::exif_response::error);
    QSignalSpy finished(late, &hv::exif_response::finished);
    EXPECT_FALSE(late->await(50));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    hv::exiftool::set_command_timeout(20000);
    hv::exif_tag_map const after = hv::exiftool::read_tags(file("after.jpg"), false, false);
    EXPECT_EQ(after.at("Arg"), file("after.jpg"));
    EXPECT_TRUE(late->is_ready());
    EXPECT_TRUE(late->get_data().startsWith("-Arg=" + file("slow-300.jpg").toUtf8()));
}

// A process that ends fails what it had at once, not after the full
// time-out, and the next command starts a new one, with one line each time.
// A replacement that ends before it answered anything is not replaced again:
// then every command fails at once. The time-out stays 60 s here.
TEST_F(exiftool_standin, a_process_that_ends_is_replaced_on_the_next_command)
{
    warning_counter warnings;
    warning_counter::count = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(hv::exiftool::read_tags(file("die.jpg"), false, false).empty());
    bool answered = false;
    EXPECT_EQ(hv::exiftool::read_tags(file("later.jpg"), false, false, &answered).at("Arg"), file("later.jpg"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(warning_counter::count, 2);

    EXPECT_TRUE(hv::exiftool::read_tags(file("die-again.jpg"), false, false).empty());
    EXPECT_TRUE(hv::exiftool::write_tags(file("again.jpg"), { { "Artist", "Ann" } }));
    EXPECT_EQ(warning_counter::count, 4);

    EXPECT_TRUE(hv::exiftool::read_tags(file("die.jpg"), false, false).empty());
    EXPECT_TRUE(hv::exiftool::read_tags(file("die-at-once.jpg"), false, false, &answered).empty());
    EXPECT_FALSE(answered);
    EXPECT_TRUE(hv::exiftool::read_tags(file("later.jpg"), false, false, &answered).empty());
    EXPECT_FALSE(answered);
    EXPECT_FALSE(hv::exiftool::write_tags(file("later.jpg"), { { "Artist", "Ann" } }));
    EXPECT_LT(clock.elapsed(), 20000);
}

// A command that overruns a bound fails soon, once its process has ended,
// and the console names the file and the bound. A process that ended so is
// always replaced, also a replacement that had completed no command: twice in
// a row, and the next command still gets a new one.
TEST_F(exiftool_standin, a_command_that_overruns_a_bound_ends_its_process)
{
    uint64_t const gb = uint64_t(1) << 30;
    struct case_t {
        char const* name;
        hv::exiftool_bounds bounds;
        char const* bound;
        // Deaf to ExifTool's stop signal, it is killed after the grace
        // period; by itself it would end a minute later with the same words.
        bool killed = false;
    };
    case_t const cases[] = {
        { "spin.jpg", { gb, 1, 40000 }, "took more than 1 s of processor time" },
        { "hog.jpg", { uint64_t(256) << 20, 60, 40000 }, "took more than 256 MB of memory" },
        { "slow-50000.jpg", { gb, 60, 1000 }, "took longer than 1 s" },
        { "deaf.jpg", { gb, 60, 1000 }, "took longer than 1 s", true },
    };
    for (case_t const& c : cases) {
        SCOPED_TRACE(c.name);
        hv::exiftool::shutdown();
        hv::exiftool::set_bounds(c.bounds);
        QString const path = file(c.name);
        bool answered = true;
        for (int time = 0; time < 2; ++time) {
            QElapsedTimer clock;
            clock.start();
            std::string console;
            {
                tw_test::stream_capture capture(std::cout);
                EXPECT_TRUE(hv::exiftool::read_tags(path, false, false, &answered).empty());
                console = capture.text.str();
            }
            EXPECT_FALSE(answered);
            // The deadline and the grace period are the bridge's own clock,
            // which a busy machine does not stretch: 4 s, against the minute
            // without the kill. The processor time and the memory that the
            // other bounds count come as slowly as a busy machine gives them.
            if (c.killed) {
                EXPECT_LT(clock.elapsed(), 30000);
            }
            EXPECT_EQ(console, (path + ": ExifTool " + c.bound + " on it; its tags are not read.\n").toStdString());
        }
        // Within the bounds of the other tests, which a new process on a
        // loaded machine takes no risk of overrunning.
        tw_test::let_exiftool_take_its_time();
        hv::exif_tag_map next = hv::exiftool::read_tags(file("next.jpg"), false, false, &answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(next["Arg"], file("next.jpg"));
    }
}

TEST_F(exiftool_standin, a_process_that_ends_at_once_fails_every_command_at_once)
{
    setenv("TW_STANDIN_EXIT_AT_START", "1", 1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(hv::exiftool::read_tags(file("first.jpg"), false, false).empty());
    EXPECT_TRUE(hv::exiftool::read_specific_tags(file("second.jpg"), { "Orientation" }).empty());
    EXPECT_LT(clock.elapsed(), 10000);
    unsetenv("TW_STANDIN_EXIT_AT_START");
}

// A process that ignores the close command and the termination signals is
// killed: the shutdown takes about five seconds of fixed waits, not forever.
// The bounds leave room for a loaded machine, where the stand-in may start
// late and the waits overrun.
TEST_F(exiftool_standin, shutdown_stops_a_hanging_process_within_its_bounds)
{
    hv::exiftool::set_command_timeout(100);
    QString const hang = file("hang.jpg");
    EXPECT_TRUE(hv::exiftool::read_tags(hang, false, false).empty());
    QFile pid_file(hang + ".pid");
    for (int attempt = 0; attempt < 3000 && !pid_file.exists(); ++attempt)
        QThread::msleep(10);
    ASSERT_TRUE(pid_file.open(QIODevice::ReadOnly));
    pid_t const pid = pid_file.readAll().toInt();
    ASSERT_GT(pid, 0);

    QElapsedTimer clock;
    clock.start();
    hv::exiftool::shutdown();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// When ExifTool fails, a load says that the tags could not be read and a
// save that they could not be written; the pixels come and go all the same.
TEST_F(exiftool_standin, loads_and_saves_tell_when_the_tags_did_not_make_it)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(picture.save(file("die.png")));
    ASSERT_TRUE(picture.save(file("fine.png")));

    hv::image_unified<hv::image_freeimage> image;
    EXPECT_TRUE(image.load(file("die.png"), false, false, true));
    EXPECT_TRUE(image.tags_unread);
    EXPECT_TRUE(image.load(file("fine.png"), false, false, true));
    EXPECT_FALSE(image.tags_unread);

    hv::save_result written;
    EXPECT_TRUE(image.save(file("saved.png"), "", -1, hv::save_libraries::freeimage, true, true, false, &written));
    EXPECT_TRUE(written.metadata_written);
    // The stand-in ends on the last argument of the write, the tag last in
    // key order.
    image.exif_tags["XPComment"] = "die";
    EXPECT_TRUE(image.save(file("die-saved.png"), "", -1, hv::save_libraries::freeimage, true, true, false, &written));
    EXPECT_FALSE(written.metadata_written);
    EXPECT_EQ(QImage(file("die-saved.png")).pixel(3, 2), qRgb(10, 200, 30));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList { "die-saved.png", "die.png", "fine.png", "saved.png" }));
}
