// Set-up shared by every fuzz target: the loaders' diagnostics go nowhere
// (they would only slow the run down), and an image may take at most 1 GiB,
// below libFuzzer's own memory limit, so that a file stating a huge size is
// refused as the program refuses one beyond the machine's memory.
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
    hv::set_largest_image_bytes(uint64_t(1) << 30);
    return 0;
}
