// Any bytes must read without a fault or an endless loop, and what was read
// must survive a write and a second read unchanged.
#include "hv/core/packet.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hv::packet const read(std::string(reinterpret_cast<char const*>(data), size));
    for (bool every_element : { false, true }) {
        std::string const written = read.serialize(every_element);
        if (hv::packet(written).serialize(every_element) != written)
            __builtin_trap();
    }
    if (read.describe(true, false).empty())
        __builtin_trap();
    return 0;
}
