/*
 * Hashes a byte range to 32 bits. Each whole four-byte block, read little-endian, is scrambled
 * into the state, then rotated and multiplied in. The one to three trailing bytes are scrambled in
 * without that step, and the length plus a shift-multiply cascade finish the mix.
 */
#include "hv/core/murmur3.h"

namespace hv {

namespace {

// The only shift counts used are 13 and 15, so 32 - r stays below 32 and neither shift is
// undefined.
uint32_t rotate_left(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

uint32_t scramble(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = rotate_left(k, 15);
    return k * 0x1B873593u;
}

} // namespace

uint32_t hash_murmur3_32(unsigned char const* data, size_t length, uint32_t seed)
{
    uint32_t h = seed;
    size_t const blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        unsigned char const* p = data + 4 * i;
        uint32_t const k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h ^= scramble(k);
        h = rotate_left(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    unsigned char const* tail = data + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= scramble(k);
    }
    h ^= uint32_t(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace hv
