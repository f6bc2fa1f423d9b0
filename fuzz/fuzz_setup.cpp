// Set-up shared by every fuzz target: the loaders' diagnostics go nowhere
// (they would only slow the run down), but for the refusals of the image
// decoder process, which a campaign counts. Under the sanitizers an image may
// take at most 64 MiB, so that a file stating a huge size is refused as the
// program refuses one beyond the machine's memory, and inputs are at most a
// few kilobytes: a larger image only fills more memory with the same decoder
// paths, and one of a few hundred megabytes takes longer under the sanitizers
// than a slow machine gives an input before it counts as a hang. Built as the
// program ships (scripts/fuzz-campaign), the loader keeps its own bounds, so
// that its time and memory are the program's.
#include "fuzz/fuzz_setup.h"

#include "hv/io/image_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <streambuf>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_FUZZ_SANITIZED 1
#endif
#endif

#ifdef TW_FUZZ_SANITIZED
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

class nowhere : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Standard error, kept only where it tells of a decoder that gave no answer:
// each line "Can't load …: damaged (the image decoder …)", or "…: the image
// decoder is missing or broken (the image decoder …)", is appended to the
// file named by TW_FUZZ_DECODER_LOG, followed by the last lines written before
// it, indented (the decoder session's relayed messages, which tell a glibc
// heap abort or memory running out from a silent death).
class decoder_deaths : public std::streambuf {
public:
    explicit decoder_deaths(int log)
        : log(log)
    {
    }

    void input_starts() { earlier.clear(); }

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (c == '\n')
            line_ends();
        else if (line.size() < longest_line)
            line.push_back(char(c));
        return c;
    }

    std::streamsize xsputn(char const* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            overflow(traits_type::to_int_type(s[i]));
        return n;
    }

private:
    static constexpr std::size_t longest_line = 300;
    static constexpr std::size_t lines_kept = 6;

    void line_ends()
    {
        if (line.rfind("Can't load ", 0) == 0 && line.find(" (the image decoder") != std::string::npos) {
            std::string record = line + '\n';
            for (std::string const& before : earlier)
                record += "  " + before + '\n';
            // One write to a file opened for appending: the records of
            // parallel jobs do not interleave.
            (void)!write(log, record.data(), record.size());
            earlier.clear();
        } else if (!line.empty()) {
            earlier.push_back(line);
            if (earlier.size() > lines_kept)
                earlier.pop_front();
        }
        line.clear();
    }

    int log;
    std::string line;
    std::deque<std::string> earlier;
};

decoder_deaths* deaths = nullptr;

int64_t memory_limit_bytes = 0;

#ifdef TW_FUZZ_SANITIZED
// The heap the program holds, counted in the sizes it asked for: the
// sanitizers' own memory (shadow, red zones, the quarantine of freed blocks)
// and what libFuzzer keeps between inputs stay out of an input's figure, so
// the bound means what it would mean in the program.
std::atomic<int64_t> live_bytes { 0 };
// What libFuzzer holds before the first input is no input's.
std::atomic<int64_t> input_start_bytes { INT64_MAX / 2 };

void on_malloc(void const volatile*, size_t size)
{
    int64_t const live = live_bytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t const above = live - input_start_bytes.load(std::memory_order_relaxed);
    if (above <= memory_limit_bytes)
        return;
    std::fprintf(stderr, "==tw_fuzz== ERROR: heap over %lld MB: %lld MB above the input's start\n",
        static_cast<long long>(memory_limit_bytes >> 20), static_cast<long long>(above >> 20));
    __sanitizer_print_stack_trace();
    std::abort();
}

// Only blocks the allocator holds are counted off: a block freed twice is the
// sanitizer's to report.
void on_free(void const volatile* block)
{
    if (block && __sanitizer_get_ownership(block))
        live_bytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

void install_memory_bound()
{
    if (!__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free)) {
        std::fprintf(stderr, "tw_fuzz: the heap bound cannot be installed\n");
        std::exit(1);
    }
}

void memory_bound_input_starts()
{
    input_start_bytes.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void memory_bound_input_ends() { }
#else
// Without the sanitizers the process's resident memory is the program's: its
// peak while an input runs, above what it held when the input began (what
// libFuzzer and the libraries hold is no input's), is the input's figure. The
// kernel's peak is set back to the present at each input's start.
int64_t input_start_resident = 0;

// A figure of /proc/self/status in bytes; -1 when it cannot be read.
int64_t status_bytes(char const* field)
{
    int const fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[4096];
    ssize_t const n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    char const* const at = std::strstr(text, field);
    return at ? int64_t(std::atoll(at + std::strlen(field))) << 10 : -1;
}

void reset_peak()
{
    int const fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    bool const reset = fd >= 0 && write(fd, "5", 1) == 1;
    if (fd >= 0)
        close(fd);
    if (!reset) {
        std::fprintf(stderr, "tw_fuzz: the peak of resident memory cannot be set back\n");
        std::exit(1);
    }
}

void install_memory_bound() { reset_peak(); }

void memory_bound_input_starts()
{
    reset_peak();
    input_start_resident = status_bytes("VmRSS:");
}

void memory_bound_input_ends()
{
    int64_t const above = status_bytes("VmHWM:") - input_start_resident;
    if (above <= memory_limit_bytes)
        return;
    std::fprintf(stderr, "==tw_fuzz== ERROR: resident memory over %lld MB: %lld MB above the input's start\n",
        static_cast<long long>(memory_limit_bytes >> 20), static_cast<long long>(above >> 20));
    std::abort();
}
#endif

} // namespace

namespace tw_fuzz {

void input_starts()
{
    if (deaths)
        deaths->input_starts();
    if (memory_limit_bytes > 0)
        memory_bound_input_starts();
}

void input_ends()
{
    if (memory_limit_bytes > 0)
        memory_bound_input_ends();
}

} // namespace tw_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static nowhere sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
    if (char const* const log = std::getenv("TW_FUZZ_DECODER_LOG")) {
        int const fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "tw_fuzz: %s cannot be opened: %s\n", log, std::strerror(errno));
            std::exit(1);
        }
        static decoder_deaths record(fd);
        deaths = &record;
        std::cerr.rdbuf(deaths);
    }
#ifdef TW_FUZZ_SANITIZED
    hv::set_largest_image_bytes(uint64_t(1) << 26);
#endif
    char const* const limit = std::getenv("TW_FUZZ_MEMORY_LIMIT_MB");
    long long const megabytes = limit ? std::atoll(limit) : 0;
    if (megabytes > 0) {
        memory_limit_bytes = int64_t(megabytes) << 20;
        install_memory_bound();
    }
    return 0;
}
