/*
 * Prepares a LUT for bulk grading and runs 32-bit pixels through one of three paths. The
 * constructor picks the path. For the table paths it fills per-level offsets and fractions, plus a
 * stage table holding the lattice already interpolated along red at each of the 256 red levels.
 * run() and apply_for_display() hand a kernel the lut_grading_tables view built by tables(), while
 * the reference path samples the LUT per pixel. lut_grade_image splits an image's rows into bands
 * and grades them on the worker pool.
 */
#include "hv/lut/lut_grading.h"

#include "hv/core/assert.h"
#include "hv/core/simd_availability.h"
#include "hv/image/image_freeimage.h"
#include "hv/image/image_threaded_process.h"
#include "hv/lut/lut_grading_kernels.h"

#include <QRect>

#include <algorithm>
#include <functional>
#include <smmintrin.h>
#include <vector>

namespace hv {

namespace {

// The baseline twin of the AVX2 kernel: the same operations on two double
// lanes at a time, a widened exactly.
inline __m128 lerp_sse(__m128 a, __m128 b, __m128 f, __m128d rest)
{
    // b * f is rounded to single precision. Then the low and high halves of a and bf are widened
    // two lanes at a time, a * rest + b * f is summed in double, and the result is narrowed back
    // to four floats.
    __m128 const bf = _mm_mul_ps(b, f);
    __m128d const lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(a), rest), _mm_cvtps_pd(bf));
    __m128d const hi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), rest), _mm_cvtps_pd(_mm_movehl_ps(bf, bf)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// See the AVX2 kernel: the byte rule in single precision, NaN to 0.
inline uint32_t grade_sse(__m128 c)
{
    __m128 t = _mm_mul_ps(c, _mm_set1_ps(255.0f));
    t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i const whole = _mm_cvttps_epi32(t);
    __m128 const fraction = _mm_sub_ps(t, _mm_cvtepi32_ps(whole));
    // The compare mask is all ones (-1) when the fraction reaches one half, so subtracting it adds
    // one. For example, t = 127.5 gives whole 127, up -1 and word 128. The two saturating packs
    // leave the four bytes in the low 32 bits.
    __m128i const up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    __m128i const words = _mm_sub_epi32(whole, up);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words)));
}

} // namespace

void lut_grading_red_level_baseline(float const* lower, float const* upper, std::size_t count, float f, double rest,
                                    float* out)
{
    // upper[i] * f is rounded to float before widening, the same order lerp_sse and the AVX2 lerp
    // use.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(static_cast<double>(lower[i]) * rest + static_cast<double>(upper[i] * f));
}

void lut_grade_run_baseline(lut_grading_tables const& t, uint32_t* pixels, std::size_t count)
{
    float const* const stage = t.red_stage;
    uint32_t const* const offset_g = t.offset_g;
    uint32_t const* const offset_b = t.offset_b;
    float const* const fraction = t.fraction;
    double const* const rest = t.rest;
    uint32_t const plane = t.plane;
    // row is the float stride to the next green node, and cell + 4 is the next blue node. c0 and
    // c1 interpolate along green at the two blue nodes, then the blue fraction blends them.
    std::size_t const row = std::size_t(t.row) * 4;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t const p = pixels[i];
        uint32_t const r = (p >> 16) & 0xFF;
        uint32_t const g = (p >> 8) & 0xFF;
        uint32_t const b = p & 0xFF;
        float const* const cell = stage + std::size_t(r * plane + offset_g[g] + offset_b[b]) * 4;
        __m128 const f_g = _mm_set1_ps(fraction[g]);
        __m128d const rest_g = _mm_set1_pd(rest[g]);
        __m128 const c0 = lerp_sse(_mm_loadu_ps(cell), _mm_loadu_ps(cell + row), f_g, rest_g);
        __m128 const c1 = lerp_sse(_mm_loadu_ps(cell + 4), _mm_loadu_ps(cell + row + 4), f_g, rest_g);
        // With kept = 0xFF000000 the top byte (alpha) comes from p; with kept = 0 every byte is
        // graded.
        pixels[i] = (grade_sse(lerp_sse(c0, c1, _mm_set1_ps(fraction[b]), _mm_set1_pd(rest[b]))) & ~t.kept)
            | (p & t.kept);
    }
}

lut_grading::lut_grading(lut_rgba_variable const& lut, lut_grading_path path)
    : lut_(&lut)
    , path_(path)
{
    HV_ASSERT(lut.edge >= 2 && lut.nodes.size() == std::size_t(lut.edge) * lut.edge * lut.edge);
    // Under automatic, edges above max_table_edge take the reference path; an explicit table path
    // with such an edge breaks the assertion below.
    bool const table = lut.edge <= max_table_edge;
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
    // Every axis uses the same 256 positions, so one set of per-level vectors serves red, green
    // and blue. rest_ is derived from the float fraction so single and double operands stay
    // consistent.
    for (int v = 0; v < 256; ++v) {
        float const x = step * v;
        cell[v] = lut_cell(x, edge);
        fraction_[v] = x - static_cast<float>(cell[v]);
        rest_[v] = 1.0 - static_cast<double>(fraction_[v]);
        offset_g_[v] = cell[v] * edge;
        offset_b_[v] = cell[v];
    }

    std::size_t const plane = std::size_t(edge) * edge;
    std::size_t const level_floats = plane * 4;
    // 256 levels of edge^2 entries of four floats each. For edge 33 that is 256 * 1089 * 4 =
    // 1,115,136 floats, about 4.5 MB.
    red_stage_.reset(new float[256 * level_floats]);
    auto* const build = path_ == lut_grading_path::avx2 ? lut_grading_red_level_avx2 : lut_grading_red_level_baseline;
    for (int level = 0; level < 256; ++level) {
        // lower is the red plane at the level's cell and upper the plane right after it; nodes are
        // read as four consecutive floats each.
        float const* lower = reinterpret_cast<float const*>(lut.nodes.data()) + cell[level] * level_floats;
        build(lower, lower + level_floats, level_floats, fraction_[level], rest_[level],
              red_stage_.get() + level * level_floats);
    }
}

void lut_grading::apply(pixel_argb* pixels, std::size_t count) const { run(pixels, count, 0); }

void lut_grading::apply_keeping_alpha(pixel_argb* pixels, std::size_t count) const
{
    run(pixels, count, 0xFF000000u);
}

void lut_grading::apply_for_display(pixel_argb const* from, pixel_argb* to, std::size_t count) const
{
    // Only AVX2 has a kernel writing to a separate destination, so other paths copy the pixels
    // first and grade them in place with alpha kept.
    if (path_ != lut_grading_path::avx2) {
        if (from != to)
            std::copy(from, from + count, to);
        run(to, count, 0xFF000000u);
        return;
    }
    lut_grade_run_single_avx2(tables(0xFF000000u), reinterpret_cast<uint32_t const*>(from), reinterpret_cast<uint32_t*>(to), count);
}

lut_grading_tables lut_grading::tables(uint32_t kept) const
{
    return { red_stage_.get(), offset_g_.data(), offset_b_.data(), fraction_.data(), rest_.data(),
        lut_->edge * lut_->edge, lut_->edge, kept };
}

void lut_grading::run(pixel_argb* pixels, std::size_t count, uint32_t kept) const
{
    static_assert(sizeof(pixel_argb) == sizeof(uint32_t), "pixels are graded as 32-bit words");
    auto* words = reinterpret_cast<uint32_t*>(pixels);
    // The reference path builds no tables and grades each pixel by sampling the LUT directly.
    if (path_ == lut_grading_path::reference) {
        for (std::size_t i = 0; i < count; ++i)
            words[i] = (lut_grade_pixel(*lut_, pixels[i]).value & ~kept) | (words[i] & kept);
        return;
    }
    lut_grading_tables const t = tables(kept);
    if (path_ == lut_grading_path::avx2)
        lut_grade_run_avx2(t, words, count);
    else
        lut_grade_run_baseline(t, words, count);
}

void lut_grading::apply(unsigned char* first, int width, int height, std::ptrdiff_t pitch) const
{
    // A non-positive height simply runs no rows.
    if (width <= 0)
        return;
    for (int y = 0; y < height; ++y)
        apply(reinterpret_cast<pixel_argb*>(first + y * pitch), std::size_t(width));
}

void lut_grade_image(image_access_argb32 view, lut_rgba_variable const& lut)
{
    if (!view.data || view.width <= 0 || view.height <= 0)
        return;
    lut_grading const grading(lut);
    std::vector<QRect> const bands = loops::split_into_bands(QRect(0, 0, view.width, view.height),
                                                             loops::worker_count(), false);
    // data points at pixels, so the pitch counts pixels: the row width plus the pad.
    std::ptrdiff_t const pitch = std::ptrdiff_t(view.width) + view.pad;
    std::vector<std::function<void()>> work;
    for (QRect const& band : bands)
        work.emplace_back([&grading, view, pitch, band] {
            for (int y = band.top(); y <= band.bottom(); ++y)
                grading.apply_keeping_alpha(view.data + y * pitch, std::size_t(view.width));
        });
    loops::run_bands(loops::pool<image_freeimage, 0>(loops::worker_count()), work,
                     int64_t(view.width) * view.height);
}

} // namespace hv
