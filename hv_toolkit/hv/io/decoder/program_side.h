#pragma once
// The program's side of the image decoder's wall. Every decode of a file's
// bytes by the image libraries runs in a session process of the decoder: a
// reader that crashes, writes past its memory, hangs or floods costs that
// process, and the file is refused as damaged. A session is bounded and
// filtered before it reads a byte (hv/io/decoder/sandbox.h); the program
// takes from it only what it bounds here, and never a descriptor: a short
// answer, the pixels read straight out of the session's memory (no larger
// than the widest store the format's reader makes of the stated picture) or
// widened from its own copy of the file where the session says rows lie in
// it as they are read, and beside them a profile, metadata and the tags laid
// from them within 64 MB, tags up to a count and a time. The decoder server
// is started with the program and kept; each file gets a session process,
// which takes the file's bytes, identifies them in a process of its own
// where their signature does not, and decodes them within bounds set by the
// picture the checks found stated.
#include "hv/io/decoder/channel.h"
#include "hv/io/image_decode.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hv::decoder {

// The decoder program: beside the running program, else where the build
// put it, else at the path in HV_DECODER; empty when none is there.
std::string decoder_path();

// The first of these that is a runnable file: hv_decoder in the program's
// folder, the build's path, the path named; empty for none.
std::string find_decoder(std::string const& program_folder, std::string const& build_path, char const* named);

// The most tags a decoded picture brings, and the longest the program spends
// laying them on its bitmap; the rest are left out.
constexpr std::size_t most_tags = 16384;
constexpr std::chrono::milliseconds longest_tag_laying { 1000 };

// How long a server may take to hand out a session before it is replaced.
constexpr std::chrono::milliseconds session_start_wait { 5000 };

// A session process the server started, as the program holds it.
struct session_process;

// Why no file can be decoded at all.
enum class decoder_fault {
    none,
    // The decoder program is missing or broken.
    missing,
    // The system forbids this program to read the decoder's memory, where
    // it reads each picture's pixels (Yama's ptrace_scope at 2 or 3, a
    // container's or security profile that denies process_vm_readv).
    memory_unreadable,
};

// A decoder server process: started once and kept, started again when it
// died or stalled. It dies with the program, also when it is stopped.
class server {
public:
    // The decoder program at path runs the server.
    explicit server(std::string path);
    ~server();
    server(server const&) = delete;
    server& operator=(server const&) = delete;

    // Starts the process when none runs, without waiting for it.
    void start();
    // The server's process, 0 while none runs.
    pid_t process();

    // A session process for one file, given its socket and the pipes of its
    // output. False, with the reason, when no server could be had; with the
    // fault when none can be had at all.
    bool start_session(std::vector<int> const& fds, session_process& out, std::string& why, decoder_fault& fault);

    // The size of a file and of its picture's pixels decoded: the next file
    // is likely of the same size, and the session waiting for it prepares
    // what memory it may hold while it waits for such a file, and that file's
    // session the pixels' memory while the file is identified and checked.
    void remember_decoded(uint64_t file_bytes, uint64_t pixel_bytes);
    // The pixel bytes of the picture last decoded.
    uint64_t expected_pixel_bytes();

private:
    struct state;
    std::unique_ptr<state> self;
};

// The program's own server, running decoder_path().
server& program_server();

// Starts the program's server, so that the first load finds it ready.
void start_server();

// The formats FreeImage identifies by a signature alone, which the first of
// its readers to look claims and no camera RAW shares: bytes that start so
// need no session to be identified; -1 for others.
int format_by_signature(unsigned char const* data, std::size_t size);

// What the caller expects of a picture before it is identified: the
// format the file's signature names (-1 for none), and the working pixels
// the session is to put in place for the decode of that format (none where
// the decode makes them of the file's own bytes).
struct expected_picture {
    int format = -1;
    uint64_t pixel_bytes = 0;
};

struct identified_bytes {
    // The FreeImage format the content names; -1 for none.
    int format = -1;
    // A camera RAW file's picture as LibRaw reads it.
    uint64_t raw_width = 0;
    uint64_t raw_height = 0;
};

// One file: its bytes handed to a session process, identified, then decoded.
class session {
public:
    explicit session(server& through = program_server());
    ~session();
    session(session const&) = delete;
    session& operator=(session const&) = delete;

    // What the bytes hold, once the session has them; empty when no decoder
    // answered (failure() says why). The bytes stay the caller's and must
    // outlive the session: rows that lie in the file are taken from them. The
    // session puts in place the working pixels the caller expects (those of
    // the last picture decoded where it names no format) while the bytes
    // cross and are identified, and those the decode makes.
    std::optional<identified_bytes> identify(
        unsigned char const* data, std::size_t size, expected_picture const& expected = {});

    // The picture, decoded as format within the bounds of the stated size
    // and depth (sample_bits, 0 where not known) and of the bytes its
    // readers take in; refused as damaged when the decoder ends, overruns
    // its bounds or answers what it must not. With pixels_later, the rows
    // may still be being read into the bitmap when it returns, while the
    // caller lays out everything else: none may be touched, nor the bitmap
    // freed, before pixels_arrived(). (Called from a band of the parallel
    // loops, it reads them before it returns.)
    decoded_image decode(int format, uint64_t width, uint64_t height, unsigned bits, uint64_t undefined_rows,
        uint64_t read_bytes = UINT64_MAX, unsigned sample_bits = 0, bool pixels_later = false);

    // Waits for the rows of the picture decoded with pixels_later, and ends
    // the session; false, with the reason, unless they all came from it.
    bool pixels_arrived();

    // Why the decoder gave no answer; empty when it answered.
    std::string const& failure() const { return why; }
    // Whether the decoder program itself is missing or broken, so that no
    // file can be decoded.
    bool decoder_missing() const { return fault == decoder_fault::missing; }
    // Whether the system forbids this program to read the decoder's memory,
    // so that no file can be decoded.
    bool decoder_memory_unreadable() const { return fault == decoder_fault::memory_unreadable; }
    // Whether the session had no memory for the file's bytes.
    bool decoder_memory_short() const { return memory_short; }

private:
    bool start(session_process& process);
    // An answer on one of the session's sockets, with the session's output
    // passed on, until the deadline.
    bool await(session_process& process, channel& from, frame& out, std::size_t longest,
        std::chrono::steady_clock::time_point deadline);
    // What the session wrote to one of its pipes, up to what it holds now;
    // the last time, the rest as it ends.
    void pass_on_output(session_process& process, int fd, bool last = false);
    // Stops the session process, with what it wrote passed on first.
    void end(std::unique_ptr<session_process>& process);
    // A big file's bytes, written on all workers into the memory the session
    // made room in for them, once it says where (by the deadline); false,
    // with the session failed, unless all of them reached the session itself.
    bool hand_over_bytes(
        unsigned char const* data, std::size_t size, std::chrono::steady_clock::time_point deadline);
    // The decoded rows, read from the session process's memory into the
    // bitmap's rows; false unless all came from the session itself.
    bool read_pixels(decoded const& told, unsigned char* rows);
    // Ends the session process, with the reason unless one was given before
    // (none for a plain end).
    void fail(std::string reason);

    server& through;
    std::unique_ptr<session_process> decoding;
    unsigned char const* file_data = nullptr;
    std::size_t file_size = 0;
    expected_picture expected;
    std::size_t output_passed = 0;
    // Some of the sessions' output was left out, which the console was told.
    bool output_cut = false;
    std::string why;
    decoder_fault fault = decoder_fault::none;
    bool memory_short = false;
    // The read of the decoded rows, not yet waited for while pending, and
    // whether all of them came.
    std::thread reading;
    bool rows_pending = false;
    bool read_whole = false;
};

} // namespace hv::decoder
