#include "hv/io/decoder/program_side.h"

#include "hv/core/large_blocks.h"
#include "hv/image/image_threaded_process.h"
#include "hv/io/decoder/bitmap_metadata.h"
#include "hv/io/decoder/sandbox.h"
#include "hv/io/raw_import.h"

#include <FreeImage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

extern char** environ;

namespace hv::decoder {

namespace {

using clock = std::chrono::steady_clock;

constexpr uint64_t mb = uint64_t(1) << 20;

// What the session processes may write to the console in all, per file; a
// reader that warns without end is cut off there.
constexpr std::size_t most_output = 256 * 1024;

bool runnable(std::string const& path)
{
    struct stat info {};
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

// The server: started at the first session, started again after it died.
class server {
public:
    // Sends a session's descriptors; false, with the reason, when no server
    // can be had.
    bool start_session(std::vector<int> const& fds, std::string& why)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!control && !start(why))
                return false;
            if (control.send(kind::session, uint64_t(0), fds))
                return true;
            stop();
        }
        why = "the image decoder does not take requests";
        return false;
    }

    // After a session found no process behind its request: the server may
    // have died with the request in its queue.
    void check()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            control.close();
        }
    }

    pid_t process()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pid;
    }

private:
    bool start(std::string& why)
    {
        std::string const path = decoder_path();
        if (path.empty()) {
            why = "no image decoder program was found (hv_decoder beside the program, in the build folder, or at "
                  "HV_DECODER)";
            return false;
        }
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            why = std::string("no socket for the image decoder: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Signals blocked or ignored by the program's threads are not the
        // decoder's.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* const argv[] = { const_cast<char*>(path.c_str()), nullptr };
        int const spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        if (spawned != 0) {
            close(ends[0]);
            pid = 0;
            why = "the image decoder " + path + " could not be started: " + std::strerror(spawned);
            return false;
        }
        control = channel(ends[0]);
        frame answer;
        hello greeting;
        if (!control.receive(answer, sizeof greeting, clock::now() + std::chrono::seconds(30))
            || answer.what != kind::hello || !answer.read(greeting) || greeting.version != protocol_version) {
            why = "the image decoder " + path + " did not announce itself as this program's";
            stop();
            return false;
        }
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
    }

    std::mutex mutex;
    pid_t pid = 0;
    channel control;
};

// Never destroyed: images may be loaded while the program ends.
server& the_server()
{
    static server* const s = new server;
    return *s;
}

std::string seconds_text(std::chrono::milliseconds wall)
{
    return std::to_string((wall.count() + 999) / 1000) + " s";
}

} // namespace

std::string find_decoder(std::string const& program_folder, std::string const& build_path, char const* named)
{
    for (std::string const& candidate :
        { program_folder.empty() ? std::string() : program_folder + "/hv_decoder", build_path,
            std::string(named ? named : "") })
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

pid_t server_process() { return the_server().process(); }

session::session() = default;

session::~session()
{
    end_process();
    for (lent_block const& b : blocks_lent)
        large_blocks::release(b.memory, b.bytes);
    large_blocks::release(input_copy, input_size);
}

void session::fail(std::string reason)
{
    if (why.empty())
        why = std::move(reason);
    end_process();
}

void session::end_process()
{
    if (process >= 0) {
        syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
        // Blocks it could write to go back to the program only once its
        // mappings are gone with it: its descriptor turns readable then.
        // The file's bytes it could only read.
        if (!blocks_lent.empty()) {
            pollfd ended { process, POLLIN, 0 };
            while (poll(&ended, 1, 10000) < 0 && errno == EINTR) {
            }
        }
        close(process);
        process = -1;
    }
    for (int& fd : output)
        if (fd >= 0) {
            pass_on_output(fd);
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    socket.close();
}

bool session::open()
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
    socket = channel(ends[0]);
    output = { out[0], err[0] };
    // The session process writes to its ends as it would to a console.
    fcntl(out[1], F_SETFL, 0);
    fcntl(err[1], F_SETFL, 0);
    bool const sent = the_server().start_session({ ends[1], out[1], err[1] }, why);
    for (int fd : { ends[1], out[1], err[1] })
        close(fd);
    if (!sent) {
        end_process();
        return false;
    }
    return true;
}

void session::pass_on_output(int fd)
{
    std::size_t const which = fd == output[0] ? 0 : 1;
    char text[16384];
    for (;;) {
        ssize_t const n = read(fd, text, sizeof text);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            close(fd);
            output[which] = -1;
            return;
        }
        if (n < 0)
            return;
        std::ostream& to = which == 0 ? std::cout : std::cerr;
        std::size_t const room = most_output - std::min(output_passed, most_output);
        to.write(text, std::streamsize(std::min(std::size_t(n), room)));
        if (std::size_t(n) > room && room > 0)
            to << "\n(the image decoder's further messages are left out)\n";
        output_passed += std::size_t(n);
        to.flush();
    }
}

bool session::await(frame& out, std::size_t longest, clock::time_point deadline, uint64_t lend_allowance)
{
    auto const on_output = [this](int fd) { pass_on_output(fd); };
    for (;;) {
        if (!socket.receive(out, longest, deadline, output, on_output))
            return false;
        if (out.what != kind::lend)
            return true;
        // Memory for the pixels, within what the stated picture allows.
        lend asked;
        void* block = nullptr;
        if (out.read(asked) && asked.bytes > 0 && lent_total <= lend_allowance
            && asked.bytes <= lend_allowance - lent_total)
            block = large_blocks::acquire_shared(std::size_t(asked.bytes));
        if (!block) {
            if (!socket.send(kind::lent, lent {}))
                return false;
            continue;
        }
        blocks_lent.push_back({ block, std::size_t(asked.bytes) });
        lent_total += asked.bytes;
        if (!socket.send(kind::lent, lent { asked.bytes }, { large_blocks::descriptor(block) }))
            return false;
    }
}

std::optional<identified_bytes> session::identify(unsigned char const* data, std::size_t size)
{
    if (!open())
        return std::nullopt;
    file_size = size;
    int fd = large_blocks::descriptor(data);
    if (fd < 0) {
        input_copy = large_blocks::acquire_shared(size);
        if (!input_copy) {
            fail("no memory to hand the file to the image decoder");
            return std::nullopt;
        }
        input_size = size;
        std::memcpy(input_copy, data, size);
        fd = large_blocks::descriptor(input_copy);
    }
    // The session process gets the bytes to read only.
    int const readable = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) {
        fail("the file's bytes cannot be handed to the image decoder");
        return std::nullopt;
    }
    // The request waits in the socket while the session process starts.
    int const workers = loops::worker_count();
    limits const bounds = identify_limits(0, size, workers);
    bool const sent = socket.send(kind::identify, decoder::identify { size, workers }, { readable });
    close(readable);
    if (!sent) {
        fail("the image decoder did not start a session");
        return std::nullopt;
    }
    frame greeting;
    if (!await(greeting, sizeof(hello), clock::now() + std::chrono::seconds(30), 0) || greeting.what != kind::hello
        || (process = greeting.take_fd()) < 0) {
        the_server().check();
        fail("the image decoder did not start a session");
        return std::nullopt;
    }
    frame answer;
    identified found;
    if (!await(answer, sizeof found, clock::now() + bounds.wall, 0) || answer.what != kind::identified
        || !answer.read(found)) {
        fail("the image decoder stopped while it identified the file");
        return std::nullopt;
    }
    return identified_bytes { found.format, found.raw_width, found.raw_height };
}

decoded_image session::decode(int format, uint64_t width, uint64_t height, unsigned bits, uint64_t undefined_rows)
{
    decoded_image result;
    result.refusal = image_refusal::damaged;
    if (!socket)
        return result;
    bool const raw = format == raw_import_format();
    limits const bounds = decode_limits(0, file_size, loops::worker_count(), width, height, bits, raw);
    // The working pixels at most twice over (placed once more where the
    // reader's own were not lent), and a margin.
    uint64_t const pixels = width * height;
    uint64_t const allowance = (pixels > UINT64_MAX / 32 ? UINT64_MAX / 2 : pixels * 16) + 64 * mb;
    frame answer;
    decoded told;
    // The working pixels of the stated picture go with the request, so that
    // a decode of the size stated asks for nothing more.
    std::vector<int> first_block;
    uint64_t const working = (bits > 32 || raw ? 8 : 4) * width;
    uint64_t const rows_bytes = (working + 3) / 4 * 4;
    uint64_t first_bytes = 0;
    if (width > 0 && height > 0 && rows_bytes <= allowance / height) {
        first_bytes = rows_bytes * height;
        if (void* block = large_blocks::acquire_shared(std::size_t(first_bytes))) {
            blocks_lent.push_back({ block, std::size_t(first_bytes) });
            lent_total = first_bytes;
            first_block.push_back(large_blocks::descriptor(block));
        } else {
            first_bytes = 0;
        }
    }
    clock::time_point const deadline = clock::now() + bounds.wall;
    if (!socket.send(
            kind::decode, decoder::decode { format, width, height, bits, undefined_rows, first_bytes }, first_block)
        || !await(answer, sizeof told + 2 * most_metadata_bytes, deadline, allowance)) {
        fail(clock::now() >= deadline ? "the image decoder took longer than " + seconds_text(bounds.wall)
                                      : "the image decoder stopped");
        return result;
    }
    end_process();
    if (answer.what != kind::decoded || !answer.read(told)) {
        why = "the image decoder answered out of turn";
        return result;
    }
    auto const refusal = image_refusal(told.refusal);
    if (told.refusal < int32_t(image_refusal::none) || told.refusal > int32_t(image_refusal::too_large)) {
        why = "the image decoder answered out of turn";
        return result;
    }
    result.bits = told.bits;
    result.refusal = refusal;
    if (refusal != image_refusal::none)
        return result;
    result.refusal = image_refusal::damaged;
    uint64_t const tail = uint64_t(told.icc_length) + told.metadata_length;
    if (told.block >= blocks_lent.size() || (told.bytes_per_pixel != 4 && told.bytes_per_pixel != 8)
        || answer.payload.size() != sizeof told + tail) {
        why = "the image decoder answered out of turn";
        return result;
    }
    lent_block const held = blocks_lent[told.block];
    blocks_lent.erase(blocks_lent.begin() + told.block);
    result.pixels
        = image_freeimage::over_block(held.memory, held.bytes, told.width, told.height, int(told.bytes_per_pixel));
    unsigned char const* const profile = answer.payload.data() + sizeof told;
    if (!result.pixels
        || !lay_metadata(profile + told.icc_length, told.metadata_length, result.pixels.get_bitmap())) {
        result.pixels = image_freeimage();
        why = "the image decoder answered out of turn";
        return result;
    }
    result.icc_profile.assign(profile, profile + told.icc_length);
    result.refusal = image_refusal::none;
    return result;
}

} // namespace hv::decoder
