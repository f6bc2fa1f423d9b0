/*
 * Grades 32-bit pixels through a LUT by one of three paths. The reference path calls
 * lut_grade_pixel for each pixel. For edges up to max_table_edge, the constructor precomputes
 * per-level tables: the whole green-blue plane already blended along red for each of the 256 red
 * levels, and a cell offset, fraction and double 1 - f for each green and blue level. The baseline
 * (SSE) and AVX2 kernels then need four loads and three blends per pixel. The grading keeps the
 * LUT's address, so the LUT must outlive it; node edits made after construction reach only the
 * reference path.
 */
#include "hv/lut_grading.h"

#include "hv/assert.h"
#include "hv/lut_grading_kernels.h"
#include "hv/simd_availability.h"

#include <smmintrin.h>

namespace hv {

namespace {

// The baseline twin of the AVX2 kernel: the same operations on two double
// lanes at a time.
inline __m128 lerp_sse(__m128 a, __m128 b, __m128 f, __m128d rest)
{
    // b * f is taken in single precision and a * (1 - f) in double, as in lut_lerp.
    __m128 const bf = _mm_mul_ps(b, f);
    __m128d const lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(a), rest), _mm_cvtps_pd(bf));
    // movehl brings components 2 and 3 down so that they can be widened to double.
    __m128d const hi =
        _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), rest), _mm_cvtps_pd(_mm_movehl_ps(bf, bf)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

inline uint32_t grade_sse(__m128 c)
{
    // Adding 0.5 before truncation rounds to nearest. For example, 0.5 scales to 127.5, becomes
    // 128.0, and gives 128.
    __m128 const scaled = _mm_mul_ps(c, _mm_set1_ps(255.0f));
    __m128d const half = _mm_set1_pd(0.5);
    __m128d const top = _mm_set1_pd(255.0);
    // Operand order matters: max_pd returns its second operand for NaN.
    __m128d lo = _mm_add_pd(_mm_cvtps_pd(scaled), half);
    __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(scaled, scaled)), half);
    lo = _mm_min_pd(_mm_max_pd(lo, _mm_setzero_pd()), top);
    hi = _mm_min_pd(_mm_max_pd(hi, _mm_setzero_pd()), top);
    __m128i const words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    // Saturating packs narrow 32-bit words to bytes in the same component order, so blue lands in
    // the low byte and the LUT's alpha in the top byte.
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words)));
}

} // namespace

void lut_grade_run_baseline(lut_grading_tables const& t, uint32_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t const p = pixels[i];
        // The input alpha byte is not read; the output alpha comes from the LUT.
        uint32_t const r = (p >> 16) & 0xFF;
        uint32_t const g = (p >> 8) & 0xFF;
        uint32_t const b = p & 0xFF;
        // red_stage is indexed by red level, not by red cell, and the offsets add cell_g * edge +
        // cell_b. The +4 step reaches the next blue node and 4 * row the next green node.
        float const* cell = t.red_stage + std::size_t(r * t.plane + t.offset_g[g] + t.offset_b[b]) * 4;
        __m128 const c00 = _mm_loadu_ps(cell);
        __m128 const c01 = _mm_loadu_ps(cell + 4);
        __m128 const c10 = _mm_loadu_ps(cell + 4 * t.row);
        __m128 const c11 = _mm_loadu_ps(cell + 4 * t.row + 4);
        __m128 const f_g = _mm_set1_ps(t.fraction[g]);
        __m128d const rest_g = _mm_set1_pd(t.rest[g]);
        __m128 const c0 = lerp_sse(c00, c10, f_g, rest_g);
        __m128 const c1 = lerp_sse(c01, c11, f_g, rest_g);
        pixels[i] = grade_sse(lerp_sse(c0, c1, _mm_set1_ps(t.fraction[b]), _mm_set1_pd(t.rest[b])));
    }
}

lut_grading::lut_grading(lut_rgba_variable const& lut, lut_grading_path path)
    : lut_(&lut)
    , path_(path)
{
    HV_ASSERT(lut.edge >= 2 && lut.nodes.size() == std::size_t(lut.edge) * lut.edge * lut.edge);
    // A table costs 256 * edge^2 * 4 floats. Edge 33 needs 1,115,136 floats, about 4.5 MB.
    bool const table = lut.edge <= max_table_edge;
    // Automatic picks reference above the table limit, otherwise AVX2 when the processor has it.
    if (path_ == lut_grading_path::automatic) {
        if (!table)
            path_ = lut_grading_path::reference;
        else
            path_ = simd_availability::instance().avx2 ? lut_grading_path::avx2 : lut_grading_path::baseline;
    }
    HV_ASSERT(path_ == lut_grading_path::reference || table);
    HV_ASSERT(path_ != lut_grading_path::avx2 || simd_availability::instance().avx2);
    if (path_ == lut_grading_path::reference)
        return;

    // The same positions sample8 computes, one per 8-bit level.
    uint32_t const edge = lut.edge;
    float const step = static_cast<float>(edge - 1) / 255.0f;
    std::vector<uint32_t> cell(256);
    offset_g_.resize(256);
    offset_b_.resize(256);
    fraction_.resize(256);
    rest_.resize(256);
    for (int v = 0; v < 256; ++v) {
        float const x = step * v;
        cell[v] = lut_cell(x, edge);
        fraction_[v] = x - static_cast<float>(cell[v]);
        // Kept in double because the blend takes 1 - f in double. With edge 17, level 255 gives
        // cell 15, fraction 1.0 and rest 0.0.
        rest_[v] = 1.0 - static_cast<double>(fraction_[v]);
        offset_g_[v] = cell[v] * edge;
        offset_b_[v] = cell[v];
    }

    std::size_t const plane = std::size_t(edge) * edge;
    red_stage_.resize(256 * plane * 4);
    // Performs interpolate's first (red) blend once per level instead of once per pixel.
    for (int level = 0; level < 256; ++level) {
        lut_rgba_variable::color const* lower = lut.nodes.data() + cell[level] * plane;
        lut_rgba_variable::color const* upper = lower + plane;
        float* out = red_stage_.data() + level * plane * 4;
        float const f = fraction_[level];
        for (std::size_t n = 0; n < plane; ++n)
            for (int c = 0; c < 4; ++c)
                out[n * 4 + c] = lut_lerp(lower[n][c], upper[n][c], f);
    }
}

void lut_grading::apply(pixel_argb* pixels, std::size_t count) const
{
    static_assert(sizeof(pixel_argb) == sizeof(uint32_t), "pixels are graded as 32-bit words");
    if (path_ == lut_grading_path::reference) {
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] = lut_grade_pixel(*lut_, pixels[i]);
        return;
    }
    lut_grading_tables const t{red_stage_.data(), offset_g_.data(), offset_b_.data(), fraction_.data(),
                               rest_.data(),      lut_->edge * lut_->edge, lut_->edge};
    auto* words = reinterpret_cast<uint32_t*>(pixels);
    // Any path other than reference and AVX2 reaching this point runs the baseline kernel.
    if (path_ == lut_grading_path::avx2)
        lut_grade_run_avx2(t, words, count);
    else
        lut_grade_run_baseline(t, words, count);
}

// Rows are pitch bytes apart, so a negative pitch walks upwards from first. A height of 0 or less
// grades nothing.
void lut_grading::apply(unsigned char* first, int width, int height, std::ptrdiff_t pitch) const
{
    if (width <= 0)
        return;
    for (int y = 0; y < height; ++y)
        apply(reinterpret_cast<pixel_argb*>(first + y * pitch), std::size_t(width));
}

} // namespace hv
