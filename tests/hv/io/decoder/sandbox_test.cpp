// The bounds a session of the decoder sets on itself: limits that follow the
// stated picture, hard as well as soft, which hold and cannot be raised; and
// a filter that leaves decoding its memory, the threads it started before
// and its descriptors but opens no file, reaches no network, starts no
// thread or process, signals no other process and touches no other
// process's limits. Each check runs in a child of its own, which the filter
// stays with.
#include "hv/io/decoder/sandbox.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace decoder = hv::decoder;

namespace {

constexpr uint64_t mb = uint64_t(1) << 20;

// The child's status: what body returned as its exit code, or the signal
// that ended it.
int in_child(std::function<int()> const& body)
{
    pid_t const child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool refused(long result) { return result < 0 && errno == EPERM; }

// A session's bounds: generous, so that only what is checked can fail.
decoder::limits roomy()
{
    decoder::limits bounds;
    bounds.cpu_seconds = 30;
    return bounds;
}

// body's exit code, run in a child inside the sandbox with these bounds.
int sandboxed(std::function<int()> const& body, decoder::limits const& bounds = roomy())
{
    return in_child([&] { return !decoder::prepare_sandbox() || !decoder::enter_sandbox(bounds) ? 90 : body(); });
}

void expect_exit_code(int status, int code)
{
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), code);
}

} // namespace

TEST(decoder_sandbox, limits_follow_the_stated_picture)
{
    decoder::limits const small = decoder::decode_limits(100 * mb, mb, 8, 640, 480, 24, false);
    decoder::limits const large = decoder::decode_limits(100 * mb, mb, 8, 16000, 16000, 24, false);
    decoder::limits const raw = decoder::decode_limits(100 * mb, mb, 8, 6000, 4000, 48, true);
    decoder::limits const picture = decoder::decode_limits(100 * mb, mb, 8, 6000, 4000, 48, false);
    decoder::limits const identify = decoder::identify_limits(100 * mb, mb, 8);
    EXPECT_LT(small.cpu_seconds, large.cpu_seconds);
    EXPECT_LT(picture.cpu_seconds, raw.cpu_seconds);
    EXPECT_LE(small.cpu_seconds, 3u);
    EXPECT_LE(identify.cpu_seconds, 3u);
    for (decoder::limits const& l : { small, large, raw, picture, identify })
        EXPECT_GT(l.wall.count(), int64_t(l.cpu_seconds) * 1000);
    // A file's bytes bring time of their own (a reader copies a large
    // profile several times over): a second for every 2 MB.
    EXPECT_GE(decoder::identify_limits(100 * mb, 70 * mb, 8).cpu_seconds, 2u + 35u);
    EXPECT_GE(decoder::decode_limits(100 * mb, 70 * mb, 8, 37, 23, 24, false).cpu_seconds, 2u + 35u);
#if !defined(TW_ADDRESS_SANITIZER)
    // The stated pixels as decoded and once more as working pixels, above
    // what is mapped already; never near a machine's memory for a small one.
    EXPECT_GE(large.address_space, 100 * mb + uint64_t(16000) * 16000 * (3 + 8));
    EXPECT_LT(small.address_space, 1024 * mb);
    EXPECT_LT(identify.address_space, 1024 * mb);
    EXPECT_GT(raw.address_space, picture.address_space);
    // Sizes that overflow are as large as can be, never small.
    EXPECT_EQ(decoder::decode_limits(0, 0, 1, UINT64_MAX, UINT64_MAX, 64, false).address_space, UINT64_MAX);
#else
    EXPECT_EQ(large.address_space, 0u);
#endif
}

// Only the bytes the readers take in bring a second for every 2 MB: what the
// checks withheld from them, or found past the file's end, is only walked
// over, and a file of 200 MB whose readers take in 1 MB gets a tenth of the
// time of one they take in whole.
TEST(decoder_sandbox, withheld_bytes_bring_little_time)
{
    decoder::limits const flood = decoder::decode_limits(100 * mb, 200 * mb, 8, 37, 23, 24, false, mb);
    decoder::limits const whole = decoder::decode_limits(100 * mb, 200 * mb, 8, 37, 23, 24, false);
    EXPECT_GE(whole.cpu_seconds, 2u + 100u);
    EXPECT_LE(flood.cpu_seconds, whole.cpu_seconds / 10);
    EXPECT_LT(flood.wall, whole.wall);
    EXPECT_EQ(decoder::decode_limits(100 * mb, 70 * mb, 8, 37, 23, 24, false, 200 * mb).cpu_seconds,
        decoder::decode_limits(100 * mb, 70 * mb, 8, 37, 23, 24, false).cpu_seconds);
}

TEST(decoder_sandbox, decoding_keeps_memory_threads_and_its_descriptors)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int const status = in_child([&] {
        // A worker started before reads its own stack and processors once
        // bounded, as the address sanitizer does for each thread it sees.
        std::atomic<int> stage { 0 };
        std::thread worker([&] {
            while (stage != 1) { }
            pthread_attr_t own;
            if (pthread_getattr_np(pthread_self(), &own) == 0) {
                pthread_attr_destroy(&own);
                stage = 2;
            } else {
                stage = 3;
            }
        });
        bool const bounded = decoder::prepare_sandbox() && decoder::enter_sandbox(roomy());
        stage = 1;
        worker.join();
        if (!bounded)
            return 90;
        void* const memory = mmap(nullptr, 8 * mb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED || stage != 2 || madvise(memory, 8 * mb, MADV_HUGEPAGE) != 0)
            return 2;
        static_cast<char*>(memory)[8 * mb - 1] = 1;
        // Its own limits and processors it may read, and signal its own
        // threads.
        rlimit cpu {};
        cpu_set_t processors;
        struct stat pipe_end { };
        if (getrlimit(RLIMIT_CPU, &cpu) != 0 || sched_getaffinity(0, sizeof processors, &processors) != 0
            || syscall(SYS_tgkill, getpid(), gettid(), 0) != 0 || fcntl(ends[1], F_GETFL) < 0
            || syscall(SYS_fstat, ends[1], &pipe_end) != 0 || !S_ISFIFO(pipe_end.st_mode))
            return 3;
        char const said[] = "decoded";
        return write(ends[1], said, sizeof said) == long(sizeof said) ? 0 : 4;
    });
    close(ends[1]);
    char heard[16] = {};
    EXPECT_EQ(read(ends[0], heard, sizeof heard), 8);
    close(ends[0]);
    expect_exit_code(status, 0);
}

// Nor is a file looked at by its path: its size, owner and times, those of
// the system's password hashes included, whatever the flags or the
// descriptor the path is resolved from.
TEST(decoder_sandbox, no_file_network_process_or_executable_memory)
{
    int const root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    struct attempt {
        char const* what;
        std::function<long()> call;
    };
    auto const looked_at = [](int from, char const* path, int flags) {
        return [from, path, flags] {
            struct stat info { };
            return long(syscall(SYS_newfstatat, from, path, &info, flags));
        };
    };
    attempt const attempts[] = {
        { "open a file", [] { return long(open("/etc/hostname", O_RDONLY)); } },
        { "a file's state", looked_at(AT_FDCWD, "/etc/shadow", 0) },
        { "a file's state, its path given as empty", looked_at(AT_FDCWD, "/etc/shadow", AT_EMPTY_PATH) },
        { "a file's state from a folder it holds", looked_at(root, "etc/shadow", AT_EMPTY_PATH) },
        { "a link's state", looked_at(AT_FDCWD, "/etc/shadow", AT_SYMLINK_NOFOLLOW) },
        { "a file's extended state",
            [] {
                struct statx info { };
                return long(syscall(SYS_statx, AT_FDCWD, "/etc/shadow", 0, STATX_BASIC_STATS, &info));
            } },
        { "create a file", [] { return long(open("/tmp/hv-sandbox-probe", O_CREAT | O_WRONLY, 0600)); } },
        { "a socket", [] { return long(socket(AF_INET, SOCK_STREAM, 0)); } },
        { "a local socket", [] { return long(socket(AF_UNIX, SOCK_STREAM, 0)); } },
        { "a process", [] { return long(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0)); } },
        { "a program",
            [] {
                char const* const argv[] = { "/bin/true", nullptr };
                return long(syscall(SYS_execve, "/bin/true", argv, nullptr));
            } },
        { "executable memory",
            [] {
                void* const m = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                return m == MAP_FAILED ? -1L : 0L;
            } },
        { "memory made executable",
            [] {
                void* const m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                return m == MAP_FAILED ? 0L : long(mprotect(m, 4096, PROT_READ | PROT_EXEC));
            } },
    };
    for (attempt const& a : attempts) {
        SCOPED_TRACE(a.what);
        expect_exit_code(sandboxed([&] { return refused(a.call()) ? 0 : 2; }), 0);
    }
    EXPECT_NE(access("/tmp/hv-sandbox-probe", F_OK), 0);
    close(root);
}

// The threads of the C library and threads with namespaces of their own or
// another parent alike, and advice that takes pages of the machine offline
// or merges them with other processes' pages (given no page, where it would
// take one offline if let through).
TEST(decoder_sandbox, no_thread_starts_and_no_memory_advice_beyond_decodings)
{
    // A mount namespace cannot be had with the file system's attributes
    // shared.
    int const thread = CLONE_VM | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
    struct attempt {
        char const* what;
        std::function<long()> call;
    };
    auto const clone_thread = [](int flags) {
        return [flags] {
            std::size_t const size = std::size_t(64) << 10;
            void* const stack
                = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            return stack == MAP_FAILED
                ? 0L
                : long(clone([](void*) { return 0; }, static_cast<char*>(stack) + size, flags, nullptr));
        };
    };
    auto const advise = [](int advice, std::size_t length) {
        return [advice, length] {
            void* const m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            return m == MAP_FAILED ? 0L : long(madvise(m, length, advice));
        };
    };
    attempt const attempts[] = {
        { "a thread",
            [] {
                pthread_t started;
                int const error = pthread_create(
                    &started, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
                if (error == 0)
                    pthread_join(started, nullptr);
                errno = error;
                return error == 0 ? 0L : -1L;
            } },
        { "a thread as the C library makes one", clone_thread(thread | CLONE_FS | CLONE_SYSVSEM) },
        { "a thread in a network namespace", clone_thread(thread | CLONE_NEWNET) },
        { "a thread in a mount namespace", clone_thread(thread | CLONE_NEWNS) },
        { "a thread in a host name namespace", clone_thread(thread | CLONE_NEWUTS) },
        { "a thread in an IPC namespace", clone_thread(thread | CLONE_NEWIPC) },
        { "a thread in a control group namespace", clone_thread(thread | CLONE_NEWCGROUP) },
        { "a thread of another parent", clone_thread(thread | CLONE_PARENT) },
        { "pages poisoned", advise(MADV_HWPOISON, 0) },
        { "pages merged with others", advise(MADV_MERGEABLE, 4096) },
    };
    for (attempt const& a : attempts) {
        SCOPED_TRACE(a.what);
        expect_exit_code(sandboxed([&] { return refused(a.call()) ? 0 : 2; }), 0);
    }
}

// A session starts its workers before it is bounded (to copy the file's
// bytes): the filter holds for them as well.
TEST(decoder_sandbox, threads_started_before_are_filtered_too)
{
    int const status = in_child([] {
        std::atomic<int> stage { 0 };
        bool opened_refused = false;
        std::thread early([&] {
            stage = 1;
            while (stage != 2) { }
            opened_refused = refused(open("/etc/hostname", O_RDONLY));
        });
        while (stage != 1) { }
        if (!decoder::prepare_sandbox() || !decoder::enter_sandbox(roomy()))
            return 90;
        stage = 2;
        early.join();
        return opened_refused ? 0 : 2;
    });
    expect_exit_code(status, 0);
}

// What a session taken over by a reader's bug would try against the program
// that started it: here, the test process.
TEST(decoder_sandbox, no_other_process_is_signalled_or_has_its_limits_changed)
{
    pid_t const program = getpid();
    rlimit const files_before = [] {
        rlimit r {};
        getrlimit(RLIMIT_NOFILE, &r);
        return r;
    }();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    struct attempt {
        char const* what;
        std::function<long()> call;
    };
    attempt const attempts[] = {
        { "kill", [&] { return long(kill(program, SIGKILL)); } },
        { "tgkill", [&] { return long(syscall(SYS_tgkill, program, program, SIGKILL)); } },
        { "tkill", [&] { return long(syscall(SYS_tkill, program, SIGKILL)); } },
        { "tkill of itself", [] { return long(syscall(SYS_tkill, gettid(), 0)); } },
        { "a queued signal",
            [&] {
                siginfo_t info {};
                info.si_code = SI_QUEUE;
                return long(syscall(SYS_rt_sigqueueinfo, program, SIGKILL, &info));
            } },
        { "an owner for its socket's signals", [&] { return long(fcntl(ends[1], F_SETOWN, program)); } },
        { "a signal chosen for its socket", [&] { return long(fcntl(ends[1], F_SETSIG, SIGKILL)); } },
        { "the program's limits",
            [&] {
                rlimit const few { 8, 8 };
                return long(prlimit(program, RLIMIT_NOFILE, &few, nullptr));
            } },
        { "the program's limits read",
            [&] {
                rlimit read {};
                return long(prlimit(program, RLIMIT_NOFILE, nullptr, &read));
            } },
    };
    for (attempt const& a : attempts) {
        SCOPED_TRACE(a.what);
        expect_exit_code(sandboxed([&] { return refused(a.call()) ? 0 : 2; }), 0);
    }
    // Nor where another process may run.
    expect_exit_code(sandboxed([&] {
        cpu_set_t processors;
        return sched_getaffinity(program, sizeof processors, &processors) < 0 && errno == ENOSYS ? 0 : 2;
    }),
        0);
    rlimit files_after {};
    getrlimit(RLIMIT_NOFILE, &files_after);
    EXPECT_EQ(files_after.rlim_cur, files_before.rlim_cur);
    close(ends[0]);
    close(ends[1]);
}

TEST(decoder_sandbox, limits_are_hard_from_the_start_and_cannot_be_raised)
{
    expect_exit_code(sandboxed([] {
        for (int resource : { RLIMIT_CPU, RLIMIT_FSIZE, RLIMIT_CORE }) {
            rlimit now {};
            if (getrlimit(resource, &now) != 0 || now.rlim_cur != now.rlim_max)
                return 2;
        }
        rlimit any { RLIM_INFINITY, RLIM_INFINITY };
        rlimit lower { 1, 1 };
        return refused(setrlimit(RLIMIT_CPU, &any)) && refused(setrlimit(RLIMIT_AS, &any))
                && refused(prlimit(0, RLIMIT_CPU, &any, nullptr))
                && refused(prlimit(getpid(), RLIMIT_CPU, &any, nullptr)) && refused(setrlimit(RLIMIT_NOFILE, &lower))
            ? 0
            : 3;
    }),
        0);

    // Processor time runs out: the system ends the process.
    decoder::limits brief;
    brief.cpu_seconds = 1;
    int const spun = sandboxed(
        [] {
            for (volatile uint64_t i = 0;; ++i) { }
            return 0;
        },
        brief);
    ASSERT_TRUE(WIFSIGNALED(spun)) << spun;
    EXPECT_TRUE(WTERMSIG(spun) == SIGXCPU || WTERMSIG(spun) == SIGKILL) << WTERMSIG(spun);

    // No file grows: a descriptor of a regular file it was left can write
    // nothing past its end.
    char name[] = "/tmp/hv-sandbox-file-XXXXXX";
    int const file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    int const grew = sandboxed([&] {
        signal(SIGXFSZ, SIG_IGN);
        return write(file, "x", 1) < 0 && errno == EFBIG ? 0 : 2;
    });
    expect_exit_code(grew, 0);
    struct stat info { };
    ASSERT_EQ(fstat(file, &info), 0);
    EXPECT_EQ(info.st_size, 0);
    close(file);

#if !defined(TW_ADDRESS_SANITIZER)
    // Address space beyond the bound cannot be had.
    decoder::limits narrow = roomy();
    narrow.address_space = decoder::mapped_bytes() + 256 * mb;
    int const flooded = sandboxed(
        [] {
            void* const small = std::malloc(64 * mb);
            void* const large = std::malloc(1024 * mb);
            return small && !large ? 0 : 2;
        },
        narrow);
    expect_exit_code(flooded, 0);
#endif
}

// The README's list of the calls a session may make is the filter's: every
// call the filter lets through on some arguments is named there, and none
// else (pipe2 is let through in the sanitizer builds alone).
TEST(decoder_sandbox, the_readme_names_every_call_the_filter_allows)
{
    std::set<std::string> allowed;
    std::istringstream filter(decoder::filter_text(getpid()));
    std::string call;
    std::regex const names_a_call(R"re(# filter for syscall "(\w+)")re");
    for (std::string line; std::getline(filter, line);) {
        std::smatch found;
        if (std::regex_search(line, found, names_a_call))
            call = found[1];
        else if (line.find("action ALLOW") != std::string::npos)
            allowed.insert(call);
    }
    ASSERT_GT(allowed.size(), 30u);
    EXPECT_EQ(allowed.count("read"), 1u);
    EXPECT_EQ(allowed.count("newfstatat"), 0u);

    std::ifstream readme(TW_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    std::string const all = text.str();
    std::size_t const start = all.find("Its system-call filter");
    std::size_t const end = all.find("Any other call fails", start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string const list = all.substr(start, end - start);
    std::set<std::string> listed;
    std::regex const call_named("`([a-z_0-9]+)`");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), call_named); it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1]);
    allowed.erase("pipe2");
    EXPECT_EQ(listed.erase("pipe2"), 1u);
    EXPECT_EQ(listed, allowed);
}
