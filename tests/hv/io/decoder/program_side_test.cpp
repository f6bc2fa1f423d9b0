// The image decoder process behind the loader: the decoder is found where
// the build put it; a session that crashes, spins, floods or is killed in
// the middle of a load refuses that file as damaged while the program lives
// on and the next file loads; the pixels arrive in memory the program lent,
// without a copy; and what the decoder writes reaches the program's console.
#include "hv/core/large_blocks.h"
#include "hv/image/image_unified.h"
#include "hv/io/decoder/program_side.h"
#include "hv/io/image_decode.h"
#include "support/address_space.h"
#include "support/jpeg_segments.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"

#include <FreeImage.h>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace decoder = hv::decoder;
using freeimage = hv::image_unified<hv::image_freeimage>;

namespace {

QString const hostile = TW_TEST_DATA_DIR "/fuzz/image_memory/";

// The processes whose parent is this one.
std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> found;
    for (QString const& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        pid_t const pid = entry.toInt(&number);
        if (!number)
            continue;
        std::ifstream stat(("/proc/" + entry + "/stat").toStdString());
        std::string line;
        std::getline(stat, line);
        std::size_t const after_name = line.rfind(')');
        if (after_name == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + after_name + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
            found.push_back(pid);
    }
    return found;
}

// Kills the first session process that appears, with the signal.
class session_killer {
public:
    explicit session_killer(int signal, bool the_server = false)
        : worker([this, signal, the_server] {
            while (!done) {
                pid_t const server = decoder::server_process();
                std::vector<pid_t> const sessions = server > 0 ? children_of(server) : std::vector<pid_t>();
                if (!sessions.empty()) {
                    kill(the_server ? server : sessions.front(), signal);
                    killed = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~session_killer()
    {
        done = true;
        worker.join();
    }
    std::atomic<bool> killed { false };

private:
    std::atomic<bool> done { false };
    std::thread worker;
};

class decoder_process : public testing::Test {
protected:
    QString path(QString const& name) const { return dir.filePath(name); }

    // A picture whose decode takes long enough to be interrupted: a
    // textured 16-bit PNG, which FreeImage's reader inflates on one thread.
    QString slow_picture()
    {
        QString const file = path("slow.png");
        if (!QFileInfo::exists(file))
            tw_test::write_text(file,
                tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGB16, 2400, 2400), FIF_PNG, PNG_Z_BEST_SPEED));
        return file;
    }

    QString small_picture()
    {
        QString const file = path("small.png");
        if (!QFileInfo::exists(file))
            tw_test::write_text(
                file, tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGBA16, 37, 23), FIF_PNG, 0));
        return file;
    }

    QTemporaryDir dir;
};

// What a session makes of bytes the checks would refuse.
hv::decoded_image decoded_past_the_checks(QByteArray const& bytes, int stated_width = 1, int stated_height = 1)
{
    decoder::session s;
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.constData());
    std::optional<decoder::identified_bytes> const found = s.identify(data, std::size_t(bytes.size()));
    EXPECT_TRUE(found);
    if (!found)
        return {};
    return s.decode(found->format, uint64_t(stated_width), uint64_t(stated_height), 24, 0);
}

} // namespace

TEST(decoder_path, beside_the_program_then_the_build_then_the_named_path)
{
    QTemporaryDir dir;
    QString const program = dir.filePath("program");
    QString const build = dir.filePath("build");
    QString const named = dir.filePath("named");
    for (QString const& folder : { program, build, named })
        ASSERT_TRUE(QDir().mkpath(folder));
    auto const runnable = [](QString const& file) {
        tw_test::write_text(file, "#!/bin/sh\n");
        chmod(file.toUtf8().constData(), 0755);
        return file.toStdString();
    };
    std::string const beside = runnable(program + "/hv_decoder");
    std::string const built = runnable(build + "/hv_decoder");
    std::string const chosen = runnable(named + "/decoder");
    tw_test::write_text(named + "/not_runnable", "#!/bin/sh\n");

    EXPECT_EQ(decoder::find_decoder(program.toStdString(), built, chosen.c_str()), beside);
    EXPECT_EQ(decoder::find_decoder(build.toStdString() + "/none", built, chosen.c_str()), built);
    EXPECT_EQ(decoder::find_decoder({}, {}, chosen.c_str()), chosen);
    EXPECT_EQ(decoder::find_decoder({}, built + ".gone", nullptr), "");
    EXPECT_EQ(decoder::find_decoder({}, {}, (named + "/not_runnable").toUtf8().constData()), "");
    EXPECT_EQ(decoder::find_decoder({}, {}, named.toUtf8().constData()), "");
    // This program finds the one its build made.
    EXPECT_FALSE(decoder::decoder_path().empty());
}

TEST_F(decoder_process, a_decoder_killed_in_the_middle_of_a_load_is_a_refusal_and_the_next_load_works)
{
    QString const slow = slow_picture();
    for (bool the_server : { false, true })
        for (int signal : { SIGKILL, SIGSEGV }) {
            SCOPED_TRACE(
                std::string(the_server ? "the server" : "the session") + " by signal " + std::to_string(signal));
            freeimage interrupted;
            {
                session_killer killer(signal, the_server);
                testing::internal::CaptureStderr();
                interrupted.load(slow, true, false, true);
                std::string const said = testing::internal::GetCapturedStderr();
                ASSERT_TRUE(killer.killed);
                EXPECT_NE(said.find("damaged (the image decoder"), std::string::npos) << said;
            }
            EXPECT_FALSE(interrupted.impl);
            EXPECT_EQ(interrupted.impl.load_refusal(), hv::image_refusal::damaged);

            freeimage next;
            EXPECT_TRUE(next.load(small_picture(), true, false, true));
            EXPECT_EQ(next.width(), 37);
            EXPECT_GT(decoder::server_process(), 0);
        }
    freeimage whole;
    EXPECT_TRUE(whole.load(slow, true, false, true));
    EXPECT_EQ(whole.width(), 2400);
}

// Files whose reader crashes, writes past its bitmap, spins or fills memory,
// handed to a session past the checks that refuse them in the program: each
// costs its session, within the bounds of the picture it states.
TEST_F(decoder_process, a_crash_a_spin_or_a_flood_in_a_session_is_a_refusal)
{
    struct case_ {
        char const* file;
        char const* what;
    };
    for (case_ const& c :
        { case_ { "hostile-psd-segv.psd", "a crash" }, case_ { "hostile-xbm-hang.jpg", "a reader that never returns" },
            case_ { "hostile-psd-absurd-height.psd", "a reader that fills memory" },
            case_ { "hostile-iff-chunk-size-hang.iff", "a reader that allocates for good" },
            case_ { "hostile-dds-uncaught-exception.dds", "an exception that escapes the reader" } }) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.file);
        tw_test::memory_peak peak;
        ASSERT_TRUE(peak.restart());
        QElapsedTimer clock;
        clock.start();
        testing::internal::CaptureStderr();
        hv::decoded_image const result = decoded_past_the_checks(tw_test::file_contents(hostile + c.file), 37, 1);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(result.refusal, hv::image_refusal::none);
        EXPECT_FALSE(result.pixels);
        // Refused within the processor time a small picture is given, and
        // without the program's memory growing.
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_LT(peak.growth_kb(), 16 * 1024);
    }
    freeimage next;
    EXPECT_TRUE(next.load(small_picture(), true, false, true));
}

TEST_F(decoder_process, the_pixels_arrive_in_memory_the_program_lent)
{
    QString const tiff = path("deep.tif");
    tw_test::write_text(
        tiff, tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGB16, 640, 480), FIF_TIFF, TIFF_LZW));
    QString const jpeg = path("photo.jpg");
    FIBITMAP* const wide = FreeImage_ConvertTo24Bits(tw_test::textured_16(FIT_RGB16, 640, 480));
    tw_test::write_text(jpeg, tw_test::saved_and_unloaded(wide, FIF_JPEG, 90));
    for (QString const& file : { tiff, jpeg, small_picture() }) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        ASSERT_TRUE(img.load(file, true, false, true));
        EXPECT_GE(hv::large_blocks::descriptor(img.impl.data_ptr()), 0);
    }
}

TEST_F(decoder_process, what_the_decoder_writes_reaches_the_programs_console)
{
    // FreeImage's reader says why it gives up on a PNG whose image data
    // fails its check sum.
    QByteArray png = tw_test::file_contents(small_picture());
    int const data = png.indexOf("IDAT") + 8;
    png[data] = char(png[data] ^ 0x5A);
    QString const cut = path("damaged.png");
    tw_test::write_text(cut, png);
    freeimage img;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(img.load(cut, true, false, true));
    std::string const said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("FreeImage Error"), std::string::npos) << said;
}
