#pragma once
// The bounds a session process of the image decoder sets on itself before it
// reads a file's bytes: address space, processor time, files it may grow
// (none), each with its hard limit equal to its soft one; and the system
// calls it may make: none that opens a file, reaches a network, starts a
// thread or a process, signals another process or changes another's limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace hv::decoder {

struct limits {
    // 0: none (the address sanitizer reserves far more than any bound).
    uint64_t address_space = 0;
    // Processor time of all the session's threads.
    uint64_t cpu_seconds = 0;
    // How long the program waits for an answer: processor time a decode
    // may also spend waiting for the machine, and a stall that takes none.
    std::chrono::milliseconds wall { 0 };
};

// What the process has mapped already (the program's code and libraries),
// read from the system; 0 when it cannot be read.
uint64_t mapped_bytes();

// While the content is identified: the bytes and a margin; time by the
// bytes.
limits identify_limits(uint64_t baseline, uint64_t file_bytes, int workers);

// While a picture of this stated size is decoded: what its pixels take as
// decoded and once more as working pixels (or what camera RAW processing
// takes), the bytes and a margin; time by the megapixel and by the bytes, most
// by those of them the readers take in (`read_bytes`, all when more).
limits decode_limits(uint64_t baseline, uint64_t file_bytes, int workers, uint64_t width, uint64_t height,
    unsigned bits, bool raw, uint64_t read_bytes = UINT64_MAX);

// The filter a session of this process id gets, as libseccomp writes it for
// a reader: each call it lets through, on what arguments, and what it does
// with the rest; empty when it cannot be made.
std::string filter_text(pid_t self);

// Prepares the filter for this process, before it learns what it will
// read; false when it cannot be made.
bool prepare_sandbox();

// Sets the limits, hard and soft alike, then loads the filter prepared for
// this process on all its threads: from here on only the system calls
// decoding needs (memory
// that is never executable, the threads already started but no new one,
// time, the descriptors already open, signals to itself, its own limits
// read but never set). A call outside them fails as not permitted. False
// when either cannot be put in place.
bool enter_sandbox(limits const& bounds);

} // namespace hv::decoder
