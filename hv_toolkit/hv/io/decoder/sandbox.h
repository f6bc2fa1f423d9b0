#pragma once
// The bounds the image decoder process sets on itself before it reads a
// file's bytes: address space, processor time, and the system calls it may
// make (none that opens a file, reaches a network or starts a process).
#include <chrono>
#include <cstdint>

namespace hv::decoder {

struct limits {
    // 0: none (the address sanitizer reserves far more than any bound).
    uint64_t address_space = 0;
    // Processor time of all the decoder's threads.
    uint64_t cpu_seconds = 0;
    // How long the program waits for an answer: processor time a decode
    // may also spend waiting for the machine, and a stall that takes none.
    std::chrono::milliseconds wall { 0 };
};

// What the process has mapped already (the program's code and libraries),
// read from the system; 0 when it cannot be read.
uint64_t mapped_bytes();

// While the content is identified: the bytes and a margin.
limits identify_limits(uint64_t baseline, uint64_t file_bytes, int workers);

// While a picture of this stated size is decoded: what its pixels take as
// decoded and once more as working pixels (or what camera RAW processing
// takes), the bytes and a margin; time by the megapixel.
limits decode_limits(
    uint64_t baseline, uint64_t file_bytes, int workers, uint64_t width, uint64_t height, unsigned bits, bool raw);

// Sets the limits on this process as its soft limits (the hard ones stay);
// false when the system refuses.
bool apply_limits(limits const& bounds);

// Prepares the filters of enter_sandbox and seal_limits, which load them
// at once afterwards; false when they cannot be made.
bool compile_filters();

// From here on only the system calls decoding needs: memory (never
// executable), threads, time, the descriptors already open, the limits and
// filters that forbid more.
// A call outside them fails as not permitted. False when the filter cannot
// be installed.
bool enter_sandbox();

// From here on the limits cannot be changed either.
bool seal_limits();

} // namespace hv::decoder
