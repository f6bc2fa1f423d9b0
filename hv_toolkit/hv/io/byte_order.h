#pragma once
// Unsigned numbers of one to eight bytes as a file stores them, in the byte
// order it names. The caller makes sure the bytes are there.
#include <cstdint>

namespace hv {

inline uint64_t read_uint(unsigned char const* p, int bytes, bool big_endian)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(p[big_endian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return v;
}

inline void write_uint(unsigned char* p, int bytes, uint64_t v, bool big_endian)
{
    for (int i = 0; i < bytes; ++i)
        p[big_endian ? bytes - 1 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace hv
