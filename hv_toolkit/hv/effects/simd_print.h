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

// The 256-bit forms are defined in an AVX2 file: call them only from code
// that runs where AVX2 is available.
std::string stringify_m256i(__m256i v);
std::string stringify_m256i(const char* label, __m256i v);
void print_m256i(__m256i v);

namespace hv::effects {

// The register text of lanes 32-bit lanes stored at bytes, without and with
// a label, and written to standard output.
std::string stringify_lanes(unsigned char const* bytes, int lanes);
std::string stringify_lanes(const char* label, unsigned char const* bytes, int lanes);
void print_lanes(unsigned char const* bytes, int lanes);

} // namespace hv::effects
