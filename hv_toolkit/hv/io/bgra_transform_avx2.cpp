/*
 * Runs the table transform eight pixels at a time with AVX2. The bytes of each pixel go through
 * the to-linear tables. Each output channel is then a matrix row, rounded, clamped and read from
 * its from-linear table, and the three bytes are packed back over the kept alpha. The arithmetic
 * matches the baseline kernel, which takes the pixels left over.
 */
#include "hv/io/bgra_transform_kernels.h"

#include <immintrin.h>

namespace hv {

namespace {

// One output channel of eight pixels: the matrix row over the linear values,
// rounded back to 1.14, clamped and looked up.
inline __m256i channel(int32_t const* m, uint8_t const* table, __m256i r, __m256i g, __m256i b)
{
    __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(m[0]), r),
                                   _mm256_mullo_epi32(_mm256_set1_epi32(m[1]), g));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(_mm256_set1_epi32(m[2]), b));
    // Rounds to the nearest step: a sum of 8192 gives step 1, and one of 8191 gives 0.
    __m256i step = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(0x2000)), 14);
    step = _mm256_min_epi32(_mm256_max_epi32(step, _mm256_setzero_si256()), _mm256_set1_epi32(bgra_transform_steps));
    // A scale of 1 reads four bytes from the step's byte, so a step of 16384 reads into the
    // table's spare bytes. Only the low byte is kept.
    __m256i const word = _mm256_i32gather_epi32(reinterpret_cast<int const*>(table), step, 1);
    return _mm256_and_si256(word, _mm256_set1_epi32(0xFF));
}

} // namespace

void bgra_transform_run_avx2(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count)
{
    __m256i const low_byte = _mm256_set1_epi32(0xFF);
    __m256i const alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i const p = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pixels + i));
        __m256i const r = _mm256_i32gather_epi32(t.to_linear[0], _mm256_and_si256(_mm256_srli_epi32(p, 16), low_byte), 4);
        __m256i const g = _mm256_i32gather_epi32(t.to_linear[1], _mm256_and_si256(_mm256_srli_epi32(p, 8), low_byte), 4);
        __m256i const b = _mm256_i32gather_epi32(t.to_linear[2], _mm256_and_si256(p, low_byte), 4);
        __m256i const out_r = channel(t.matrix, t.from_linear[0], r, g, b);
        __m256i const out_g = channel(t.matrix + 3, t.from_linear[1], r, g, b);
        __m256i const out_b = channel(t.matrix + 6, t.from_linear[2], r, g, b);
        __m256i const rgb
            = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(out_r, 16), _mm256_slli_epi32(out_g, 8)), out_b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_or_si256(_mm256_and_si256(p, alpha), rgb));
    }
    // The fewer than eight pixels left over, such as five of thirteen, go to the baseline kernel.
    bgra_transform_run_baseline(t, pixels + i, count - i);
}

} // namespace hv
