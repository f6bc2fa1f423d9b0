// The 256-bit register texts: __m256i arguments need AVX in the caller and
// the callee alike. The text itself is built by the baseline code, so that no
// string code is compiled for AVX2.
#include "hv/effects/simd_print.h"

namespace {

struct bytes32 {
    alignas(32) unsigned char bytes[32];
    explicit bytes32(__m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v); }
};

} // namespace

std::string stringify_m256i(__m256i v) { return hv::effects::stringify_lanes(bytes32(v).bytes, 8); }

std::string stringify_m256i(const char* label, __m256i v)
{
    return hv::effects::stringify_lanes(label, bytes32(v).bytes, 8);
}

void print_m256i(__m256i v) { hv::effects::print_lanes(bytes32(v).bytes, 8); }
