/*
 * Shrinks the alpha of 4-byte images away from fully transparent pixels. Each public template
 * checks for 4 bytes per pixel, returns on a radius of 0 or less, checks the radius, picks the
 * AVX2 or SSE form from effects::chosen_form and calls one of twelve drivers, all of which go
 * through soft_alpha_shrink_driver. That driver hands effects::run_two_passes a row lambda and a
 * column lambda, each given a source plane, a destination plane and a band. rows_pass and
 * columns_pass run the vector kernels over whole groups and the scalar window over the rest, each
 * turning window sums into alpha through a ramp built once per pass.
 */
#include "hv/effects/soft_alpha_shrink.h"

#include "hv/effects/effect_kernels.h"
#include "hv/effects/effect_planes.h"

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <smmintrin.h>
#include <type_traits>

namespace hv {

namespace {

using effects::plane;
using effects::simd_form;

// The ramp of one radius: a full window sums to F = 255 (2r + 1); sums up to
// H (half of F, through single precision) give 0, and E stretches the rest.
struct ramp {
    int half;
    float scale;

    // For r = 1: full = 765, half = trunc(382.5) = 382 and scale = 255 / 383, about 0.666.
    explicit ramp(int r)
    {
        int const full = 255 * (2 * r + 1);
        half = static_cast<int>(static_cast<float>(full) * 0.5f);
        scale = 255.0f / static_cast<float>(full - half);
    }

    // Truncates toward zero before clamping: with r = 1, sum 573 gives (573 - 382) x 0.666 =
    // 127.2, so 127, and any sum up to 382 gives 0.
    int truncated(int sum) const
    {
        return std::clamp(static_cast<int>(static_cast<float>(sum - half) * scale), 0, 255);
    }
};

// The plane's row as 32-bit pixels; callers divide the byte stride by 4 so that they step rows in
// pixels.
inline uint32_t* pixel_row(plane p, int y) { return reinterpret_cast<uint32_t*>(p.row(y)); }

inline uint32_t with_alpha(uint32_t pixel, int alpha) { return (pixel & 0xFFFFFFu) | (uint32_t(alpha) << 24); }

// Pixels of alpha 0 are copied unchanged into dst; the others take the ramped alpha of the window
// sum that running_window passes for them.
void row_scalar(uint32_t const* src, uint32_t* dst, int w, int r, ramp const& m)
{
    effects::running_window(
        w, r, [src](int x) { return int(src[x] >> 24); },
        [src, dst, &m](int x, int s) { dst[x] = (src[x] >> 24) == 0 ? src[x] : with_alpha(src[x], m.truncated(s)); });
}

// The image's pixel is written only where the temporary's alpha is not 0.
void column_scalar(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int h,
    int r, ramp const& m)
{
    effects::running_window(
        h, r, [src, src_stride](int y) { return int(src[y * src_stride] >> 24); },
        [=, &m](int y, int s) {
            uint32_t const t = src[y * src_stride];
            if ((t >> 24) != 0)
                dst[y * dst_stride] = with_alpha(t, m.truncated(s));
        });
}

inline __m128i alpha4(uint32_t const* p)
{
    return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)), 24);
}

// 4 adjacent pixels down h rows, rounding lanes.
void columns4_sse(uint32_t const* src, std::ptrdiff_t src_stride, uint32_t* dst, std::ptrdiff_t dst_stride, int h,
    int r, ramp const& m)
{
    // The window starts as r copies of row 0 plus rows 0 to min(r, h) - 1, that is rows -r to r -
    // 1 with the top edge repeated; when r > h, the rows past the bottom are copies of row h - 1.
    __m128i s = _mm_mullo_epi32(alpha4(src), _mm_set1_epi32(r));
    int const first = std::min(r, h);
    for (int t = 0; t < first; ++t)
        s = _mm_add_epi32(s, alpha4(src + t * src_stride));
    if (r > h)
        s = _mm_add_epi32(s, _mm_mullo_epi32(alpha4(src + (h - 1) * src_stride), _mm_set1_epi32(r - h)));
    __m128i const half = _mm_set1_epi32(m.half);
    __m128 const scale = _mm_set1_ps(m.scale);
    __m128i const colour = _mm_set1_epi32(0xFFFFFF);
    // Each step adds row y + r (clamped to h - 1) to cover the 2r + 1 rows y - r to y + r, ramps
    // the sum, then drops row y - r (clamped to 0). For h = 3 and r = 2, the rows at y = 0 are 0,
    // 0, 0, 1, 2.
    for (int y = 0; y < h; ++y) {
        s = _mm_add_epi32(s, alpha4(src + std::min(y + r, h - 1) * src_stride));
        // _mm_cvtps_epi32 rounds to nearest under the default mode, where ramp::truncated
        // truncates; the clamp to 0..255 comes after.
        __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, half)), scale));
        a = _mm_min_epi32(_mm_max_epi32(a, _mm_setzero_si128()), _mm_set1_epi32(255));
        __m128i const t = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + y * src_stride));
        __m128i* const out = reinterpret_cast<__m128i*>(dst + y * dst_stride);
        // keep is all ones in lanes whose source alpha is 0, so blendv takes the pixel already in
        // dst there and leaves it as it was.
        __m128i const keep = _mm_cmpeq_epi32(_mm_srli_epi32(t, 24), _mm_setzero_si128());
        __m128i const shrunk = _mm_or_si128(_mm_and_si128(t, colour), _mm_slli_epi32(a, 24));
        _mm_storeu_si128(out, _mm_blendv_epi8(shrunk, _mm_loadu_si128(out), keep));
        s = _mm_sub_epi32(s, alpha4(src + std::max(y - r, 0) * src_stride));
    }
}

// Covers rows y1 to y2 inclusive. With y1 = 0 and y2 = 19, last_group is 8, so the AVX2 kernel
// takes rows 0 to 15 and row_scalar takes rows 16 to 19; the SSE form sends every row to
// row_scalar.
void rows_pass(plane src, plane dst, int y1, int y2, int r, simd_form form)
{
    ramp const m(r);
    std::ptrdiff_t const src_stride = src.stride / 4;
    std::ptrdiff_t const dst_stride = dst.stride / 4;
    int y = y1;
    if (form == simd_form::avx2) {
        // Groups of 8 rows start while the first row is at most
        // 8 floor(y2 / 8) - 8, so every group ends inside the band.
        int const last_group = 8 * (y2 / 8) - 8;
        for (; y <= last_group; y += 8)
            effects::alpha_rows8_avx2(
                pixel_row(src, y), src_stride, pixel_row(dst, y), dst_stride, src.width, r, m.half, m.scale);
    }
    for (; y <= y2; ++y)
        row_scalar(pixel_row(src, y), pixel_row(dst, y), src.width, r, m);
}

// Vector groups from the band's first column over 16 floor(n / 16) pixels
// (SSE2, 4 at a time) or 32 floor(n / 32) (AVX2, 8 at a time).
void columns_pass(plane src, plane dst, int x1, int x2, int r, simd_form form)
{
    ramp const m(r);
    // n counts the band's columns x1 to x2 inclusive; s0 and d0 point at column x1 of row 0.
    int const n = x2 - x1 + 1;
    int const h = src.height;
    std::ptrdiff_t const src_stride = src.stride / 4;
    std::ptrdiff_t const dst_stride = dst.stride / 4;
    uint32_t const* const s0 = pixel_row(src, 0) + x1;
    uint32_t* const d0 = pixel_row(dst, 0) + x1;
    // For n = 37, SSE2 covers 32 columns in 8 groups of 4 and AVX2 also covers 32, leaving columns
    // 32 to 36 to column_scalar; for n = 20, AVX2 covers none.
    int const vector_pixels = form == simd_form::sse2 ? 16 * (n / 16) : 32 * (n / 32);
    if (form == simd_form::avx2) {
        effects::alpha_columns_avx2(s0, src_stride, d0, dst_stride, h, r, m.half, m.scale, vector_pixels);
    } else {
        for (int x = 0; x < vector_pixels; x += 4)
            columns4_sse(s0 + x, src_stride, d0 + x, dst_stride, h, r, m);
    }
    for (int x = vector_pixels; x < n; ++x)
        column_scalar(s0 + x, src_stride, d0 + x, dst_stride, h, r, m);
}

// The byte count w x h x 4 is formed in 64 bits, so large images do not overflow the figure given
// to the timer.
template <typename Impl>
void soft_alpha_shrink_driver(image_unified<Impl>& img, int r, char const* timer_name, simd_form form)
{
    effects::run_two_passes(
        img, timer_name, uint64_t(img.width()) * uint64_t(img.height()) * 4,
        [r, form](plane src, plane dst, QRect band) { rows_pass(src, dst, band.top(), band.bottom(), r, form); },
        [r, form](plane src, plane dst, QRect band) { columns_pass(src, dst, band.left(), band.right(), r, form); });
}

// The two entry families share all the work and differ only in the label passed to run_two_passes.
char const blur_timer[] = "blur_transparent_adjacent_bpp4 total blur";
char const shrink_timer[] = "shrink_from_transparent_bpp4 total shrink";

} // namespace

void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::sse2);
}

void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::avx2);
}

void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::sse2);
}

void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::avx2);
}

void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::sse2);
}

void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, blur_timer, simd_form::avx2);
}

void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::sse2);
}

void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::avx2);
}

void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::sse2);
}

void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::avx2);
}

void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::sse2);
}

void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    soft_alpha_shrink_driver(img, radius, shrink_timer, simd_form::avx2);
}

// A radius of 0 or less returns before check_radius and leaves the image untouched. Any Impl other
// than the first two takes the freeimage branch, which only compiles for
// image_unified<image_freeimage>.
template <typename Impl> void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius)
{
    assert_check(img.bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    effects::check_radius(radius, "soft alpha shrink");
    bool const avx2 = effects::chosen_form() == simd_form::avx2;
    if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value)
        avx2 ? blur_transparent_adjacent_bpp4_avx2_simple4(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_simple4(img, radius);
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        avx2 ? blur_transparent_adjacent_bpp4_avx2_crossbreed(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_crossbreed(img, radius);
    else
        avx2 ? blur_transparent_adjacent_bpp4_avx2_freeimage(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_freeimage(img, radius);
}

// Same checks and form choice as blur_transparent_adjacent_bpp4, but calls the shrink-labelled
// drivers.
template <typename Impl> void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    assert_check(img.bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    effects::check_radius(radius, "soft alpha shrink");
    bool const avx2 = effects::chosen_form() == simd_form::avx2;
    if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value)
        avx2 ? shrink_from_transparent_bpp4_avx2_simple4(img, radius)
             : shrink_from_transparent_bpp4_sse2_simple4(img, radius);
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        avx2 ? shrink_from_transparent_bpp4_avx2_crossbreed(img, radius)
             : shrink_from_transparent_bpp4_sse2_crossbreed(img, radius);
    else
        avx2 ? shrink_from_transparent_bpp4_avx2_freeimage(img, radius)
             : shrink_from_transparent_bpp4_sse2_freeimage(img, radius);
}

// The templates are defined only in this file, so callers can link only against these explicit
// instantiations.
template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);

} // namespace hv
