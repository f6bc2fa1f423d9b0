#include "hv/io/decoder/session_side.h"

#include "hv/core/global_storage.h"
#include "hv/core/large_blocks.h"
#include "hv/image/image_threaded_process.h"
#include "hv/io/decoder/bitmap_metadata.h"
#include "hv/io/decoder/channel.h"
#include "hv/io/decoder/sandbox.h"
#include "hv/io/image_decode.h"
#include "hv/io/raw_import.h"

#include <FreeImage.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace hv::decoder {

namespace {

// The session's socket to the program, for the blocks it lends.
channel* lender_channel = nullptr;

// The blocks the program lent, in the order it lent them: the first maybe
// with the request, mapped once it is taken.
struct lent_block {
    unsigned char* memory;
    std::size_t bytes;
    int unmapped_fd = -1;
};
std::vector<lent_block>& lent_blocks()
{
    static std::vector<lent_block> blocks;
    return blocks;
}
std::mutex lending;

unsigned char* map_block(int fd, std::size_t bytes)
{
    void* const memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return nullptr;
    // The pages in place for writing at once: a fault for each one as the
    // decoder writes costs more (the system populates a shared mapping for
    // reading only).
    madvise(memory, bytes, MADV_POPULATE_WRITE);
    return static_cast<unsigned char*>(memory);
}

// Blocks come from the program, so that the pixels decoded into them are
// the program's without a copy.
void* borrow(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(lending);
    std::vector<lent_block>& blocks = lent_blocks();
    if (!blocks.empty() && blocks.front().unmapped_fd >= 0 && bytes <= blocks.front().bytes) {
        lent_block& first = blocks.front();
        first.memory = map_block(first.unmapped_fd, bytes);
        first.unmapped_fd = -1;
        first.bytes = bytes;
        return first.memory;
    }
    if (!lender_channel || !lender_channel->send(kind::lend, lend { bytes }))
        return nullptr;
    frame answer;
    lent granted;
    if (!lender_channel->receive(answer, sizeof granted) || answer.what != kind::lent || !answer.read(granted)
        || granted.bytes < bytes)
        return nullptr;
    int const fd = answer.take_fd();
    if (fd < 0)
        return nullptr;
    unsigned char* const memory = map_block(fd, bytes);
    if (memory)
        blocks.push_back({ memory, bytes });
    return memory;
}

void give_back(void* block, std::size_t bytes) noexcept
{
    std::lock_guard<std::mutex> lock(lending);
    for (lent_block& b : lent_blocks())
        if (b.memory == block) {
            munmap(block, bytes);
            b.memory = nullptr;
        }
}

large_blocks::source const from_program { borrow, give_back };

// The lent block whose first byte is the pixels' first, holding all of them;
// -1 for none.
int block_holding(image_freeimage const& pixels)
{
    auto const* const first = pixels.data_row(0);
    std::size_t const extent = std::size_t(pixels.bytes_per_line()) * std::size_t(pixels.height());
    std::vector<lent_block> const& blocks = lent_blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].memory == first && extent <= blocks[i].bytes)
            return int(i);
    return -1;
}

// The pixels in a lent block: where the decode left them, or copied there.
int place_in_lent_block(image_freeimage& pixels)
{
    int const held = block_holding(pixels);
    if (held >= 0)
        return held;
    image_freeimage placed = image_freeimage::unfilled(pixels.width(), pixels.height(), pixels.bytes_per_pixel());
    if (!placed)
        return -1;
    std::size_t const row = std::size_t(pixels.bytes_per_line());
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(placed.data_row(y), pixels.data_row(y), row);
    FreeImage_CloneMetadata(placed.get_bitmap(), pixels.get_bitmap());
    pixels = std::move(placed);
    return block_holding(pixels);
}

void flush_output()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// Answers decoded with a refusal and nothing else.
void refuse(channel& program, image_refusal refusal, unsigned bits = 0)
{
    decoded answer;
    answer.refusal = int32_t(refusal);
    answer.bits = bits;
    flush_output();
    program.send(kind::decoded, answer);
}

void decode_session(channel& program, unsigned char const* data, std::size_t size, int workers, uint64_t baseline,
    decode const& asked)
{
    bool const raw = asked.format == raw_import_format();
    if (!apply_limits(decode_limits(baseline, size, workers, asked.width, asked.height, asked.bits, raw))
        || !seal_limits()) {
        refuse(program, image_refusal::damaged);
        return;
    }
    lender_channel = &program;
    large_blocks::set_source(&from_program);
    decoded_image result = decode_image(data, size, asked.format, asked.undefined_rows);
    if (result.refusal != image_refusal::none) {
        refuse(program, result.refusal, result.bits);
        return;
    }
    int const block = place_in_lent_block(result.pixels);
    if (block < 0) {
        refuse(program, image_refusal::too_large);
        return;
    }
    // Metadata or a profile beyond what any picture carries is left out, so
    // that the picture still loads.
    std::vector<unsigned char> metadata = metadata_bytes(result.pixels.get_bitmap());
    if (metadata.size() > most_metadata_bytes) {
        std::cerr << "The image's metadata (" << metadata.size() / (1 << 20) << " MB) is left out." << std::endl;
        for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
            FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), result.pixels.get_bitmap(), nullptr, nullptr);
        metadata = metadata_bytes(result.pixels.get_bitmap());
    }
    if (result.icc_profile.size() > most_metadata_bytes) {
        std::cerr << "The image's ICC profile (" << result.icc_profile.size() / (1 << 20) << " MB) is left out."
                  << std::endl;
        result.icc_profile.clear();
    }
    std::vector<unsigned char> tail = result.icc_profile;
    tail.insert(tail.end(), metadata.begin(), metadata.end());
    decoded answer;
    answer.bits = result.bits;
    answer.bytes_per_pixel = uint32_t(result.pixels.bytes_per_pixel());
    answer.width = result.pixels.width();
    answer.height = result.pixels.height();
    answer.block = uint32_t(block);
    answer.icc_length = uint32_t(result.icc_profile.size());
    answer.metadata_length = uint32_t(metadata.size());
    flush_output();
    program.send(kind::decoded, &answer, sizeof answer, {}, tail.data(), tail.size());
}

// One file, in a process of its own that ends with it.
[[noreturn]] void session(int socket, int out, int err, pid_t server, uint64_t baseline)
{
    // The session ends with the server, and the server with the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit(1);
    rlimit const no_core { 0, 0 };
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    // One arena for every thread: each further one reserves 64 MB of
    // address space, which the limits would have to allow for.
    mallopt(M_ARENA_MAX, 1);

    channel program(socket);
    // The program stops a session that overruns through this descriptor,
    // which names this process and no other, also once it has ended.
    int const self = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (self < 0 || !program.send(kind::hello, hello {}, { self }))
        _exit(1);
    close(self);

    frame request;
    identify asked;
    if (!program.receive(request, sizeof asked) || request.what != kind::identify || !request.read(asked))
        _exit(1);
    int const input = request.take_fd();
    struct stat file {};
    if (input < 0 || asked.size == 0 || fstat(input, &file) != 0 || uint64_t(file.st_size) < asked.size)
        _exit(1);
    int const workers = std::max(1, asked.workers);
    if (!apply_limits(identify_limits(baseline, asked.size, workers)) || !enter_sandbox())
        _exit(1);
    void* const mapped = mmap(nullptr, asked.size, PROT_READ, MAP_SHARED, input, 0);
    close(input);
    if (mapped == MAP_FAILED)
        _exit(1);
    auto const* const data = static_cast<unsigned char const*>(mapped);
    std::size_t const size = std::size_t(asked.size);
    {
        // The pools of the parallel loops take as many workers as the
        // program's own.
        std::lock_guard<std::mutex> guard(global_storage<std::string, int>::lock());
        global_storage<std::string, int>::data()["custom_core_count"] = workers;
    }

    identified found;
    found.format = image_content_format(data, size);
    if (found.format >= 0 && found.format == raw_import_format()) {
        raw_frame const frame = raw_stated_frame(data, size);
        found.raw_width = frame.width;
        found.raw_height = frame.height;
    }
    if (!program.send(kind::identified, found))
        _exit(0);

    decode wanted;
    if (program.receive(request, sizeof wanted) && request.what == kind::decode && request.read(wanted)) {
        if (wanted.lent_bytes > 0) {
            int const fd = request.take_fd();
            if (fd < 0)
                _exit(1);
            lent_blocks().push_back({ nullptr, std::size_t(wanted.lent_bytes), fd });
        }
        decode_session(program, data, size, workers, baseline, wanted);
    }
    flush_output();
    _exit(0);
}

} // namespace

int serve(int control_fd)
{
    // Everything a session would otherwise set up itself, once: the
    // libraries and their plugins, the count of processors (a file read,
    // which a session may not make). Nothing here may start a thread: a
    // process with threads cannot be forked soundly.
    image_freeimage::init();
    raw_import_format();
    loops::worker_count();
    if (!compile_filters())
        return 1;
    // What the server has mapped, which every session starts with.
    uint64_t const baseline = mapped_bytes();
    std::signal(SIGPIPE, SIG_IGN);
    // Sessions are reaped by the system.
    std::signal(SIGCHLD, SIG_IGN);

    channel program(control_fd);
    if (!program.send(kind::hello, hello {}))
        return 1;
    pid_t const server = getpid();
    for (;;) {
        frame request;
        if (!program.receive(request, sizeof(uint64_t)))
            return 0;
        if (request.what != kind::session || request.fds.size() != 3)
            continue;
        int const socket = request.take_fd();
        int const out = request.take_fd();
        int const err = request.take_fd();
        flush_output();
        pid_t const child = fork();
        if (child == 0) {
            program.close();
            session(socket, out, err, server, baseline);
        }
        close(socket);
        close(out);
        close(err);
    }
}

} // namespace hv::decoder
