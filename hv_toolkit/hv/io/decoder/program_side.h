#pragma once
// The program's side of the image decoder process. Every decode of a file's
// bytes by the image libraries runs there, behind a process wall: a reader
// that crashes, writes past its memory, hangs or floods costs that process,
// and the file is refused as damaged. The decoder server is started at the
// first use and kept; each file gets a session process of its own, forked
// from the server, which identifies the bytes, then decodes them within
// bounds set by the picture the checks found stated, into memory lent by
// the program, so that the pixels arrive without a copy.
#include "hv/io/decoder/channel.h"
#include "hv/io/image_decode.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hv::decoder {

// The decoder program: beside the running program, else where the build
// put it, else at the path in HV_DECODER; empty when none is there.
std::string decoder_path();

// The first of these that is a runnable file: hv_decoder in the program's
// folder, the build's path, the path named; empty for none.
std::string find_decoder(std::string const& program_folder, std::string const& build_path, char const* named);

// The server's process, 0 while none runs.
pid_t server_process();

struct identified_bytes {
    // The FreeImage format the content names; -1 for none.
    int format = -1;
    // A camera RAW file's picture as LibRaw reads it.
    uint64_t raw_width = 0;
    uint64_t raw_height = 0;
};

// One file: identify, then decode, the session process ending with it.
class session {
public:
    session();
    ~session();
    session(session const&) = delete;
    session& operator=(session const&) = delete;

    // What the bytes hold; empty when no decoder answered (failure() says
    // why). The bytes stay the caller's and must outlive the session.
    std::optional<identified_bytes> identify(unsigned char const* data, std::size_t size);

    // The picture, decoded as format within the bounds of the stated size;
    // refused as damaged when the decoder ends, overruns its bounds or
    // answers what it must not.
    decoded_image decode(int format, uint64_t width, uint64_t height, unsigned bits, uint64_t undefined_rows);

    // Why the decoder gave no answer; empty when it answered.
    std::string const& failure() const { return why; }

private:
    struct lent_block {
        void* memory;
        std::size_t bytes;
    };

    bool open();
    // The answer of the session process, with its output passed on and the
    // blocks it asks for lent, until the deadline.
    bool await(frame& out, std::size_t longest, std::chrono::steady_clock::time_point deadline,
        uint64_t lend_allowance);
    void pass_on_output(int fd);
    // Stops the session process and waits until its memory is gone.
    void end_process();
    void fail(std::string reason);

    channel socket;
    // The session process, as a descriptor that names no other.
    int process = -1;
    // The pipes of its standard output and error; -1 once they end.
    std::vector<int> output { -1, -1 };
    std::size_t output_passed = 0;
    std::size_t file_size = 0;
    void* input_copy = nullptr;
    std::size_t input_size = 0;
    std::vector<lent_block> blocks_lent;
    uint64_t lent_total = 0;
    std::string why;
};

} // namespace hv::decoder
