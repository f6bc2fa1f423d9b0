#include "hv/lut_grading_kernels.h"

#include <immintrin.h>

namespace hv {

namespace {

// a * (1 - f) in double, b * f in single precision, the sum rounded to single
// precision: the toolkit's LUT interpolation on four components at once.
inline __m128 lerp(__m128 a, __m128 b, __m128 f, __m256d rest)
{
    __m256d const lower = _mm256_mul_pd(_mm256_cvtps_pd(a), rest);
    __m256d const upper = _mm256_cvtps_pd(_mm_mul_ps(b, f));
    return _mm256_cvtpd_ps(_mm256_add_pd(lower, upper));
}

inline uint32_t grade(__m128 c)
{
    // Operand order matters: max_pd returns its second operand for NaN.
    __m256d t = _mm256_add_pd(_mm256_cvtps_pd(_mm_mul_ps(c, _mm_set1_ps(255.0f))), _mm256_set1_pd(0.5));
    t = _mm256_min_pd(_mm256_max_pd(t, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    __m128i const bytes = _mm256_cvttpd_epi32(t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes)));
}

} // namespace

void lut_grade_run_avx2(lut_grading_tables const& t, uint32_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t const p = pixels[i];
        uint32_t const r = (p >> 16) & 0xFF;
        uint32_t const g = (p >> 8) & 0xFF;
        uint32_t const b = p & 0xFF;
        float const* cell = t.red_stage + std::size_t(r * t.plane + t.offset_g[g] + t.offset_b[b]) * 4;
        __m128 const c00 = _mm_loadu_ps(cell);
        __m128 const c01 = _mm_loadu_ps(cell + 4);
        __m128 const c10 = _mm_loadu_ps(cell + 4 * t.row);
        __m128 const c11 = _mm_loadu_ps(cell + 4 * t.row + 4);
        __m128 const f_g = _mm_set1_ps(t.fraction[g]);
        __m256d const rest_g = _mm256_set1_pd(t.rest[g]);
        __m128 const c0 = lerp(c00, c10, f_g, rest_g);
        __m128 const c1 = lerp(c01, c11, f_g, rest_g);
        pixels[i] = grade(lerp(c0, c1, _mm_set1_ps(t.fraction[b]), _mm256_set1_pd(t.rest[b])));
    }
}

} // namespace hv
