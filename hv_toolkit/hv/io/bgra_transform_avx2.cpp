#include "hv/io/bgra_transform_kernels.h"

#include <immintrin.h>

namespace hv {

namespace {

// The nearest step of a linear value clamped to 0..1, as the baseline
// computes it.
inline __m256i step(__m256 v)
{
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(float(bgra_transform_steps))), _mm256_set1_ps(0.5f)));
}

inline __m256 row(float const* m, __m256 r, __m256 g, __m256 b)
{
    __m256 const rg = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), r), _mm256_mul_ps(_mm256_set1_ps(m[1]), g));
    return _mm256_add_ps(rg, _mm256_mul_ps(_mm256_set1_ps(m[2]), b));
}

} // namespace

void bgra_transform_run_avx2(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count)
{
    __m256i const low_byte = _mm256_set1_epi32(0xFF);
    __m256i const alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i const p = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pixels + i));
        __m256 const r = _mm256_i32gather_ps(t.to_linear[0], _mm256_and_si256(_mm256_srli_epi32(p, 16), low_byte), 4);
        __m256 const g = _mm256_i32gather_ps(t.to_linear[1], _mm256_and_si256(_mm256_srli_epi32(p, 8), low_byte), 4);
        __m256 const b = _mm256_i32gather_ps(t.to_linear[2], _mm256_and_si256(p, low_byte), 4);
        auto const out = [&](int channel, __m256 v) {
            __m256i const word = _mm256_i32gather_epi32(reinterpret_cast<int const*>(t.from_linear[channel]), step(v), 1);
            return _mm256_and_si256(word, low_byte);
        };
        __m256i const out_r = out(0, row(t.matrix, r, g, b));
        __m256i const out_g = out(1, row(t.matrix + 3, r, g, b));
        __m256i const out_b = out(2, row(t.matrix + 6, r, g, b));
        __m256i const rgb = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(out_r, 16), _mm256_slli_epi32(out_g, 8)), out_b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_or_si256(_mm256_and_si256(p, alpha), rgb));
    }
    bgra_transform_run_baseline(t, pixels + i, count - i);
}

} // namespace hv
