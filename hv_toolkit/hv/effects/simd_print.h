#pragma once
// Register contents as text, for looking at intermediate values while
// writing vector kernels: each 32-bit lane's bytes in memory order as
// hexadecimal, then each lane as an unsigned decimal number.
#include <immintrin.h>
#include <string>

std::string stringify_m128i(__m128i v);
// The label, ": ", the register text and one blank.
std::string stringify_m128i(const char* label, __m128i v);
void print_m128i(__m128i v);

namespace hv::effects {

// The register text of lanes 32-bit lanes stored at bytes, without and with
// a label, and written to standard output.
std::string stringify_lanes(unsigned char const* bytes, int lanes);
std::string stringify_lanes(const char* label, unsigned char const* bytes, int lanes);
void print_lanes(unsigned char const* bytes, int lanes);

} // namespace hv::effects

// The 256-bit forms, for code built for AVX2 (an *_avx2.cpp file, or a
// function with the same target attribute); they cannot be called from
// anywhere else. They are always inlined: a __m256i passed by value between
// files built with and without AVX is passed in a register on one side and
// in memory on the other under clang, so no call may cross that border. The
// text is built by the baseline code from the stored bytes.
#define TW_SIMD_PRINT_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace hv::effects::detail {

struct bytes32 {
    alignas(32) unsigned char bytes[32];
    TW_SIMD_PRINT_AVX2 explicit bytes32(__m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v); }
};

} // namespace hv::effects::detail

TW_SIMD_PRINT_AVX2 std::string stringify_m256i(__m256i v)
{
    return hv::effects::stringify_lanes(hv::effects::detail::bytes32(v).bytes, 8);
}

TW_SIMD_PRINT_AVX2 std::string stringify_m256i(const char* label, __m256i v)
{
    return hv::effects::stringify_lanes(label, hv::effects::detail::bytes32(v).bytes, 8);
}

TW_SIMD_PRINT_AVX2 void print_m256i(__m256i v) { hv::effects::print_lanes(hv::effects::detail::bytes32(v).bytes, 8); }

#undef TW_SIMD_PRINT_AVX2
