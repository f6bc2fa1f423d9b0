// The bounds the decoder process sets on itself: limits that follow the
// stated picture, and a filter that leaves decoding its memory, threads and
// descriptors but opens no file, reaches no network and starts no process.
// Each check runs in a child of its own, which the filter stays with.
#include "hv/io/decoder/sandbox.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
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

TEST(decoder_sandbox, decoding_keeps_memory_threads_and_its_descriptors)
{
    ASSERT_TRUE(decoder::compile_filters());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int const status = in_child([&] {
        if (!decoder::enter_sandbox())
            return 1;
        std::atomic<int> ran { 0 };
        std::thread worker([&] { ran = 1; });
        worker.join();
        void* const memory = mmap(nullptr, 8 * mb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED || ran != 1)
            return 2;
        static_cast<char*>(memory)[8 * mb - 1] = 1;
        char const said[] = "decoded";
        return write(ends[1], said, sizeof said) == long(sizeof said) ? 0 : 3;
    });
    close(ends[1]);
    char heard[16] = {};
    EXPECT_EQ(read(ends[0], heard, sizeof heard), 8);
    close(ends[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(decoder_sandbox, no_file_network_process_or_executable_memory)
{
    ASSERT_TRUE(decoder::compile_filters());
    struct attempt {
        char const* what;
        std::function<long()> call;
    };
    attempt const attempts[] = {
        { "open a file", [] { return long(open("/etc/hostname", O_RDONLY)); } },
        { "create a file", [] { return long(open("/tmp/hv-sandbox-probe", O_CREAT | O_WRONLY, 0600)); } },
        { "a socket", [] { return long(socket(AF_INET, SOCK_STREAM, 0)); } },
        { "a local socket", [] { return long(socket(AF_UNIX, SOCK_STREAM, 0)); } },
        { "a process", [] { return long(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0)); } },
        { "a program", [] {
             char const* const argv[] = { "/bin/true", nullptr };
             return long(syscall(SYS_execve, "/bin/true", argv, nullptr));
         } },
        { "executable memory", [] {
             void* const m = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return m == MAP_FAILED ? -1L : 0L;
         } },
        { "memory made executable", [] {
             void* const m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return m == MAP_FAILED ? 0L : long(mprotect(m, 4096, PROT_READ | PROT_EXEC));
         } },
    };
    for (attempt const& a : attempts) {
        SCOPED_TRACE(a.what);
        int const status = in_child([&] { return !decoder::enter_sandbox() ? 1 : refused(a.call()) ? 0 : 2; });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_NE(access("/tmp/hv-sandbox-probe", F_OK), 0);
}

TEST(decoder_sandbox, limits_hold_and_cannot_be_raised_once_sealed)
{
    ASSERT_TRUE(decoder::compile_filters());
    // Processor time runs out: the system ends the process.
    int const spun = in_child([] {
        decoder::limits bounds;
        bounds.cpu_seconds = 1;
        if (!decoder::apply_limits(bounds) || !decoder::enter_sandbox())
            return 1;
        for (volatile uint64_t i = 0;; ++i) {
        }
    });
    ASSERT_TRUE(WIFSIGNALED(spun)) << spun;
    EXPECT_TRUE(WTERMSIG(spun) == SIGXCPU || WTERMSIG(spun) == SIGKILL) << WTERMSIG(spun);

    int const sealed = in_child([] {
        decoder::limits bounds;
        bounds.cpu_seconds = 30;
        if (!decoder::apply_limits(bounds) || !decoder::enter_sandbox())
            return 1;
        // Raised before the seal, as a session does for its decode.
        bounds.cpu_seconds = 60;
        if (!decoder::apply_limits(bounds) || !decoder::seal_limits())
            return 2;
        rlimit any { RLIM_INFINITY, RLIM_INFINITY };
        return refused(setrlimit(RLIMIT_CPU, &any)) && refused(setrlimit(RLIMIT_AS, &any)) ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(sealed)) << sealed;
    EXPECT_EQ(WEXITSTATUS(sealed), 0);

#if !defined(TW_ADDRESS_SANITIZER)
    // Address space beyond the bound cannot be had.
    int const flooded = in_child([] {
        decoder::limits bounds;
        bounds.cpu_seconds = 30;
        bounds.address_space = decoder::mapped_bytes() + 256 * mb;
        if (!decoder::apply_limits(bounds) || !decoder::enter_sandbox())
            return 1;
        void* const small = std::malloc(64 * mb);
        void* const large = std::malloc(1024 * mb);
        return small && !large ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(flooded)) << flooded;
    EXPECT_EQ(WEXITSTATUS(flooded), 0);
#endif
}
