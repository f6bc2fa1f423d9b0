// Set-up shared by every fuzz target: the loaders' diagnostics go nowhere
// (they would only slow the run down), and an image may take at most 64 MiB,
// so that a file stating a huge size is refused as the program refuses one
// beyond the machine's memory. Inputs are at most a few kilobytes: a larger
// image only fills more memory with the same decoder paths, and one of a few
// hundred megabytes takes longer under the sanitizers than a slow machine
// gives an input before it counts as a hang.
#include "hv/io/image_load.h"

#include <cstdint>
#include <iostream>
#include <streambuf>

namespace {

class nowhere : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static nowhere sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
    hv::set_largest_image_bytes(uint64_t(1) << 26);
    return 0;
}
