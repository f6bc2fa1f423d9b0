/*
 * Turns stored register bytes into text and writes it out. stringify_lanes does all the formatting
 * from a byte pointer; the __m128i forms first spill the register into an aligned 16-byte buffer
 * and pass its 4 lanes. The labelled form and print_lanes build on the unlabelled text.
 */
#include "hv/effects/simd_print.h"

#include <iostream>

namespace hv::effects {

std::string stringify_lanes(unsigned char const* bytes, int lanes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(100);
    for (int lane = 0; lane < lanes; ++lane) {
        text += lane == 0 ? "0x" : ",0x";
        // Bytes go in memory order, so a lane holding 0x01020304 shows as 0x04030201 in the hex
        // part but as 16909060 in the decimal part.
        for (int i = 0; i < 4; ++i) {
            unsigned char const b = bytes[4 * lane + i];
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }
    text += ' ';
    for (int lane = 0; lane < lanes; ++lane) {
        unsigned char const* const b = bytes + 4 * lane;
        uint32_t const value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (lane > 0)
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

std::string stringify_lanes(const char* label, unsigned char const* bytes, int lanes)
{
    return std::string(label) + ": " + stringify_lanes(bytes, lanes) + " ";
}

void print_lanes(unsigned char const* bytes, int lanes) { std::cout << stringify_lanes(bytes, lanes) << std::endl; }

} // namespace hv::effects

namespace {

struct bytes16 {
    // alignas(16) is needed by _mm_store_si128, which faults on an address that is not 16-byte
    // aligned.
    alignas(16) unsigned char bytes[16];
    explicit bytes16(__m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v); }
};

} // namespace

std::string stringify_m128i(__m128i v) { return hv::effects::stringify_lanes(bytes16(v).bytes, 4); }

std::string stringify_m128i(const char* label, __m128i v)
{
    return hv::effects::stringify_lanes(label, bytes16(v).bytes, 4);
}

void print_m128i(__m128i v) { hv::effects::print_lanes(bytes16(v).bytes, 4); }
