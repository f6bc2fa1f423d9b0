#pragma once
// MurmurHash3, x86 32-bit variant.
#include <cstddef>
#include <cstdint>

namespace hv {

// Blocks read as little-endian words on every machine; the length enters the
// final mix as its low 32 bits.
uint32_t hash_murmur3_32(unsigned char const* data, size_t length, uint32_t seed);

} // namespace hv
