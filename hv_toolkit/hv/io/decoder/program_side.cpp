#include "hv/io/decoder/program_side.h"

#include "hv/core/large_blocks.h"
#include "hv/image/image_threaded_process.h"
#include "hv/io/decoder/bitmap_metadata.h"
#include "hv/io/decoder/sandbox.h"
#include "hv/io/decoder/visible_output.h"
#include "hv/io/jpeg_layout.h"
#include "hv/io/raw_import.h"

#include <FreeImage.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

extern char** environ;

namespace hv::decoder {

namespace {

using clock = std::chrono::steady_clock;

constexpr uint64_t mb = uint64_t(1) << 20;

// What the session processes may write to the console in all, per file, as
// it reaches the console; a reader that warns without end is cut off there.
constexpr std::size_t most_output = 256 * 1024;

// How long a server that was just started may take to load its libraries
// and announce itself.
constexpr std::chrono::seconds announce_wait { 30 };

bool runnable(std::string const& path)
{
    struct stat info { };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The folder of the running program.
std::string program_folder()
{
    char exe[PATH_MAX];
    ssize_t const n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string const path(exe, std::size_t(n));
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Starts processes from one thread that lives as long as the program: a
// server ends with the thread that started it, which must not be a thread
// that ends before the program does.
class starter {
public:
    void run(std::function<void()> const& job)
    {
        std::lock_guard<std::mutex> one_at_a_time(callers);
        std::unique_lock<std::mutex> lock(mutex);
        if (!thread_started) {
            std::thread([this] { serve(); }).detach();
            thread_started = true;
        }
        pending = &job;
        wake.notify_all();
        wake.wait(lock, [this] { return pending == nullptr; });
    }

private:
    [[noreturn]] void serve()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending != nullptr; });
            (*pending)();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex callers;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> const* pending = nullptr;
    bool thread_started = false;
};

// Never destroyed: its thread outlives static destruction.
starter& the_starter()
{
    static starter* const s = new starter;
    return *s;
}

// The program's environment for the decoder, with the dynamic linker told
// to bind every symbol as it starts: the server binds them once, and each
// session forked from it finds them bound, where it would bind those it
// calls again in every session.
std::vector<char*> decoder_environment()
{
    static char bind_now[] = "LD_BIND_NOW=1";
    std::vector<char*> variables;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LD_BIND_NOW=", 12) != 0)
            variables.push_back(*variable);
    variables.push_back(bind_now);
    variables.push_back(nullptr);
    return variables;
}

// The decoder program started with the control socket as descriptor 3,
// bound before it runs a single instruction of its own to end with the
// thread that starts it (the starter's, which ends with the program), also
// when it is stopped; its signals as a new program's. argv[0] is the
// program. 0 with errno when it cannot be started.
pid_t start_process(char* const argv[], char* const envp[], int control)
{
    // No handler of the program's may run in the child, which shares its
    // memory until it starts the decoder.
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &kept);
    pid_t const program = getpid();
    pid_t const child = vfork();
    if (child == 0) {
        struct sigaction standard { };
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &standard, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(127);
        if (control == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(control, 3) != 3)
            _exit(127);
        int const nothing = open("/dev/null", O_RDONLY);
        if (nothing != 0 && (nothing < 0 || dup2(nothing, 0) != 0 || close(nothing) != 0))
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    int const error = errno;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    errno = error;
    return child < 0 ? 0 : child;
}

enum class direction { in, out };

// Bytes of another process's memory into this one's, or of this one's into
// the other's; false unless all of them crossed.
bool cross(direction way, pid_t pid, uint64_t remote_address, unsigned char* local_bytes, std::size_t bytes)
{
    while (bytes > 0) {
        iovec local { local_bytes, bytes };
        iovec remote { reinterpret_cast<void*>(uintptr_t(remote_address)), bytes };
        ssize_t const n = way == direction::in ? process_vm_readv(pid, &local, 1, &remote, 1, 0)
                                               : process_vm_writev(pid, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        local_bytes += n;
        remote_address += uint64_t(n);
        bytes -= std::size_t(n);
    }
    return true;
}

std::string seconds_text(std::chrono::milliseconds wall) { return std::to_string((wall.count() + 999) / 1000) + " s"; }

} // namespace

int format_by_signature(unsigned char const* data, std::size_t size)
{
    static unsigned char const png[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (has_jpeg_start(data, size))
        return FIF_JPEG;
    if (size >= sizeof png && std::memcmp(data, png, sizeof png) == 0)
        return FIF_PNG;
    return -1;
}

struct session_process {
    channel socket;
    pid_t pid = 0;
    // The process as a descriptor that names it and no other, also once it
    // has ended.
    int process = -1;
    // The pipes of its standard output and error; -1 once they end.
    std::vector<int> output { -1, -1 };
    // What each of them passes on to the program's console, and whether
    // the last of it ended within a line.
    visible_output shown[2];
    bool within_line[2] = { false, false };
};

namespace {

// Whether the session process has not ended: one that has may have left its
// number to another process.
bool still_running(session_process const& process)
{
    pollfd ended { process.process, POLLIN, 0 };
    return poll(&ended, 1, 0) == 0;
}

void stop(session_process const& process) { syscall(SYS_pidfd_send_signal, process.process, SIGKILL, nullptr, 0); }

} // namespace

struct server::state {
    std::string path;
    std::mutex mutex;
    pid_t pid = 0;
    channel control;
    bool announced = false;
    session_wanted memory;

    bool spawn(std::string& why)
    {
        if (path.empty()) {
            why = "no image decoder program was found (hv_decoder beside the program, in the build folder, or at "
                  "HV_DECODER)";
            return false;
        }
        if (!runnable(path)) {
            why = "the image decoder " + path + " is not a program that can be run";
            return false;
        }
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            why = std::string("no socket for the image decoder: ") + std::strerror(errno);
            return false;
        }
        std::string const program = std::to_string(getpid());
        char* const argv[] = { const_cast<char*>(path.c_str()), const_cast<char*>(program.c_str()), nullptr };
        std::vector<char*> const envp = decoder_environment();
        the_starter().run([&] { pid = start_process(argv, envp.data(), ends[1]); });
        close(ends[1]);
        if (pid <= 0) {
            close(ends[0]);
            pid = 0;
            why = "the image decoder " + path + " could not be started: " + std::strerror(errno);
            return false;
        }
        control = channel(ends[0]);
        announced = false;
        return true;
    }

    // The server's greeting: its version, and a word of its memory that
    // the program must be able to read, as it reads each session's pixels.
    bool await_greeting(std::string& why, decoder_fault& fault)
    {
        if (announced)
            return true;
        frame answer;
        hello greeting;
        uint64_t token = 0;
        fault = decoder_fault::missing;
        if (!control.receive(answer, sizeof greeting, clock::now() + announce_wait) || answer.what != kind::hello
            || !answer.read(greeting) || greeting.version != protocol_version) {
            why = "the image decoder " + path + " did not announce itself as this program's";
            stop();
            return false;
        }
        if (!cross(
                direction::in, pid, greeting.token_address, reinterpret_cast<unsigned char*>(&token), sizeof token)) {
            why = "the image decoder's memory cannot be read by this program (" + std::string(std::strerror(errno))
                + "), so no picture can cross from it";
            fault = decoder_fault::memory_unreadable;
            stop();
            return false;
        }
        if (token != greeting.token) {
            why = "the image decoder " + path + " does not hold the word of its memory it announced";
            stop();
            return false;
        }
        fault = decoder_fault::none;
        announced = true;
        return true;
    }

    void stop()
    {
        control.close();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
        announced = false;
    }
};

server::server(std::string path)
    : self(std::make_unique<state>())
{
    self->path = std::move(path);
}

server::~server()
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->stop();
}

void server::start()
{
    std::lock_guard<std::mutex> lock(self->mutex);
    std::string ignored;
    if (self->pid == 0)
        self->spawn(ignored);
}

pid_t server::process()
{
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->pid;
}

void server::remember_decoded(uint64_t file_bytes, uint64_t pixel_bytes)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->memory.file_bytes = uint32_t(std::min<uint64_t>(file_bytes, UINT32_MAX));
    self->memory.pixel_bytes = pixel_bytes;
}

bool server::start_session(std::vector<int> const& fds, session_process& out, std::string& why, decoder_fault& fault)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    fault = decoder_fault::none;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (self->pid == 0 && !self->spawn(why)) {
            fault = decoder_fault::missing;
            return false;
        }
        if (!self->await_greeting(why, fault))
            return false;
        frame answer;
        started told;
        if (!self->control.send(kind::session, self->memory, fds)) {
            why = "the image decoder server had ended";
            self->stop();
            continue;
        }
        // A server that does not answer at once is stopped or stalled: it
        // is replaced.
        if (!self->control.receive(answer, sizeof told, clock::now() + session_start_wait)
            || answer.what != kind::started || !answer.read(told)) {
            why = "the image decoder server did not start a session within " + seconds_text(session_start_wait);
            self->stop();
            continue;
        }
        out.process = answer.take_fd();
        out.pid = told.pid;
        if (told.pid <= 0 || out.process < 0) {
            why = "the image decoder server could not start a session";
            return false;
        }
        return true;
    }
    return false;
}

uint64_t server::expected_pixel_bytes()
{
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->memory.pixel_bytes;
}

std::string find_decoder(std::string const& program_folder, std::string const& build_path, char const* named)
{
    for (std::string const& candidate : { program_folder.empty() ? std::string() : program_folder + "/hv_decoder",
             build_path, std::string(named ? named : "") })
        if (runnable(candidate))
            return candidate;
    return {};
}

std::string decoder_path()
{
#ifdef HV_DECODER_BUILD_PATH
    std::string const build_path = HV_DECODER_BUILD_PATH;
#else
    std::string const build_path;
#endif
    static std::string const found = find_decoder(program_folder(), build_path, std::getenv("HV_DECODER"));
    return found;
}

server& program_server()
{
    // Never destroyed: images may be loaded while the program ends.
    static server* const s = new server(decoder_path());
    return *s;
}

void start_server() { program_server().start(); }

session::session(server& through_)
    : through(through_)
{
}

session::~session()
{
    if (reading.joinable())
        reading.join();
    fail({});
}

void session::fail(std::string reason)
{
    if (why.empty())
        why = std::move(reason);
    end(decoding);
}

void session::end(std::unique_ptr<session_process>& process)
{
    if (!process)
        return;
    session_process& p = *process;
    if (p.process >= 0) {
        stop(p);
        close(p.process);
    }
    // What it wrote before it answered is in its pipes already.
    for (int fd : p.output)
        if (fd >= 0)
            pass_on_output(p, fd, true);
    process.reset();
}

bool session::start(session_process& process)
{
    int ends[2];
    int out[2];
    int err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = "no socket for the image decoder";
        return false;
    }
    if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(ends[0]);
        close(ends[1]);
        why = "no pipe for the image decoder";
        return false;
    }
    if (pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0) {
        for (int fd : { ends[0], ends[1], out[0], out[1] })
            close(fd);
        why = "no pipe for the image decoder";
        return false;
    }
    process.socket = channel(ends[0], channel::descriptors::refused);
    process.output = { out[0], err[0] };
    // The session process writes to its ends as it would to a console.
    fcntl(out[1], F_SETFL, 0);
    fcntl(err[1], F_SETFL, 0);
    bool const started = through.start_session({ ends[1], out[1], err[1] }, process, why, fault);
    for (int fd : { ends[1], out[1], err[1] })
        close(fd);
    return started;
}

void session::pass_on_output(session_process& process, int fd, bool last)
{
    std::size_t const which = fd == process.output[0] ? 0 : 1;
    std::ostream& to = which == 0 ? std::cout : std::cerr;
    char bytes[16384];
    for (;;) {
        ssize_t const n = read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        bool const ended = n == 0 || (n < 0 && (errno != EAGAIN || last));
        if (n < 0 && !ended)
            return;
        std::string text;
        std::size_t const room = most_output - std::min(output_passed, most_output);
        bool const whole = ended ? process.shown[which].finish(text, room)
                                 : process.shown[which].append(bytes, std::size_t(n), text, room);
        to.write(text.data(), std::streamsize(text.size()));
        output_passed += text.size();
        if (!text.empty())
            process.within_line[which] = text.back() != '\n';
        // The notice, and the program's own lines after a session's output,
        // start lines of their own.
        bool const first_left_out = !whole && !output_cut;
        if ((first_left_out || ended) && process.within_line[which]) {
            to << '\n';
            process.within_line[which] = false;
        }
        if (first_left_out) {
            to << "(the image decoder's further messages are left out)\n";
            output_cut = true;
            output_passed = most_output;
        }
        to.flush();
        if (ended) {
            close(fd);
            process.output[which] = -1;
            return;
        }
    }
}

bool session::await(
    session_process& process, channel& from, frame& out, std::size_t longest, clock::time_point deadline)
{
    auto const on_output = [this, &process](int fd) { pass_on_output(process, fd); };
    return from.receive(out, longest, deadline, process.output, on_output);
}

std::optional<identified_bytes> session::identify(
    unsigned char const* data, std::size_t size, expected_picture const& expected_of_it)
{
    file_data = data;
    file_size = size;
    expected = expected_of_it;
    int const workers = loops::worker_count();
    request asked;
    asked.size = size;
    asked.workers = workers;
    asked.expected_pixel_bytes = expected.format >= 0 ? expected.pixel_bytes : through.expected_pixel_bytes();
    // A small file's bytes travel with the request, a big one's are written
    // into the session once it has made room: the session takes them once it
    // has warmed up, which on a busy machine can take as long as identifying
    // the file, and is given as long.
    bool const small = size < large_blocks::smallest;
    decoding = std::make_unique<session_process>();
    if (!start(*decoding)) {
        fail(why.empty() ? "the image decoder stopped" : std::string());
        return std::nullopt;
    }
    limits const bounds = identify_limits(0, size, workers);
    clock::time_point const taken_by = clock::now() + bounds.wall;
    if (!decoding->socket.send(kind::bytes, asked, {}, small ? data : nullptr, small ? size : 0, taken_by)) {
        fail("the image decoder stopped before it took the file's bytes");
        return std::nullopt;
    }
    if (!small && !hand_over_bytes(data, size, taken_by))
        return std::nullopt;
    int const format = format_by_signature(data, size);
    if (format >= 0)
        return identified_bytes { format };
    // The answer comes on a socket of its own, from a process of the
    // session's that reads nothing but the file.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fail("no socket for the image decoder");
        return std::nullopt;
    }
    channel answers(ends[0], channel::descriptors::refused);
    bool const asked_to_identify = decoding->socket.send(kind::identify, asked, { ends[1] });
    close(ends[1]);
    frame answer;
    identified found;
    if (!asked_to_identify || !await(*decoding, answers, answer, sizeof found, clock::now() + bounds.wall)
        || answer.what != kind::identified || !answer.read(found)) {
        fail(answers.sent_refused_descriptors() ? "the image decoder answered out of turn"
                                                : "the image decoder stopped while it identified the file");
        return std::nullopt;
    }
    return identified_bytes { found.format, found.raw_width, found.raw_height };
}

bool session::hand_over_bytes(unsigned char const* data, std::size_t size, clock::time_point deadline)
{
    session_process& p = *decoding;
    frame answer;
    room told;
    bool const answered = await(p, p.socket, answer, sizeof told, deadline);
    if (!answered || answer.what != kind::room || !answer.read(told) || (told.address != 0 && told.size != size)) {
        fail(answered || p.socket.sent_refused_descriptors()
                ? "the image decoder answered out of turn"
                : "the image decoder stopped before it took the file's bytes");
        return false;
    }
    if (told.address == 0) {
        memory_short = true;
        fail("the image decoder has no memory for the file's bytes");
        return false;
    }
    // A stretch of 1 MB for each row of the bands, which the workers write
    // side by side.
    constexpr std::size_t stretch = std::size_t(1) << 20;
    std::atomic<bool> whole { still_running(p) };
    if (whole)
        loops::run_row_bands(int((size + stretch - 1) / stretch), int64_t(size), [&](int first, int end) {
            std::size_t const from = std::size_t(first) * stretch;
            std::size_t const bytes = std::min(size, std::size_t(end) * stretch) - from;
            if (!cross(direction::out, p.pid, told.address + from, const_cast<unsigned char*>(data) + from, bytes))
                whole = false;
        });
    if (!whole || !still_running(p)) {
        fail("the image decoder stopped before it took the file's bytes");
        return false;
    }
    return true;
}

decoded_image session::decode(int format, uint64_t width, uint64_t height, unsigned bits, uint64_t undefined_rows,
    uint64_t read_bytes, unsigned sample_bits, bool pixels_later)
{
    decoded_image result;
    result.refusal = image_refusal::damaged;
    if (!decoding)
        return result;
    int const workers = loops::worker_count();
    bool const raw = format == raw_import_format();
    limits const bounds = decode_limits(0, file_size, workers, width, height, bits, raw, read_bytes);
    request asked;
    asked.size = file_size;
    asked.workers = workers;
    asked.format = format;
    asked.width = width;
    asked.height = height;
    asked.undefined_rows = undefined_rows;
    asked.bits = bits;
    asked.sample_bits = sample_bits;
    asked.read_bytes = read_bytes;
    asked.expected_pixel_bytes
        = format == expected.format ? expected.pixel_bytes : widest_working_pixels(format, width, height, sample_bits);
    frame answer;
    decoded told;
    clock::time_point const deadline = clock::now() + bounds.wall;
    if (!decoding->socket.send(kind::decode, asked)
        || !await(*decoding, decoding->socket, answer, sizeof told + most_answer_bytes, deadline)) {
        fail(decoding->socket.sent_refused_descriptors() ? "the image decoder answered out of turn"
                : clock::now() >= deadline ? "the image decoder took longer than " + seconds_text(bounds.wall)
                                           : "the image decoder stopped");
        return result;
    }
    if (answer.what != kind::decoded || !answer.read(told) || told.refusal < int32_t(image_refusal::none)
        || told.refusal > int32_t(image_refusal::too_large)) {
        fail("the image decoder answered out of turn");
        return result;
    }
    result.bits = told.bits;
    result.refusal = image_refusal(told.refusal);
    if (result.refusal != image_refusal::none) {
        fail({});
        return result;
    }
    result.refusal = image_refusal::damaged;
    // The working pixels of the picture the decoder made: no larger than the
    // widest store the format's reader makes of the stated picture.
    // Rows that lie in the file are taken from the program's own bytes,
    // within them, where the spans say: 16-bit words in their order.
    uint64_t const spans_length = uint64_t(told.spans) * sizeof(rows_in_file::span);
    uint64_t const tail = uint64_t(told.icc_length) + told.metadata_length + spans_length;
    uint64_t const held = answer_bytes_held(told.icc_length, told.metadata_length, spans_length);
    bool const in_file_shaped = told.spans == 0
        || (told.pixels_address == 0 && told.bytes_per_pixel == 8 && told.spans <= uint32_t(told.height)
            && told.swapped <= 1);
    bool const shaped = (told.bytes_per_pixel == 4 || told.bytes_per_pixel == 8) && told.width > 0 && told.height > 0
        && uint64_t(told.pitch) == (uint64_t(told.width) * told.bytes_per_pixel + 3) / 4 * 4
        && uint64_t(told.pitch) * uint64_t(told.height) <= widest_working_pixels(format, width, height, sample_bits)
        && in_file_shaped && held <= most_answer_bytes && answer.payload.size() == sizeof told + tail;
    if (!shaped) {
        fail("the image decoder answered out of turn");
        return result;
    }
    image_freeimage pixels = image_freeimage::unfilled(told.width, told.height, int(told.bytes_per_pixel));
    if (!pixels) {
        fail({});
        result.refusal = image_refusal::too_large;
        return result;
    }
    // The answer is held no longer than its tags take to lay: the profile is
    // copied out first, and what the tags take counts with both.
    unsigned char const* const profile = answer.payload.data() + sizeof told;
    std::vector<unsigned char> profile_copy(profile, profile + told.icc_length);
    std::optional<rows_in_file> in_file;
    if (told.spans > 0) {
        in_file.emplace();
        in_file->width = uint32_t(told.width);
        in_file->height = uint32_t(told.height);
        in_file->swapped = told.swapped == 1;
        in_file->spans.resize(told.spans);
        std::memcpy(in_file->spans.data(), profile + told.icc_length + told.metadata_length, spans_length);
    }
    metadata_laid const laid = lay_metadata(profile + told.icc_length, told.metadata_length, pixels.get_bitmap(),
        { most_tags, clock::now() + longest_tag_laying, most_answer_bytes - held });
    answer = frame();
    if (!laid.sound) {
        fail("the image decoder answered out of turn");
        return result;
    }
    // Rows read later are read while the caller goes on. The session is
    // stopped as soon as they are: the next session prepares its memory once
    // this one has ended, at once where they lie in the file.
    unsigned char* const rows = FreeImage_GetBits(pixels.get_bitmap());
    auto const take_rows = [this, told, rows, in_file = std::move(in_file)] {
        if (!in_file)
            return read_pixels(told, rows);
        stop(*decoding);
        return widen_rows_in_file(file_data, file_size, *in_file, rows, told.pitch);
    };
    rows_pending = true;
    if (pixels_later && !loops::inside_bands()) {
        reading = std::thread([this, take_rows] {
            read_whole = take_rows();
            stop(*decoding);
        });
    } else {
        read_whole = take_rows();
        if (!pixels_arrived())
            return result;
    }
    if (laid.tags_left_out > 0)
        std::cerr << laid.tags_left_out << " of the image's tags are left out (past " << most_tags << " tags, "
                  << most_answer_bytes / mb << " MB with the profile, or a second)." << std::endl;
    through.remember_decoded(file_size, uint64_t(told.pitch) * uint64_t(told.height));
    result.pixels = std::move(pixels);
    result.icc_profile = std::move(profile_copy);
    result.refusal = image_refusal::none;
    return result;
}

bool session::pixels_arrived()
{
    if (!rows_pending)
        return why.empty();
    if (reading.joinable())
        reading.join();
    rows_pending = false;
    fail(read_whole ? std::string() : "the image decoder's pixels could not be read from it");
    return read_whole;
}

bool session::read_pixels(decoded const& told, unsigned char* rows)
{
    session_process& p = *decoding;
    std::size_t const pitch = told.pitch;
    std::atomic<bool> whole { true };
    loops::run_row_bands(told.height, int64_t(told.width) * told.height, [&](int first, int end) {
        if (!cross(direction::in, p.pid, told.pixels_address + uint64_t(first) * pitch,
                rows + std::size_t(first) * pitch, std::size_t(end - first) * pitch))
            whole = false;
    });
    // The process read from must be the session still.
    return whole && still_running(p);
}

} // namespace hv::decoder
