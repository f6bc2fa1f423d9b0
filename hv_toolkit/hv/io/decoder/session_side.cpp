#include "hv/io/decoder/session_side.h"

#include "hv/core/global_storage.h"
#include "hv/core/large_blocks.h"
#include "hv/gui/libtiff_messages.h"
#include "hv/image/image_threaded_process.h"
#include "hv/io/decoder/bitmap_metadata.h"
#include "hv/io/decoder/sandbox.h"
#include "hv/io/decoder/session_threads.h"
#include "hv/io/image_decode.h"
#include "hv/io/raw_import.h"

#include <FreeImage.h>

#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace hv::decoder {

namespace {

// The most memory a session prepares while it waits for a file: while the
// user looks at a picture, the program and its decoders hold little more
// than the program alone would. A bigger file's memory is put in place once
// it is asked for, on every worker.
constexpr uint64_t most_prepared_waiting = uint64_t(32) << 20;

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

// A profile, then metadata, beyond what the program takes of an answer is
// left out, so that the picture still loads.
std::vector<unsigned char> bounded_metadata(decoded_image& result, std::size_t spans_length)
{
    auto const leave_out_profile = [&result] {
        std::cerr << "The image's ICC profile (" << result.icc_profile.size() / (1 << 20) << " MB) is left out."
                  << std::endl;
        result.icc_profile.clear();
    };
    if (answer_bytes_held(result.icc_profile.size(), 0, spans_length) > most_answer_bytes)
        leave_out_profile();
    FIBITMAP* const bitmap = result.pixels.get_bitmap();
    std::vector<unsigned char> metadata = metadata_bytes(bitmap);
    if (answer_bytes_held(result.icc_profile.size(), metadata.size(), spans_length) > most_answer_bytes) {
        std::cerr << "The image's metadata (" << metadata.size() / (1 << 20) << " MB) is left out." << std::endl;
        for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
            FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), bitmap, nullptr, nullptr);
        metadata = metadata_bytes(bitmap);
        // The few bytes of metadata without tags may still not fit beside a
        // profile at the bound.
        if (answer_bytes_held(result.icc_profile.size(), metadata.size(), spans_length) > most_answer_bytes)
            leave_out_profile();
    }
    return metadata;
}

void identify(channel& program, unsigned char const* data, std::size_t size)
{
    identified found;
    found.format = image_content_format(data, size);
    if (found.format >= 0 && found.format == raw_import_format()) {
        raw_frame const frame = raw_stated_frame(data, size);
        found.raw_width = frame.width;
        found.raw_height = frame.height;
    }
    flush_output();
    program.send(kind::identified, found);
}

void decode(channel& program, request const& asked, unsigned char const* data, std::size_t size)
{
    // Rows that lie in the file as the program takes them are left there:
    // the program has the bytes, and they take no memory here.
    decoded_image result = decode_image(data, size, asked.format, asked.undefined_rows, true);
    if (result.refusal != image_refusal::none) {
        refuse(program, result.refusal, result.bits);
        return;
    }
    static_assert(is_payload<rows_in_file::span>, "spans travel as they lie in memory");
    std::vector<rows_in_file::span> const no_spans;
    std::vector<rows_in_file::span> const& spans = result.in_file ? result.in_file->spans : no_spans;
    std::size_t const spans_length = spans.size() * sizeof(rows_in_file::span);
    std::vector<unsigned char> const metadata = bounded_metadata(result, spans_length);
    std::vector<unsigned char> tail = result.icc_profile;
    tail.insert(tail.end(), metadata.begin(), metadata.end());
    auto const* const span_bytes = reinterpret_cast<unsigned char const*>(spans.data());
    tail.insert(tail.end(), span_bytes, span_bytes + spans_length);
    FIBITMAP* const bitmap = result.pixels.get_bitmap();
    decoded answer;
    answer.bits = result.bits;
    answer.bytes_per_pixel = uint32_t(result.pixels.bytes_per_pixel());
    answer.width = result.pixels.width();
    answer.height = result.pixels.height();
    answer.pitch = FreeImage_GetPitch(bitmap);
    answer.pixels_address = uint64_t(reinterpret_cast<uintptr_t>(FreeImage_GetBits(bitmap)));
    answer.icc_length = uint32_t(result.icc_profile.size());
    answer.metadata_length = uint32_t(metadata.size());
    answer.spans = uint32_t(spans.size());
    answer.swapped = result.in_file && result.in_file->swapped ? 1 : 0;
    flush_output();
    if (!program.send(kind::decoded, answer, {}, tail.data(), tail.size()))
        return;
    // The pixels stay where they are until the program has read them and
    // ends this process.
    frame none;
    program.receive(none, 0);
}

// Memory of these sizes, its pages in place, held for the decode to take: a
// process pays for each page it first touches, which on some virtual
// machines costs about a second for 100 MB touched on one processor; paid
// on every worker side by side, it costs a fraction of that, and paid while
// the file is identified and checked, nothing of the user's wait. At most
// `most` bytes in all, a step at a time, until a request comes on `asking`:
// a request does not wait for the rest. Each step puts a stretch in place on
// every worker. Blocks prepared once are prepared again at the cost of a
// look at their pages; one larger than what is held for reuse is not
// prepared, nor held: a picture that large takes its memory as it is
// decoded, and a file that states one without holding it costs no more.
void prepare_memory(std::initializer_list<uint64_t> sizes, int asking, uint64_t most = UINT64_MAX)
{
    constexpr std::size_t stretch = std::size_t(8) << 20;
    std::size_t const step = stretch * std::size_t(loops::worker_count());
    for (uint64_t const bytes : sizes) {
        if (bytes < large_blocks::smallest || bytes > large_blocks::held_bytes_limit || most < large_blocks::smallest)
            continue;
        void* const block = large_blocks::acquire(std::size_t(bytes));
        if (!block)
            return;
        auto* const start = static_cast<unsigned char*>(block);
        std::size_t const prepared = std::size_t(std::min(bytes, most));
        most -= prepared;
        // Looked at before each stretch, on every worker: a step takes
        // several milliseconds.
        std::atomic<bool> asked_for { false };
        auto const still_unasked = [&] {
            pollfd asked { asking, POLLIN, 0 };
            if (!asked_for && poll(&asked, 1, 0) != 0)
                asked_for = true;
            return !asked_for;
        };
        for (std::size_t done = 0; done < prepared && still_unasked(); done += step) {
            std::size_t const end = std::min(prepared, done + step);
            int const stretches = int((end - done + stretch - 1) / stretch);
            loops::run_row_bands(stretches, int64_t(stretches) * loops::min_pixels_per_task, [&](int first, int last) {
                for (std::size_t from = done + std::size_t(first) * stretch;
                     from < done + std::size_t(last) * stretch && still_unasked(); from += stretch)
                    madvise(start + from, std::min(stretch, end - from), MADV_POPULATE_WRITE);
            });
        }
        large_blocks::release(block, std::size_t(bytes));
        if (asked_for)
            return;
    }
}

// Room for the file's bytes in memory of the session's own, which the
// program writes the bytes into (a large block where the system backs it with
// huge pages); null when there is none to be had. Zeros follow the bytes to
// the end of their last page: a reader that looks past the file's end finds
// a terminator and nothing else, whatever memory the room was made of.
unsigned char* file_room(std::size_t size)
{
    std::size_t const page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t const rounded = (size + 1 + page - 1) / page * page;
    auto* const room = static_cast<unsigned char*>(large_blocks::acquire(rounded));
    if (room)
        std::memset(room + size, 0, rounded - size);
    return room;
}

// Small pictures of the server's own, which a session decodes while it
// waits: a fresh process pays for each page of code and heap it first
// touches, which a first decode would otherwise pay for.
std::vector<std::vector<unsigned char>>& warm_up_pictures()
{
    static std::vector<std::vector<unsigned char>> pictures;
    return pictures;
}

void make_warm_up_pictures()
{
    struct kind_of_picture {
        FREE_IMAGE_FORMAT format;
        FREE_IMAGE_TYPE type;
        int bits;
    };
    for (kind_of_picture const k : { kind_of_picture { FIF_JPEG, FIT_BITMAP, 24 },
             kind_of_picture { FIF_PNG, FIT_BITMAP, 32 }, kind_of_picture { FIF_TIFF, FIT_RGB16, 48 } }) {
        FIBITMAP* const picture = FreeImage_AllocateT(k.type, 64, 48, k.bits);
        FIMEMORY* const memory = FreeImage_OpenMemory();
        BYTE* bytes = nullptr;
        DWORD size = 0;
        if (picture && memory && FreeImage_SaveToMemory(k.format, picture, memory, 0)
            && FreeImage_AcquireMemory(memory, &bytes, &size))
            warm_up_pictures().emplace_back(bytes, bytes + size);
        FreeImage_CloseMemory(memory);
        FreeImage_Unload(picture);
    }
}

void warm_up()
{
    // The heap keeps what it was given, up to pictures of some size, so
    // that a decode's buffers find pages already touched; identifying a TIFF
    // touches the camera RAW reader's, which is tried on every TIFF, and
    // which the process that identifies a file finds in place.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    for (std::vector<unsigned char> const& picture : warm_up_pictures()) {
        int const format = image_content_format(picture.data(), picture.size());
        decoded_image const decoded = decode_image(picture.data(), picture.size(), format, 0);
        metadata_bytes(decoded.pixels.get_bitmap());
    }
}

// Identifies the bytes in a process of its own, forked from this one with
// the bytes in place, which answers on its own socket: it sets the bounds of
// identifying and its filter before it reads a byte, and whatever a reader
// makes of it, it can neither reach this process's memory nor answer in its
// place.
void identify_apart(channel& program, int answer, request const& asked, unsigned char const* data, std::size_t size,
    int workers, session_work work)
{
    flush_output();
    pid_t const parent = getpid();
    pid_t const child = fork_with_workers_waiting();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        program.close();
        if (!prepare_sandbox() || !enter_sandbox(identify_limits(mapped_bytes(), size, workers)))
            _exit(1);
        channel to_program(answer);
        work(to_program, kind::identify, asked, data, size);
        flush_output();
        _exit(0);
    }
    close(answer);
}

// One file, in a process forked ahead by the server that ends with it.
// `last`, when not -1, is the process of the session handed out before this
// one: its memory is prepared once that one has ended, so that it is not
// prepared while that one decodes on every processor.
[[noreturn]] void session(int from_server, int last, pid_t server, session_wanted const& prepared, session_work work)
{
    // The session ends with the server, and the server with the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit(1);
    // One arena for every thread: each further one reserves 64 MB of
    // address space, which the limits would have to allow for.
    mallopt(M_ARENA_MAX, 1);
    if (!prepare_sandbox())
        _exit(1);
    warm_up();
    // The workers start while the session waits: none can once the filter
    // is on, and a process pays for the first threads it starts. They
    // prepare its memory.
    if (!start_workers())
        _exit(1);
    if (last >= 0) {
        pollfd ended[2] { { last, POLLIN, 0 }, { from_server, POLLIN, 0 } };
        while (poll(ended, 2, -1) < 0 && errno == EINTR) { }
        close(last);
    }
    prepare_memory({ uint64_t(prepared.file_bytes) + 1, prepared.pixel_bytes }, from_server, most_prepared_waiting);

    frame handed;
    {
        channel to_server(from_server);
        if (!to_server.receive(handed, 0) || handed.what != kind::session || handed.fds.size() != 3)
            _exit(1);
    }
    channel program(handed.take_fd());
    int const out = handed.take_fd();
    int const err = handed.take_fd();
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);

    frame received;
    request asked;
    if (!program.receive(received, sizeof asked + large_blocks::smallest) || received.what != kind::bytes
        || !received.read(asked) || asked.size == 0 || asked.size >= SIZE_MAX)
        _exit(1);
    int const workers = std::max(1, asked.workers);
    {
        // The parallel loops split their work for as many workers as the
        // program's own.
        std::lock_guard<std::mutex> guard(global_storage<std::string, int>::lock());
        global_storage<std::string, int>::data()["custom_core_count"] = workers;
    }
    std::size_t const size = std::size_t(asked.size);
    uint64_t const expected_pixels = asked.expected_pixel_bytes;
    unsigned char* const data = file_room(size);
    // A small file's bytes came with the request; a big one's the program
    // writes once told where.
    if (size < large_blocks::smallest) {
        if (!data || received.payload.size() != sizeof asked + size)
            _exit(1);
        std::memcpy(data, received.payload.data() + sizeof asked, size);
    } else {
        room const told { uint64_t(reinterpret_cast<uintptr_t>(data)), data ? size : 0 };
        if (received.payload.size() != sizeof asked || !program.send(kind::room, told) || !data)
            _exit(1);
    }
    received = frame();

    // The pixels the program expects are put in place while it writes the
    // bytes, waits for them to be identified and checks them; then it asks
    // for what it wants of them.
    prepare_memory({ expected_pixels }, program.fd());
    if (!program.receive(received, sizeof asked) || !received.read(asked))
        _exit(1);
    if (received.what == kind::identify) {
        int const answer = received.take_fd();
        if (answer < 0)
            _exit(1);
        identify_apart(program, answer, asked, data, size, workers, work);
        prepare_memory({ expected_pixels }, program.fd());
        if (!program.receive(received, sizeof asked) || !received.read(asked))
            _exit(1);
    }
    if (received.what != kind::decode)
        _exit(1);
    bool const raw = asked.format == raw_import_format();
    // The working pixels the program expects of the decode, before its
    // first row: a reader fills them on one processor.
    prepare_memory({ asked.expected_pixel_bytes }, -1);
    // What the process has mapped, its memory prepared included.
    limits const bounds
        = decode_limits(mapped_bytes(), size, workers, asked.width, asked.height, asked.bits, raw, asked.read_bytes);
    // LibRaw's team for camera RAW alone: its threads spin a while after
    // each loop, which a decode of another kind would pay for.
    if (raw)
        start_openmp_team();
    if (!enter_sandbox(bounds))
        _exit(1);
    work(program, kind::decode, asked, data, size);
    flush_output();
    _exit(0);
}

// A session process forked ahead, waiting for the descriptors of the next
// session on a socket of its own.
struct waiting_session {
    pid_t pid = 0;
    int process = -1;
    channel socket;

    waiting_session() = default;
    waiting_session(waiting_session&& other) noexcept
        : pid(std::exchange(other.pid, 0))
        , process(std::exchange(other.process, -1))
        , socket(std::move(other.socket))
    {
    }
    waiting_session& operator=(waiting_session&& other) noexcept
    {
        if (this != &other) {
            forget();
            pid = std::exchange(other.pid, 0);
            process = std::exchange(other.process, -1);
            socket = std::move(other.socket);
        }
        return *this;
    }
    ~waiting_session() { forget(); }

    explicit operator bool() const { return pid > 0; }
    void forget()
    {
        if (process >= 0)
            close(process);
        process = -1;
        pid = 0;
        socket.close();
    }
};

waiting_session fork_session(pid_t server, session_wanted const& prepared, int last, session_work work)
{
    waiting_session forked;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return forked;
    flush_output();
    pid_t const child = fork();
    if (child == 0) {
        // Nothing of the server's stays open here (the control socket is
        // descriptor 3, the descriptors of a session being handed on may be
        // open): its socket to the server becomes descriptor 3, the last
        // session's process 4.
        dup2(ends[1], 3);
        if (last >= 0)
            dup2(last, 4);
        close_range(last >= 0 ? 5 : 4, ~0U, 0);
        session(3, last >= 0 ? 4 : -1, server, prepared, work);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return forked;
    }
    forked.pid = child;
    forked.socket = channel(ends[0]);
    // The program stops a session through this descriptor, which names this
    // process and no other, also once it has ended.
    forked.process = int(syscall(SYS_pidfd_open, child, 0));
    if (forked.process < 0) {
        kill(child, SIGKILL);
        forked.forget();
    }
    return forked;
}

// A word the program reads from this process as it reads a picture's pixels
// from a session, to learn at once whether it can.
uint64_t const& token()
{
    static uint64_t const value = std::random_device {}() | (uint64_t(std::random_device {}()) << 32) | 1;
    return value;
}

} // namespace

void decoding_work(channel& program, kind what, request const& asked, unsigned char const* data, std::size_t size)
{
    if (what == kind::identify)
        identify(program, data, size);
    else
        decode(program, asked, data, size);
}

int serve(int control_fd, pid_t program_pid, session_work work)
{
    // The server dies with the program, also when it is stopped.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program_pid)
        return 1;
    // Everything a session would otherwise set up itself, once: the
    // libraries and their plugins, the count of processors (a file read,
    // which a session may not make), libtiff's messages routed as the
    // program routes its own. Nothing here may start a thread: a process
    // with threads cannot be forked soundly.
    image_freeimage::init();
    raw_import_format();
    loops::worker_count();
    install_libtiff_message_handlers(true);
    // libseccomp asks the system what it offers the first time it makes a
    // filter: asked here, each session's own filter costs next to nothing.
    if (!prepare_sandbox())
        return 1;
    make_warm_up_pictures();
    std::signal(SIGPIPE, SIG_IGN);
    // Sessions are reaped by the system.
    std::signal(SIGCHLD, SIG_IGN);

    channel program(control_fd);
    hello greeting;
    greeting.token_address = uint64_t(reinterpret_cast<uintptr_t>(&token()));
    greeting.token = token();
    if (!program.send(kind::hello, greeting))
        return 1;
    pid_t const server = getpid();
    // A session waits ready for the next file. The next is forked as soon
    // as one is handed out, so that it has started its workers when the
    // next file comes; it prepares its memory once the last one handed out
    // has ended.
    session_wanted prepared;
    waiting_session ready;
    int last_handed = -1;
    auto const fill = [&] {
        bool const preparing
            = prepared.pixel_bytes >= large_blocks::smallest || prepared.file_bytes >= large_blocks::smallest;
        if (!ready)
            ready = fork_session(server, prepared, preparing ? last_handed : -1, work);
    };
    fill();
    for (;;) {
        pollfd watched[2] { { program.fd(), POLLIN, 0 }, { last_handed, POLLIN, 0 } };
        if (poll(watched, last_handed >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (last_handed >= 0 && watched[1].revents != 0) {
            close(last_handed);
            last_handed = -1;
        }
        if (watched[0].revents == 0)
            continue;
        frame asked;
        session_wanted wanted;
        if (!program.receive(asked, sizeof wanted))
            return 0;
        if (asked.what != kind::session || asked.fds.size() != 3 || !asked.read(wanted))
            continue;
        prepared = wanted;
        // The session waiting, else (one that died while it waited) one
        // forked now.
        waiting_session handed;
        for (int attempt = 0; attempt < 2 && !handed; ++attempt) {
            fill();
            waiting_session next = std::move(ready);
            if (next && next.socket.send(kind::session, nullptr, 0, asked.fds))
                handed = std::move(next);
        }
        asked = frame();
        bool const told = handed ? program.send(kind::started, started { handed.pid, 0 }, { handed.process })
                                 : program.send(kind::started, started {});
        if (handed) {
            if (last_handed >= 0)
                close(last_handed);
            last_handed = std::exchange(handed.process, -1);
        }
        handed.forget();
        if (!told)
            return 0;
        fill();
    }
}

} // namespace hv::decoder
