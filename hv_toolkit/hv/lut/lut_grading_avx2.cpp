#include "hv/lut/lut_grading_kernels.h"

#include <immintrin.h>

namespace hv {

namespace {

// a * (1 - f) in double, b * f in single precision, the sum rounded to single
// precision: the toolkit's LUT interpolation on four components at once, with
// a already widened.
inline __m128 lerp(__m256d a, __m128 b, __m128 f, __m256d rest)
{
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(a, rest), _mm256_cvtps_pd(_mm_mul_ps(b, f))));
}

// trunc(double(v * 255) + 0.5) saturated to 0..255, in single precision:
// after the clamp, trunc(t) plus one when t's fraction reaches one half is the
// same integer, and t - trunc(t) is exact. max_ps returns its second operand
// for NaN, which makes NaN 0. Two pixels at a time, one per 128-bit lane.
inline __m128i grade(__m256 c)
{
    __m256 t = _mm256_mul_ps(c, _mm256_set1_ps(255.0f));
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    __m256i const whole = _mm256_cvttps_epi32(t);
    __m256 const fraction = _mm256_sub_ps(t, _mm256_cvtepi32_ps(whole));
    __m256i const up = _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
    __m256i const words = _mm256_sub_epi32(whole, up);
    __m128i const both = _mm_packus_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    return _mm_packus_epi16(both, both);
}

// The graded components (blue, green, red, alpha) of one pixel.
inline __m128 sample(lut_grading_tables const& t, std::size_t row, uint32_t p)
{
    uint32_t const r = (p >> 16) & 0xFF;
    uint32_t const g = (p >> 8) & 0xFF;
    uint32_t const b = p & 0xFF;
    float const* const cell = t.red_stage + std::size_t(r * t.plane + t.offset_g[g] + t.offset_b[b]) * 4;
    __m128 const f_g = _mm_set1_ps(t.fraction[g]);
    __m256d const rest_g = _mm256_set1_pd(t.rest[g]);
    __m128 const c0 = lerp(_mm256_cvtps_pd(_mm_loadu_ps(cell)), _mm_loadu_ps(cell + row), f_g, rest_g);
    __m128 const c1 = lerp(_mm256_cvtps_pd(_mm_loadu_ps(cell + 4)), _mm_loadu_ps(cell + row + 4), f_g, rest_g);
    return lerp(_mm256_cvtps_pd(c0), c1, _mm_set1_ps(t.fraction[b]), _mm256_set1_pd(t.rest[b]));
}

// The graded components of two pixels, one per 128-bit lane, in single
// precision: each pixel's two green interpolations in one 256-bit step (the
// cell's two blue nodes lie next to each other), then the blue one.
inline __m256 sample_single(lut_grading_tables const& t, std::size_t row, uint32_t p0, uint32_t p1)
{
    auto const pair = [&t, row](uint32_t p) {
        uint32_t const r = (p >> 16) & 0xFF;
        uint32_t const g = (p >> 8) & 0xFF;
        uint32_t const b = p & 0xFF;
        float const* const cell = t.red_stage + std::size_t(r * t.plane + t.offset_g[g] + t.offset_b[b]) * 4;
        __m256 const f = _mm256_set1_ps(t.fraction[g]);
        __m256 const rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), f);
        __m256 const both = _mm256_add_ps(
            _mm256_mul_ps(_mm256_loadu_ps(cell), rest), _mm256_mul_ps(_mm256_loadu_ps(cell + row), f));
        __m128 const fb = _mm_set1_ps(t.fraction[b]);
        __m128 const rb = _mm_sub_ps(_mm_set1_ps(1.0f), fb);
        return _mm_add_ps(_mm_mul_ps(_mm256_castps256_ps128(both), rb), _mm_mul_ps(_mm256_extractf128_ps(both, 1), fb));
    };
    return _mm256_set_m128(pair(p1), pair(p0));
}

// Grades count pixels read at `from` into `to`, two at a time through
// sample_two(first, second), each keeping the bits of t.kept.
template <typename SampleTwo>
void grade_pairs(lut_grading_tables const& t, uint32_t const* from, uint32_t* to, std::size_t count,
    SampleTwo const& sample_two)
{
    __m128i const kept = _mm_set1_epi32(int(t.kept));
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128i const before = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(from + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i),
            _mm_or_si128(_mm_andnot_si128(kept, grade(sample_two(from[i], from[i + 1]))), _mm_and_si128(before, kept)));
    }
    if (i < count)
        to[i] = (static_cast<uint32_t>(_mm_cvtsi128_si32(grade(sample_two(from[i], from[i])))) & ~t.kept)
            | (from[i] & t.kept);
}

} // namespace

void lut_grade_run_single_avx2(
    lut_grading_tables const& tables, uint32_t const* from, uint32_t* to, std::size_t count)
{
    lut_grading_tables const t = tables;
    std::size_t const row = std::size_t(t.row) * 4;
    grade_pairs(t, from, to, count, [&t, row](uint32_t p0, uint32_t p1) { return sample_single(t, row, p0, p1); });
}

void lut_grading_red_level_avx2(float const* lower, float const* upper, std::size_t count, float f, double rest,
                                float* out)
{
    __m128 const fv = _mm_set1_ps(f);
    __m256d const restv = _mm256_set1_pd(rest);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, lerp(_mm256_cvtps_pd(_mm_loadu_ps(lower + i)), _mm_loadu_ps(upper + i), fv, restv));
    for (; i < count; ++i)
        out[i] = static_cast<float>(static_cast<double>(lower[i]) * rest + static_cast<double>(upper[i] * f));
}

void lut_grade_run_avx2(lut_grading_tables const& tables, uint32_t* pixels, std::size_t count)
{
    lut_grading_tables const t = tables;
    std::size_t const row = std::size_t(t.row) * 4;
    grade_pairs(t, pixels, pixels, count, [&t, row](uint32_t p0, uint32_t p1) {
        return _mm256_set_m128(sample(t, row, p1), sample(t, row, p0));
    });
}

} // namespace hv
