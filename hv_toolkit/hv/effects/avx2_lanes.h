#pragma once
// Register helpers shared by the *_avx2.cpp files only (they need AVX2 to
// compile). Static, so that no copy can be picked by the linker elsewhere.
#include <immintrin.h>

namespace hv::effects {

// In place of std::min and std::max, whose instances could leak AVX2 code.
static inline int smaller(int a, int b) { return a < b ? a : b; }

static inline int larger(int a, int b) { return a < b ? b : a; }

// 32 rounded 32-bit lanes to 32 bytes in order, saturated to 0 ... 255.
static inline __m256i pack_bytes(__m256i const q[4])
{
    __m256i const bytes = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 32 bytes widened to 32 lanes of 32 bits, in order.
static inline void widen_bytes(unsigned char const* p, __m256i out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(p + 8 * i)));
}

} // namespace hv::effects
