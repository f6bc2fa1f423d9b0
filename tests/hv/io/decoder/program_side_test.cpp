// The image decoder behind the loader: the decoder is found where the build
// put it; a session that crashes, spins, floods or is killed in the middle of
// a load refuses that file as damaged while the program lives on and the
// next file loads; a server that stalls is replaced, and none outlives the
// program; a missing decoder is named as such; the pixels are read into the
// program's own memory; what the decoder writes reaches the program's console
// through the program's filter of libtiff's noise; and a session taken over
// by a reader's bug (a test decoder that acts as one) can neither signal nor
// bound another process, nor grow or read what is not its file's, nor start
// a thread or advise the system on its memory as decoding does not, nor flood
// the program with tags or pixels.
#include "hv/core/large_blocks.h"
#include "hv/image/image_unified.h"
#include "hv/io/decoder/program_side.h"
#include "hv/io/image_decode.h"
#include "support/address_space.h"
#include "support/jpeg_segments.h"
#include "support/owned_bitmap.h"
#include "support/sanitizer.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"

#include <FreeImage.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace decoder = hv::decoder;
using freeimage = hv::image_unified<hv::image_freeimage>;

namespace {

QString const hostile = TW_TEST_DATA_DIR "/fuzz/image_memory/";

// The state letter of a process ('Z' for one that ended and waits to be
// reaped), and its parent; 0 when there is no such process.
struct process_state {
    char state = 0;
    int parent = 0;
};

process_state state_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t const after_name = line.rfind(')');
    process_state found;
    if (after_name == std::string::npos
        || std::sscanf(line.c_str() + after_name + 1, " %c %d", &found.state, &found.parent) != 2)
        return {};
    return found;
}

bool running(pid_t pid)
{
    char const state = state_of(pid).state;
    return state != 0 && state != 'Z' && state != 'X';
}

// What a descriptor of a process is, as the system names it.
std::string descriptor_target(std::string const& process, int fd)
{
    char target[256] = {};
    ssize_t const n = readlink(("/proc/" + process + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

// How many descriptors this process holds (and a few entries more).
std::size_t open_descriptors()
{
    std::size_t count = 0;
    if (DIR* const listed = opendir("/proc/self/fd")) {
        while (readdir(listed))
            ++count;
        closedir(listed);
    }
    return count;
}

// The bytes of a text that are neither printable ASCII, line feeds nor tabs
// (the sessions that write it write no printable UTF-8 beyond ASCII).
long beyond_printable_ascii(std::string const& text)
{
    return long(std::count_if(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n' && byte != '\t') || byte >= 0x7F;
    }));
}

// The session processes of the server at work on a request (its children
// whose output goes to the pipes of a session, not to this program's own),
// or else those that wait ready for one.
std::vector<pid_t> sessions_of(pid_t server, bool at_work)
{
    std::vector<pid_t> found;
    std::string const own_output = descriptor_target("self", 1);
    for (QString const& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        pid_t const pid = entry.toInt(&number);
        if (number && state_of(pid).parent == server && running(pid)
            && (descriptor_target(entry.toStdString(), 1) != own_output) == at_work)
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> sessions_at_work(pid_t server) { return sessions_of(server, true); }

// Kills the first session that sets to work (or its server then), with the
// signal, as soon as it has its request: the picture takes far longer to
// decode than the killer takes to see it.
class session_killer {
public:
    explicit session_killer(int signal, bool the_server = false)
        : earlier(sessions_now())
        , worker([this, signal, the_server] {
            while (!done) {
                pid_t const server = decoder::program_server().process();
                for (pid_t const session : sessions_now()) {
                    // One of an earlier load may still be on its way out.
                    if (std::find(earlier.begin(), earlier.end(), session) != earlier.end())
                        continue;
                    // Told first: the load may fail and be looked at before
                    // this thread runs again once the signal has landed.
                    killed = true;
                    // Held still, so that it cannot finish before the
                    // signal lands.
                    kill(session, SIGSTOP);
                    kill(the_server ? server : session, signal);
                    kill(session, SIGCONT);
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
    static std::vector<pid_t> sessions_now()
    {
        pid_t const server = decoder::program_server().process();
        return server > 0 ? sessions_at_work(server) : std::vector<pid_t>();
    }

    std::vector<pid_t> const earlier;
    std::atomic<bool> done { false };
    std::thread worker;
};

// Whether the address lies in memory this process maps privately, which no
// other process can map.
bool in_private_mapping(void const* address)
{
    auto const at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, permissions) == 3 && at >= begin && at < end)
            return permissions[3] == 'p';
    }
    return false;
}

// The memory a process holds of its own (the pages it shares with the
// process it was forked from not counted), in bytes.
long long own_memory(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Private_Dirty:", 0) == 0)
            return std::atoll(line.c_str() + std::strlen("Private_Dirty:")) * 1024;
    return 0;
}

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
                tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGB16, 4000, 4000), FIF_PNG, PNG_Z_BEST_SPEED));
        return file;
    }

    // A session that waits ready, and the memory it held of its own.
    struct waiting_session {
        pid_t pid;
        long long own_memory;
    };

    // Loads the slow picture, handing `look` the sessions that wait ready,
    // every millisecond while one is at work. Only what was seen while the
    // sessions at work still ran is handed on: one that waits may start to
    // prepare as soon as they end.
    void load_slow_picture_watching(std::function<void(std::vector<waiting_session> const& waiting)> const& look)
    {
        std::atomic<bool> done { false };
        std::thread watcher([&] {
            while (!done) {
                pid_t const server = decoder::program_server().process();
                std::vector<pid_t> const at_work = server > 0 ? sessions_at_work(server) : std::vector<pid_t>();
                if (!at_work.empty()) {
                    std::vector<waiting_session> waiting;
                    for (pid_t const session : sessions_of(server, false))
                        waiting.push_back({ session, own_memory(session) });
                    if (std::all_of(at_work.begin(), at_work.end(), running))
                        look(waiting);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        freeimage slow;
        EXPECT_TRUE(slow.load(slow_picture(), true, false, true));
        done = true;
        watcher.join();
    }

    // An uncompressed 16-bit TIFF past the size whose bytes the program
    // writes into the session.
    static constexpr int plain_tiff_width = 1301;
    static constexpr int plain_tiff_height = 1201;
    QString plain_tiff()
    {
        QString const file = path("plain.tif");
        if (!QFileInfo::exists(file))
            tw_test::write_text(file,
                tw_test::saved_and_unloaded(
                    tw_test::textured_16(FIT_RGB16, plain_tiff_width, plain_tiff_height), FIF_TIFF, TIFF_NONE));
        EXPECT_GT(QFileInfo(file).size(), qint64(hv::large_blocks::smallest));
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
                ASSERT_TRUE(killer.killed) << said;
                EXPECT_NE(said.find("damaged (the image decoder"), std::string::npos) << said;
            }
            EXPECT_FALSE(interrupted.impl);
            EXPECT_EQ(interrupted.impl.load_refusal(), hv::image_refusal::damaged);

            freeimage next;
            EXPECT_TRUE(next.load(small_picture(), true, false, true));
            EXPECT_EQ(next.width(), 37);
            EXPECT_GT(decoder::program_server().process(), 0);
        }
    freeimage whole;
    EXPECT_TRUE(whole.load(slow, true, false, true));
    EXPECT_EQ(whole.width(), 4000);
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

// No memory of the program is lent to a session: the pixels are read into
// memory of the program's own, which no other process maps.
TEST_F(decoder_process, the_pixels_are_read_into_the_programs_own_memory)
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
        EXPECT_TRUE(in_private_mapping(img.impl.data_ptr()));
    }
    // Word for word the picture FreeImage's reader makes of the file.
    freeimage img;
    ASSERT_TRUE(img.load(small_picture(), true, false, true));
    tw_test::owned_bitmap const read(FreeImage_Load(FIF_PNG, small_picture().toUtf8().constData(), 0));
    ASSERT_TRUE(read.dib);
    FreeImage_FlipVertical(read.dib);
    for (int y = 0; y < 23; ++y)
        ASSERT_EQ(std::memcmp(img.impl.data_row(y), FreeImage_GetScanLine(read.dib, y), 37 * 8), 0) << y;
}

// A file of more than 2 MB is written into memory the session prepared,
// in stretches of 1 MB side by side: an uncompressed TIFF of 9 MB, whose
// every byte past its header is a pixel's, loads word for word as
// FreeImage's reader reads it.
TEST_F(decoder_process, a_big_file_reaches_the_session_whole)
{
    int const w = plain_tiff_width;
    int const h = plain_tiff_height;
    QString const tiff = plain_tiff();
    freeimage img;
    ASSERT_TRUE(img.load(tiff, true, false, true));
    tw_test::owned_bitmap const read(FreeImage_Load(FIF_TIFF, tiff.toUtf8().constData(), 0));
    ASSERT_TRUE(read.dib);
    FreeImage_FlipVertical(read.dib);
    ASSERT_EQ(img.impl.bytes_per_pixel(), 8);
    for (int y = 0; y < h; ++y) {
        auto const* const loaded = reinterpret_cast<uint16_t const*>(img.impl.data_row(y));
        auto const* const expected = reinterpret_cast<FIRGB16 const*>(FreeImage_GetScanLine(read.dib, y));
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(loaded[4 * x] == expected[x].red && loaded[4 * x + 1] == expected[x].green
                && loaded[4 * x + 2] == expected[x].blue)
                << x << ", " << y;
    }
}

// A session handed out before it has warmed up, as on a busy machine, says
// where a big file's bytes go late: the load waits for it.
TEST_F(decoder_process, a_session_slow_to_take_a_big_file_is_waited_for)
{
    QString const tiff = plain_tiff();
    freeimage first;
    ASSERT_TRUE(first.load(small_picture(), true, false, true));
    pid_t const server = decoder::program_server().process();
    std::vector<pid_t> waiting;
    for (int waited = 0; waited < 3000 && waiting.empty(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting = sessions_of(server, false);
    }
    ASSERT_EQ(waiting.size(), 1u);
    for (pid_t const session : waiting)
        kill(session, SIGSTOP);
    std::thread held([&] {
        std::this_thread::sleep_for(decoder::session_start_wait + std::chrono::seconds(1));
        for (pid_t const session : waiting)
            kill(session, SIGCONT);
    });
    freeimage img;
    EXPECT_TRUE(img.load(tiff, true, false, true));
    held.join();
    EXPECT_EQ(img.width(), plain_tiff_width);
}

// After a small picture the next session has no memory to prepare: it is
// forked while the last one decodes, so that the next small picture finds it
// ready.
TEST_F(decoder_process, after_a_small_picture_a_session_waits_ready_while_another_decodes)
{
    freeimage small;
    ASSERT_TRUE(small.load(small_picture(), true, false, true));
    std::atomic<bool> ready_beside_work { false };
    load_slow_picture_watching([&](std::vector<waiting_session> const& waiting) {
        if (!waiting.empty())
            ready_beside_work = true;
    });
    EXPECT_TRUE(ready_beside_work);
}

// After a big picture the next session is forked while the last one decodes
// as well, so that it has started its workers when the next file comes, but
// prepares memory only once the last one has ended (preparing would compete
// with the decode), and no more than a session may hold while it waits: the
// big picture's memory is put in place once such a file is asked for.
TEST_F(decoder_process, after_a_big_picture_a_session_waits_ready_holding_little)
{
    constexpr long long picture_bytes = 4000LL * 4000 * 8;
    constexpr long long held_while_waiting = 32LL << 20;
    freeimage first;
    ASSERT_TRUE(first.load(slow_picture(), true, false, true));
    pid_t const server = decoder::program_server().process();
    ASSERT_GT(server, 0);
    std::vector<pid_t> const earlier = sessions_of(server, false);
    std::atomic<bool> ready_beside_work { false };
    std::atomic<long long> most_held_beside_work { 0 };
    load_slow_picture_watching([&](std::vector<waiting_session> const& waiting) {
        for (waiting_session const& session : waiting)
            if (std::find(earlier.begin(), earlier.end(), session.pid) == earlier.end()) {
                ready_beside_work = true;
                most_held_beside_work = std::max(most_held_beside_work.load(), session.own_memory);
            }
    });
    EXPECT_TRUE(ready_beside_work);
    EXPECT_LT(most_held_beside_work, held_while_waiting / 2);
    // Prepared once the last has ended, to the bound and no further.
    long long most_held = 0;
    for (int waited = 0; waited < 300 && most_held < held_while_waiting; ++waited) {
        for (pid_t const waiting : sessions_of(server, false))
            most_held = std::max(most_held, own_memory(waiting));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (pid_t const waiting : sessions_of(server, false))
        most_held = std::max(most_held, own_memory(waiting));
    EXPECT_GE(most_held, held_while_waiting);
    EXPECT_LT(most_held, held_while_waiting + picture_bytes / 8);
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

TEST_F(decoder_process, a_server_that_stalls_is_replaced)
{
    freeimage first;
    ASSERT_TRUE(first.load(small_picture(), true, false, true));
    pid_t const stalled = decoder::program_server().process();
    ASSERT_GT(stalled, 0);
    kill(stalled, SIGSTOP);
    freeimage next;
    EXPECT_TRUE(next.load(small_picture(), true, false, true));
    EXPECT_NE(decoder::program_server().process(), stalled);
    EXPECT_FALSE(running(stalled));
}

TEST(decoder_server, ends_with_the_program_that_started_it_stopped_or_not)
{
    for (bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        QProcess client;
        client.start(TW_DECODER_CLIENT, QStringList());
        ASSERT_TRUE(client.waitForReadyRead(30000));
        pid_t const server = pid_t(client.readLine().trimmed().toInt());
        ASSERT_GT(server, 0);
        ASSERT_TRUE(running(server));
        if (stopped)
            kill(server, SIGSTOP);
        kill(pid_t(client.processId()), SIGKILL);
        ASSERT_TRUE(client.waitForFinished(30000));
        QElapsedTimer clock;
        clock.start();
        while (running(server) && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(running(server));
    }
}

TEST(decoder_server, a_decoder_missing_or_broken_is_named_as_such)
{
    QTemporaryDir dir;
    QString const ends_at_once = dir.filePath("ends_at_once");
    tw_test::write_text(ends_at_once, "#!/bin/sh\nexit 3\n");
    chmod(ends_at_once.toUtf8().constData(), 0755);
    QString const talks_nonsense = dir.filePath("talks_nonsense");
    tw_test::write_text(talks_nonsense, "#!/bin/sh\necho nonsense >&3\nexec sleep 60\n");
    chmod(talks_nonsense.toUtf8().constData(), 0755);
    // A PNG, which the program identifies by its signature, and a TIFF,
    // which a session identifies.
    for (int format : { FIF_PNG, FIF_TIFF }) {
        QByteArray const bytes = tw_test::saved_and_unloaded(tw_test::textured_16(FIT_RGBA16, 37, 23), format, 0);
        auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
        for (QString const& program : { QString(), dir.filePath("none"), ends_at_once, talks_nonsense }) {
            SCOPED_TRACE(program.toStdString() + " " + std::to_string(format));
            decoder::server broken(program.toStdString());
            decoder::session s(broken);
            if (s.identify(data, std::size_t(bytes.size())))
                EXPECT_EQ(s.decode(format, 37, 23, 64, 0).refusal, hv::image_refusal::damaged);
            EXPECT_TRUE(s.decoder_missing());
            EXPECT_FALSE(s.failure().empty());
        }
        // A session that dies is the file's, not the decoder's.
        decoder::session own;
        ASSERT_TRUE(own.identify(data, std::size_t(bytes.size())));
        EXPECT_EQ(own.decode(format, 37, 23, 64, 0).refusal, hv::image_refusal::none);
        EXPECT_FALSE(own.decoder_missing());
    }
}

// Where the system forbids the program to read another process's memory (a
// client that forbids it itself here), no picture can cross: every file is
// refused for that cause, named as such, not as a missing decoder.
TEST_F(decoder_process, a_system_that_forbids_reading_the_decoders_memory_is_named_as_such)
{
    QProcess client;
    client.start(TW_MEMORY_FORBIDDEN_CLIENT, { small_picture() });
    ASSERT_TRUE(client.waitForFinished(60000));
    std::string const out = client.readAllStandardOutput().toStdString();
    std::string const err = client.readAllStandardError().toStdString();
    EXPECT_EQ(client.exitCode(), 0) << err;
    EXPECT_EQ(out,
        "refusal " + std::to_string(int(hv::image_refusal::decoder_memory_unreadable))
            + "\nidentified 0\nmissing 0\nmemory unreadable 1\nfailure the image decoder's memory cannot be read by "
              "this program (Operation not permitted), so no picture can cross from it\n");
    EXPECT_NE(err.find(": the system forbids reading the image decoder's memory (the image decoder's memory cannot "
                       "be read by this program (Operation not permitted)"),
        std::string::npos)
        << err;
}

TEST_F(decoder_process, the_background_colour_crosses_the_wall)
{
    FIBITMAP* const dib = FreeImage_Allocate(5, 3, 24);
    RGBQUAD const background { 10, 20, 30, 0 };
    FreeImage_SetBackgroundColor(dib, const_cast<RGBQUAD*>(&background));
    QString const file = path("with-background.png");
    tw_test::write_text(file, tw_test::saved_and_unloaded(dib, FIF_PNG, 0));
    freeimage img;
    ASSERT_TRUE(img.load(file, true, false, true));
    RGBQUAD read {};
    ASSERT_TRUE(FreeImage_GetBackgroundColor(img.impl.get_bitmap(), &read));
    EXPECT_EQ(read.rgbBlue, 10);
    EXPECT_EQ(read.rgbGreen, 20);
    EXPECT_EQ(read.rgbRed, 30);
}

// libtiff's report of every tag FreeImage asks it for and it does not know
// is noise the program drops, also from a session.
TEST_F(decoder_process, libtiffs_noise_is_dropped_as_the_program_drops_it)
{
    QString const tiff = path("plain.tif");
    tw_test::write_text(tiff, tw_test::saved_and_unloaded(FreeImage_Allocate(8, 8, 24), FIF_TIFF, TIFF_NONE));
    // ExifTool's tags of every kind, an interoperability directory among
    // them, which libtiff does not know in an EXIF directory.
    for (QString const& file : { tiff, QString(TW_TEST_DATA_DIR "/images/be-rgba16-lzw-exiftool-tags.tif") }) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(img.load(file, true, false, true));
        std::string const said = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.find("TIFFFieldWithTag"), std::string::npos) << said;
        EXPECT_EQ(said.find("Unknown field"), std::string::npos) << said;
    }
}

namespace {

// A session of the test decoder whose sessions act as ones taken over by a
// reader's bug, with what it reported it got away with.
class compromised_session : public testing::Test {
protected:
    static decoder::server& hostile()
    {
        static decoder::server s(TW_HOSTILE_DECODER);
        return s;
    }

    // A small picture whose comment asks the session for the act.
    static QByteArray picture_asking(std::string const& act)
    {
        FIBITMAP* const dib = FreeImage_Allocate(64, 1, 24);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib, "Comment", ("hostile: " + act + ";").c_str());
        return tw_test::saved_and_unloaded(dib, FIF_PNG, 0);
    }

    // Identifies, then decodes as stated (the picture's own size unless
    // given, a depth unless given), its rows read before the decode returns
    // or after, as the loader reads them; the reports, and why the session
    // gave no answer.
    std::string run(QByteArray const& bytes, hv::decoded_image* decoded = nullptr, std::string* failure = nullptr,
        uint64_t stated_width = 64, uint64_t stated_height = 1, unsigned stated_sample_bits = 0,
        bool pixels_later = false)
    {
        decoder::session s(hostile());
        auto const* data = reinterpret_cast<unsigned char const*>(bytes.constData());
        testing::internal::CaptureStderr();
        std::optional<decoder::identified_bytes> const found = s.identify(data, std::size_t(bytes.size()));
        hv::decoded_image result;
        if (found && found->format >= 0)
            result = s.decode(
                found->format, stated_width, stated_height, 24, 0, UINT64_MAX, stated_sample_bits, pixels_later);
        if (result.refusal == hv::image_refusal::none && !s.pixels_arrived()) {
            result.refusal = hv::image_refusal::damaged;
            result.pixels = hv::image_freeimage();
        }
        if (decoded)
            *decoded = std::move(result);
        if (failure)
            *failure = s.failure();
        return testing::internal::GetCapturedStderr();
    }

    static std::vector<std::string> reports(std::string const& said, std::string const& start)
    {
        std::vector<std::string> found;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("hostile: " + start, 0) == 0)
                found.push_back(line.substr(9));
        return found;
    }

    // The next session of the same server still works.
    void expect_the_server_serves_on()
    {
        pid_t const server = hostile().process();
        EXPECT_TRUE(running(server));
        EXPECT_NE(state_of(server).state, 'T');
        hv::decoded_image next;
        run(picture_asking("nothing"), &next);
        EXPECT_EQ(next.refusal, hv::image_refusal::none);
        EXPECT_EQ(hostile().process(), server);
    }
};

} // namespace

TEST_F(compromised_session, signals_no_other_process)
{
    std::string const said = run(picture_asking("signal " + std::to_string(getpid())));
    std::vector<std::string> const tried = reports(said, "");
    ASSERT_GE(tried.size(), 8u) << said;
    for (std::string const& attempt : tried)
        EXPECT_EQ(attempt.find("allowed"), std::string::npos) << attempt;
    expect_the_server_serves_on();
}

TEST_F(compromised_session, sets_no_limit_but_its_own_and_raises_none)
{
    rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    std::string const said = run(picture_asking("limits " + std::to_string(getpid())));
    rlimit after {};
    getrlimit(RLIMIT_NOFILE, &after);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    EXPECT_EQ(reports(said, "program limits"), std::vector<std::string> { "program limits Operation not permitted" });
    EXPECT_EQ(reports(said, "own limit raised allowed"), std::vector<std::string>());
    EXPECT_EQ(reports(said, "own limit soft"), std::vector<std::string>());
    EXPECT_EQ(reports(said, "own limit hard").size(), 3u) << said;
    expect_the_server_serves_on();
}

// Waiting threads cost neither processor time nor much memory: without a
// bound, a session could hold every process id of the machine until its
// wall. A few hundred show it here.
TEST_F(compromised_session, starts_no_thread_of_any_kind)
{
    std::string const said = run(picture_asking("threads 300"));
    EXPECT_EQ(reports(said, "threads"), std::vector<std::string> { "threads started 0" }) << said;
    std::string const cloned = run(picture_asking("clone"));
    std::vector<std::string> const tried = reports(cloned, "clone");
    ASSERT_EQ(tried.size(), 7u) << cloned;
    for (std::string const& attempt : tried)
        EXPECT_NE(attempt.find("Operation not permitted"), std::string::npos) << attempt;
    expect_the_server_serves_on();
}

TEST_F(compromised_session, gives_no_advice_on_its_memory_that_decoding_does_not)
{
    std::string const said = run(picture_asking("madvise"));
    std::vector<std::string> const tried = reports(said, "madvise");
    ASSERT_EQ(tried.size(), 2u) << said;
    for (std::string const& attempt : tried)
        EXPECT_NE(attempt.find("Operation not permitted"), std::string::npos) << attempt;
    expect_the_server_serves_on();
}

TEST_F(compromised_session, grows_and_writes_nothing_of_the_programs)
{
    std::string const said = run(picture_asking("grow"));
    EXPECT_EQ(reports(said, ""), std::vector<std::string> { "grow done" }) << said;
}

TEST_F(compromised_session, reads_nothing_an_earlier_file_left_in_the_same_memory)
{
    // A file of marks, then a shorter one in the same reused memory, whose
    // end is not a page's.
    run(QByteArray(3 << 20, 'Z'));
    QByteArray later = QByteArray("hostile: stale;") + QByteArray((5 << 19) + 123, '\0');
    EXPECT_EQ(reports(run(later), "stale"), std::vector<std::string> { "stale bytes 0" });
}

TEST_F(compromised_session, floods_the_program_with_tags_in_vain)
{
    long long const before = tw_test::resident_bytes();
    hv::decoded_image decoded;
    testing::internal::CaptureStdout();
    std::string const said = run(picture_asking("tags 200000"), &decoded);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(decoded.refusal, hv::image_refusal::none) << said;
    EXPECT_EQ(decoded.pixels.width(), 1);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, decoded.pixels.get_bitmap()), decoder::most_tags);
    EXPECT_NE(said.find("tags are left out"), std::string::npos) << said;
    decoded = hv::decoded_image();
    EXPECT_LT(tw_test::resident_bytes() - before, 64LL << 20);
}

// What a session writes reaches the program's console with its controls made
// visible: it neither sets the terminal's title, writes its clipboard nor
// clears its screen, nor turns text around or breaks lines with characters
// or bytes outside UTF-8 that a terminal may take as controls; a flood of
// them is cut at 256 kB as the console shows it.
TEST_F(compromised_session, sends_no_control_to_the_programs_terminal)
{
    std::string const shown
        = "\\x1b]0;hostile title\\x07\\x1b]52;c;aG9zdGlsZQ==\\x1b\\\\x1b[2J\\x9b31m\\xc2\\x9d0;title\\x07"
          "\\xc0\\xaf\\xed\\xa0\\x80\\xfe\\xff\\xbf\\xe2\\x80\\xaeexe.txt\\xe2\\x80\\xa8\\x0d\n";
    for (unsigned long const times : { 1ul, 20000ul }) {
        SCOPED_TRACE(times);
        hv::decoded_image decoded;
        testing::internal::CaptureStdout();
        std::string const said = run(picture_asking("controls " + std::to_string(times)), &decoded);
        std::string const written = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decoded.refusal, hv::image_refusal::none) << said;
        EXPECT_NE((said + written).find(shown), std::string::npos) << said;
        EXPECT_EQ(beyond_printable_ascii(said + written), 0);
        if (times > 1) {
            EXPECT_LE(said.size() + written.size(), std::size_t(257) << 10);
            EXPECT_NE((said + written).find("further messages are left out"), std::string::npos);
        }
    }
}

// Output cut where a read ends, at exactly the 256 kB the console is given,
// is told as left out all the same; the notice, and the program's lines
// after a session's output that ends within a line, are lines of their own.
TEST_F(compromised_session, tells_output_left_out_on_a_line_of_its_own)
{
    std::string const notice = "(the image decoder's further messages are left out)\n";
    struct case_ {
        unsigned long bytes;
        std::string written;
    };
    for (case_ const& c : { case_ { 3, "xxx\n" }, case_ { 256 << 10, std::string(256 << 10, 'x') + "\n" },
             case_ { 300 << 10, std::string(256 << 10, 'x') + "\n" + notice } }) {
        SCOPED_TRACE(c.bytes);
        hv::decoded_image decoded;
        testing::internal::CaptureStdout();
        std::string const said = run(picture_asking("text " + std::to_string(c.bytes)), &decoded);
        std::string const written = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decoded.refusal, hv::image_refusal::none) << said;
        EXPECT_EQ(written.size(), c.written.size());
        EXPECT_TRUE(written == c.written) << written.substr(written.size() - std::min<std::size_t>(written.size(), 80));
    }
}

// A session has no descriptor to hand the program: one that sends some with
// each byte of a sound answer is refused at the first, and none is kept.
TEST_F(compromised_session, hands_the_program_no_descriptor)
{
    run(picture_asking("nothing"));
    std::size_t const before = open_descriptors();
    hv::decoded_image decoded;
    std::string failure;
    std::string const said = run(picture_asking("descriptors"), &decoded, &failure);
    EXPECT_EQ(decoded.refusal, hv::image_refusal::damaged) << said;
    EXPECT_FALSE(decoded.pixels);
    EXPECT_EQ(failure, "the image decoder answered out of turn");
    EXPECT_EQ(open_descriptors(), before);
    expect_the_server_serves_on();
}

// Pixels not where the answer says, rows not as wide as its pixels, or more
// than the widest store a PNG's reader makes of the stated picture (64 by 1
// pixels of 8 bytes: 512 bytes, where the session answers 1 MB; 4 bytes a
// pixel where the header states 8-bit samples, where it answers 8), also
// when the rows are read while the loader goes on.
TEST_F(compromised_session, pixels_that_are_not_as_stated_are_refused)
{
    struct case_ {
        char const* how;
        unsigned sample_bits;
        char const* failure;
    };
    for (case_ const& c : { case_ { "unmapped", 0, "the image decoder's pixels could not be read from it" },
             case_ { "pitch", 0, "the image decoder answered out of turn" },
             case_ { "huge", 0, "the image decoder answered out of turn" },
             case_ { "taller", 0, "the image decoder answered out of turn" },
             case_ { "wide", 8, "the image decoder answered out of turn" }, case_ { "wide", 16, "" },
             case_ { "in-file-past", 16, "the image decoder's pixels could not be read from it" },
             case_ { "in-file-gap", 16, "the image decoder's pixels could not be read from it" },
             case_ { "in-file-many", 16, "the image decoder answered out of turn" } })
        for (bool later : { false, true }) {
            SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.sample_bits) + (later ? ", read later" : ""));
            hv::decoded_image decoded;
            std::string failure;
            run(picture_asking(std::string("pixels ") + c.how), &decoded, &failure, 64, 1, c.sample_bits, later);
            EXPECT_EQ(failure, c.failure);
            EXPECT_EQ(decoded.refusal, *c.failure ? hv::image_refusal::damaged : hv::image_refusal::none);
            EXPECT_EQ(bool(decoded.pixels), !*c.failure);
        }
    expect_the_server_serves_on();
}

// Whatever a session answers, the program holds no more than the widest
// store of the stated picture (2000 by 1000 pixels, of 8 bytes: 16 MB, or of
// 4 where the header states 8-bit samples: 8 MB) and 64 MB beside it,
// copies included: a profile and tags at the bound, tags that would take
// more than their room, a tag whose key takes 60 MB, a tag whose value takes
// 31 MB (which FreeImage copies twice as it lays it).
TEST_F(compromised_session, an_answer_holds_the_program_to_the_stated_picture_and_64_mb)
{
#if defined(TW_ADDRESS_SANITIZER)
    // The address sanitizer keeps a byte of its own for every eight touched,
    // and holds what is freed back from reuse for a while.
    long const sanitizer_mb = (16 + 64) / 8 + 8;
#else
    long const sanitizer_mb = 0;
#endif
    struct case_ {
        char const* act;
        unsigned sample_bits;
        std::size_t tags_laid_at_most;
    };
    for (case_ const& c : { case_ { "answer 16 32 0 0", 16, 0 }, case_ { "answer 0 60 0 0", 16, 100 },
             case_ { "answer 0 0 60 0", 16, 0 }, case_ { "answer 0 0 0 31", 16, 0 }, case_ { "answer 16 32 0 0", 8, 0 },
             case_ { "answer 0 0 0 31", 8, 0 } }) {
        SCOPED_TRACE(std::string(c.act) + " " + std::to_string(c.sample_bits));
        int const bytes_per_pixel = c.sample_bits <= 8 ? 4 : 8;
        tw_test::memory_peak peak;
        ASSERT_TRUE(peak.restart());
        hv::decoded_image decoded;
        testing::internal::CaptureStdout();
        std::string failure;
        std::string const said = run(picture_asking(c.act), &decoded, &failure, 2000, 1000, c.sample_bits);
        testing::internal::GetCapturedStdout();
        long const growth_mb = peak.growth_kb() / 1024;
        ASSERT_EQ(decoded.refusal, hv::image_refusal::none) << failure;
        EXPECT_EQ(decoded.pixels.width(), 2000);
        EXPECT_EQ(decoded.pixels.bytes_per_pixel(), bytes_per_pixel);
        EXPECT_LE(FreeImage_GetMetadataCount(FIMD_COMMENTS, decoded.pixels.get_bitmap()), c.tags_laid_at_most);
        EXPECT_LE(growth_mb, 2 * bytes_per_pixel + 64 + 4 + sanitizer_mb) << said;
        decoded = hv::decoded_image();
    }
}

// What the program identifies by a signature, and what a session does, is
// what FreeImage's identification makes of the bytes.
TEST(decoder_identification, agrees_with_freeimage_for_every_valid_file)
{
    QDir const valid(TW_TEST_DATA_DIR "/images/valid");
    int files = 0;
    for (QString const& name : valid.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QByteArray const bytes = tw_test::file_contents(valid.filePath(name));
        auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
        decoder::session s;
        std::optional<decoder::identified_bytes> const found = s.identify(data, std::size_t(bytes.size()));
        ASSERT_TRUE(found) << s.failure();
        EXPECT_EQ(found->format, hv::image_content_format(data, std::size_t(bytes.size())));
        ++files;
    }
    EXPECT_GT(files, 100);
}

// A valid picture whose only excess is its profile loads, the profile left
// out past what an answer may hold the program to (twice 40 MB, as the
// program copies it out), however long its reader takes to copy it around
// on a busy machine.
TEST_F(decoder_process, a_picture_with_a_profile_past_the_bound_loads_without_it)
{
    FIBITMAP* const dib = FreeImage_Allocate(37, 23, 24);
    std::vector<unsigned char> profile(std::size_t(40) << 20, 0);
    std::memcpy(profile.data() + 36, "acsp", 4);
    FreeImage_CreateICCProfile(dib, profile.data(), long(profile.size()));
    QString const file = path("large-profile.tif");
    tw_test::write_text(file, tw_test::saved_and_unloaded(dib, FIF_TIFF, TIFF_NONE));
    freeimage img;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool const loaded = img.load(file, true, false, true);
    testing::internal::GetCapturedStdout();
    std::string const said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << said;
    EXPECT_EQ(img.width(), 37);
    EXPECT_NE(said.find("ICC profile (40 MB) is left out"), std::string::npos) << said;
}
