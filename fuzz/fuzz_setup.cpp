// Set-up shared by every fuzz target: the loaders' diagnostics go nowhere
// (they would only slow the run down), and an image may take at most 64 MiB,
// so that a file stating a huge size is refused as the program refuses one
// beyond the machine's memory. Inputs are at most a few kilobytes: a larger
// image only fills more memory with the same decoder paths, and one of a few
// hundred megabytes takes longer under the sanitizers than a slow machine
// gives an input before it counts as a hang.
#include "fuzz/fuzz_setup.h"

#include "hv/io/image_load.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

class nowhere : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// The heap the program holds, counted in the sizes it asked for: the
// sanitizers' own memory (shadow, red zones, the quarantine of freed blocks)
// and what libFuzzer keeps between inputs stay out of an input's figure, so
// the bound means what it would mean in the program.
std::atomic<int64_t> live_bytes { 0 };
// What libFuzzer holds before the first input is no input's.
std::atomic<int64_t> input_start_bytes { INT64_MAX / 2 };
int64_t heap_limit_bytes = 0;

void on_malloc(void const volatile*, size_t size)
{
    int64_t const live = live_bytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t const above = live - input_start_bytes.load(std::memory_order_relaxed);
    if (above <= heap_limit_bytes)
        return;
    std::fprintf(stderr, "==tw_fuzz== ERROR: heap over %lld MB: %lld MB above the input's start\n",
        static_cast<long long>(heap_limit_bytes >> 20), static_cast<long long>(above >> 20));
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

void install_heap_bound()
{
    char const* const limit = std::getenv("TW_FUZZ_HEAP_LIMIT_MB");
    long long const megabytes = limit ? std::atoll(limit) : 0;
    if (megabytes <= 0)
        return;
    heap_limit_bytes = int64_t(megabytes) << 20;
    if (!__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free)) {
        std::fprintf(stderr, "tw_fuzz: the heap bound cannot be installed\n");
        std::exit(1);
    }
}

} // namespace

namespace tw_fuzz {

void input_starts()
{
    if (heap_limit_bytes > 0)
        input_start_bytes.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace tw_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static nowhere sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
    hv::set_largest_image_bytes(uint64_t(1) << 26);
    install_heap_bound();
    return 0;
}
