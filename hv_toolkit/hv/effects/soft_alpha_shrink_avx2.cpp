// 256-bit lanes of the soft alpha shrink; raw pointers only.
#include "hv/effects/avx2_lanes.h"
#include "hv/effects/effect_kernels.h"

namespace hv::effects {

namespace {

// Rounds (sum - half) * scale to the nearest integer and clamps it to 0..255, lane by lane. For
// example, sum 300, half 100 and scale 0.5 give 100. Any sum below half comes out as 0.
inline __m256i alpha_ramp(__m256i sum, __m256i half, __m256 scale)
{
    __m256i const a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(sum, half)), scale));
    return _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// The pixels' colours with the new alpha; kept instead where the alpha of
// keep_where_zero is 0.
inline __m256i shrunk(__m256i pixels, __m256i alpha, __m256i keep_where_zero, __m256i kept)
{
    // Keeps the low 24 colour bits of each pixel and puts the new alpha in the top byte.
    __m256i const out
        = _mm256_or_si256(_mm256_and_si256(pixels, _mm256_set1_epi32(0xFFFFFF)), _mm256_slli_epi32(alpha, 24));
    // All-ones lanes mark pixels whose own alpha byte is 0. The per-byte blend then takes all four
    // bytes of `kept` there, because the mask covers whole 32-bit lanes.
    __m256i const zero = _mm256_cmpeq_epi32(_mm256_srli_epi32(keep_where_zero, 24), _mm256_setzero_si256());
    return _mm256_blendv_epi8(out, kept, zero);
}

} // namespace

// Each of the 8 lanes follows one of 8 consecutive rows and slides a box of 2r+1 alpha values
// along it, with the first and last pixel repeated past the row's ends. Strides are counted in
// pixels. Because there is no scatter, each output column is stored to a buffer and written out
// row by row.
void alpha_rows8_avx2(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int w,
    int r, int half, float scale)
{
    // Whole 4-byte pixels one row stride apart: every gathered load lies
    // inside its row.
    int const s = static_cast<int>(src_stride);
    // Element offsets of the 8 rows; the gather scale of 4 turns them into byte offsets. Seven
    // strides must fit in an int.
    __m256i const rows = _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
    auto const column
        = [src, rows](int x) { return _mm256_i32gather_epi32(reinterpret_cast<int const*>(src + x), rows, 4); };
    auto const alpha = [&column](int x) { return _mm256_srli_epi32(column(x), 24); };
    // The window for x = -1: r copies of the first pixel plus pixels 0..r-1, clamped at the right
    // end.
    __m256i sum = _mm256_mullo_epi32(alpha(0), _mm256_set1_epi32(r));
    int const m = smaller(r, w);
    for (int t = 0; t < m; ++t)
        sum = _mm256_add_epi32(sum, alpha(t));
    if (r > w)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(alpha(w - 1), _mm256_set1_epi32(r - w)));
    __m256i const h = _mm256_set1_epi32(half);
    __m256 const e = _mm256_set1_ps(scale);
    alignas(32) uint32_t out[8];
    for (int x = 0; x < w; ++x) {
        // Adds the entering value, which completes the window [x-r, x+r]. At x = 0 with r = 2 it
        // holds a0, a0, a0, a1, a2.
        sum = _mm256_add_epi32(sum, alpha(smaller(x + r, w - 1)));
        __m256i const p = column(x);
        // Pixels with alpha 0 are passed on unchanged, since `kept` is the pixel itself.
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), shrunk(p, alpha_ramp(sum, h, e), p, p));
        for (int j = 0; j < 8; ++j)
            dst[j * dst_stride + x] = out[j];
        // Drops the value leaving the window, clamped at 0, so the sum is ready for x+1.
        sum = _mm256_sub_epi32(sum, alpha(larger(x - r, 0)));
    }
}

// Same sliding box as the row version, run down the columns for 8 adjacent pixels at a time with
// unaligned loads. Each step reads and writes 8 whole pixels starting at x.
void alpha_columns_avx2(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int h,
    int r, int half, float scale, int pixels)
{
    auto const load = [](uint32_t const* p) { return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p)); };
    auto const alpha = [&load](uint32_t const* p) { return _mm256_srli_epi32(load(p), 24); };
    __m256i const hh = _mm256_set1_epi32(half);
    __m256 const e = _mm256_set1_ps(scale);
    for (int x = 0; x < pixels; x += 8) {
        uint32_t const* const s0 = src + x;
        uint32_t* const d0 = dst + x;
        // The window for y = -1: r copies of the top pixel plus rows 0..r-1, or the bottom pixel
        // repeated when h < r.
        __m256i sum = _mm256_mullo_epi32(alpha(s0), _mm256_set1_epi32(r));
        int const m = smaller(r, h);
        for (int t = 0; t < m; ++t)
            sum = _mm256_add_epi32(sum, alpha(s0 + t * src_stride));
        if (r > h)
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(alpha(s0 + (h - 1) * src_stride), _mm256_set1_epi32(r - h)));
        for (int y = 0; y < h; ++y) {
            sum = _mm256_add_epi32(sum, alpha(s0 + smaller(y + r, h - 1) * src_stride));
            __m256i const t = load(s0 + y * src_stride);
            uint32_t* const out = d0 + y * dst_stride;
            // Where the source alpha is 0, the pixel already in the destination is read and
            // written back as it was.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), shrunk(t, alpha_ramp(sum, hh, e), t, load(out)));
            sum = _mm256_sub_epi32(sum, alpha(s0 + larger(y - r, 0) * src_stride));
        }
    }
}

} // namespace hv::effects
