#include "hv/effects/blur_box.h"

#include "hv/core/timer.h"
#include "hv/effects/effect_kernels.h"
#include "hv/effects/effect_planes.h"
#include "hv/image/image_threaded_process.h"

#include <QRect>

#include <algorithm>
#include <cstring>
#include <smmintrin.h>
#include <type_traits>

namespace hv {

namespace {

using effects::plane;
using effects::simd_form;

// One line of bytes step apart through truncating scalar lanes; Quotient
// selects the integer division of the 4-byte column pass instead of the
// single-precision product.
template <bool Quotient>
void line_scalar(unsigned char const* src, std::ptrdiff_t src_step, unsigned char* dst, std::ptrdiff_t dst_step, int n,
    int r, float k)
{
    int const d = 2 * r + 1;
    effects::running_window(
        n, r, [src, src_step](int t) { return int(src[t * src_step]); },
        [dst, dst_step, d, k](int i, int s) {
            int const out = Quotient ? s / d : static_cast<int>(static_cast<float>(s) * k);
            dst[i * dst_step] = static_cast<unsigned char>(out);
        });
}

inline void widen16(__m128i v, __m128i out[4])
{
    out[0] = _mm_cvtepu8_epi32(v);
    out[1] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 4));
    out[2] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 8));
    out[3] = _mm_cvtepu8_epi32(_mm_srli_si128(v, 12));
}

inline __m128i load16(unsigned char const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }

// Byte lanes of one column walk: the walk goes down the rows of a slice of
// at most this many bytes, reading each row's bytes in one run, with the
// slice's window sums (one per byte) kept in the nearest cache. Walking one
// narrow strip down the whole height instead reads each row far from the
// last, where no prefetcher follows.
constexpr int column_slice = 1024;

// The window walk down h rows of a slice: add(row, times) adds a row's bytes
// times over to the zeroed sums, forming the first window without its last
// row; step(enter, leave, out) then makes each output row.
template <typename Add, typename Step>
void walk_columns(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst, std::ptrdiff_t dst_stride,
    int h, int r, Add add, Step step)
{
    add(src, r);
    int const m = std::min(r, h);
    for (int t = 0; t < m; ++t)
        add(src + t * src_stride, 1);
    if (r > h)
        add(src + (h - 1) * src_stride, r - h);
    for (int y = 0; y < h; ++y)
        step(src + std::min(y + r, h - 1) * src_stride, src + std::max(y - r, 0) * src_stride, dst + y * dst_stride);
}

// A slice of bytes (a multiple of 16 wide) through rounding lanes.
void columns_sse(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst, std::ptrdiff_t dst_stride,
    int h, int r, float k, int bytes, int32_t* sums)
{
    auto const sum_at = [sums](int b, int i) { return reinterpret_cast<__m128i*>(sums + b + 4 * i); };
    std::fill_n(sums, bytes, 0);
    __m128 const kk = _mm_set1_ps(k);
    walk_columns(
        src, src_stride, dst, dst_stride, h, r,
        [&](unsigned char const* row, int times) {
            __m128i v[4];
            for (int b = 0; b < bytes; b += 16) {
                widen16(load16(row + b), v);
                for (int i = 0; i < 4; ++i)
                    _mm_storeu_si128(sum_at(b, i),
                        _mm_add_epi32(_mm_loadu_si128(sum_at(b, i)), _mm_mullo_epi32(v[i], _mm_set1_epi32(times))));
            }
        },
        [&](unsigned char const* enter, unsigned char const* leave, unsigned char* out) {
            __m128i v[4];
            for (int b = 0; b < bytes; b += 16) {
                widen16(load16(enter + b), v);
                __m128i sum[4];
                __m128i q[4];
                for (int i = 0; i < 4; ++i) {
                    sum[i] = _mm_add_epi32(_mm_loadu_si128(sum_at(b, i)), v[i]);
                    q[i] = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum[i]), kk));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b),
                    _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
                widen16(load16(leave + b), v);
                for (int i = 0; i < 4; ++i)
                    _mm_storeu_si128(sum_at(b, i), _mm_sub_epi32(sum[i], v[i]));
            }
        });
}

// A slice of bytes through truncating scalar lanes; Quotient selects the
// integer division of the 4-byte column pass instead of the single-precision
// product.
template <bool Quotient>
void columns_scalar(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst, std::ptrdiff_t dst_stride,
    int h, int r, float k, int bytes, int32_t* sums)
{
    int const d = 2 * r + 1;
    std::fill_n(sums, bytes, 0);
    walk_columns(
        src, src_stride, dst, dst_stride, h, r,
        [&](unsigned char const* row, int times) {
            for (int b = 0; b < bytes; ++b)
                sums[b] += times * row[b];
        },
        [&](unsigned char const* enter, unsigned char const* leave, unsigned char* out) {
            for (int b = 0; b < bytes; ++b) {
                int const sum = sums[b] + enter[b];
                out[b] = static_cast<unsigned char>(Quotient ? sum / d : static_cast<int>(static_cast<float>(sum) * k));
                sums[b] = sum - leave[b];
            }
        });
}

// One row of 4-byte pixels, each pixel's bytes four rounding lanes; the
// output bypasses the cache (the caller fences).
void row_bpp4(uint32_t const* src, uint32_t* dst, int w, int r, float k)
{
    auto const px = [src](int x) { return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(src[x]))); };
    __m128i s = _mm_mullo_epi32(px(0), _mm_set1_epi32(r));
    int const m = std::min(r, w);
    for (int t = 0; t < m; ++t)
        s = _mm_add_epi32(s, px(t));
    if (r > w)
        s = _mm_add_epi32(s, _mm_mullo_epi32(px(w - 1), _mm_set1_epi32(r - w)));
    __m128 const kk = _mm_set1_ps(k);
    for (int x = 0; x < w; ++x) {
        s = _mm_add_epi32(s, px(std::min(x + r, w - 1)));
        __m128i q = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s), kk));
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        _mm_stream_si32(reinterpret_cast<int*>(dst + x), _mm_cvtsi128_si32(q));
        s = _mm_sub_epi32(s, px(std::max(x - r, 0)));
    }
}

void rows_pass_bpp1(plane src, plane dst, int y1, int y2, int r, float k, simd_form form)
{
    int y = y1;
    if (form == simd_form::avx2) {
        // Floor division: for bands ending above row 7 the bound goes
        // negative and no group of 8 rows is formed.
        int const last_group = 8 * effects::floor_div(y2 - 7, 8);
        for (; y <= last_group; y += 8)
            effects::blur_rows8_bpp1_avx2(src.row(y), src.stride, dst.row(y), dst.stride, src.width, r, k);
    }
    for (; y <= y2; ++y)
        line_scalar<false>(src.row(y), 1, dst.row(y), 1, src.width, r, k);
}

void rows_pass_bpp4(plane src, plane dst, int y1, int y2, int r, float k)
{
    for (int y = y1; y <= y2; ++y)
        row_bpp4(
            reinterpret_cast<uint32_t const*>(src.row(y)), reinterpret_cast<uint32_t*>(dst.row(y)), src.width, r, k);
    // Streamed stores must be visible before the band reports done.
    _mm_sfence();
}

// Vector groups are laid out from the band's first column: 16 columns at a
// time over 16 * floor(n / 16) columns (SSE2) or 32 * floor(n / 32) (AVX2);
// the rest are scalar lanes. Slices start on multiples of 32 bytes from the
// band's first column, so they split no group.
template <int Bpp> void columns_pass(plane src, plane dst, int x1, int x2, int r, float k, simd_form form)
{
    int const n = x2 - x1 + 1;
    int const h = src.height;
    int const vector_bytes = (form == simd_form::sse2 ? 16 * (n / 16) : 32 * (n / 32)) * Bpp;
    int const all_bytes = n * Bpp;
    unsigned char const* const s0 = src.first + std::ptrdiff_t(x1) * Bpp;
    unsigned char* const d0 = dst.first + std::ptrdiff_t(x1) * Bpp;
    alignas(32) int32_t sums[column_slice];
    for (int b = 0; b < all_bytes; b += column_slice) {
        int const end = std::min(all_bytes, b + column_slice);
        int const vector_end = std::clamp(vector_bytes, b, end);
        if (vector_end > b) {
            if (form == simd_form::avx2)
                effects::blur_columns_avx2(s0 + b, src.stride, d0 + b, dst.stride, h, r, k, vector_end - b, sums);
            else
                columns_sse(s0 + b, src.stride, d0 + b, dst.stride, h, r, k, vector_end - b, sums);
        }
        if (end > vector_end)
            columns_scalar<Bpp == 4>(
                s0 + vector_end, src.stride, d0 + vector_end, dst.stride, h, r, k, end - vector_end, sums);
    }
}

template <typename Impl> void copy_pixels(image_unified<Impl>& loop_image, plane from, plane to, int row_bytes)
{
    QRect const rect(0, 0, from.width, from.height);
    image_threaded_process<Impl, 0>(
        loop_image, rect,
        [from, to, row_bytes](image_unified<Impl>&, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                std::memcpy(to.row(y), from.row(y), size_t(row_bytes));
        },
        false);
}

// The two-pass scheme. A pass not asked for is replaced by a copy, so the
// image keeps its own buffer, tags, flags and colour profile in every case.
template <int Bpp, typename Impl>
void blur_box_driver(image_unified<Impl>& img, int r, bool rows, bool columns, simd_form form)
{
    if (!rows && !columns)
        return;
    timer total(Bpp == 1 ? "blur_box_bpp1 total blur" : "blur_box_bpp4 total blur", false);
    int const w = img.width();
    int const h = img.height();
    image_unified<Impl> temp = effects::make_temporary<Impl>(w, h);
    total.mark("init");
    plane image_px = effects::pixels_of(img);
    plane temp_px = effects::pixels_of(temp);
    QRect const rect(0, 0, w, h);
    float const k = 1.0f / static_cast<float>(2 * r + 1);
    if (rows) {
        timer pass("rows", false);
        // Row bands on every worker for both pixel sizes: one worker alone
        // for the rows of 4-byte pixels, whose results do not depend on the
        // bands, is what a loaded machine slows most.
        auto const fn = [=](image_unified<Impl>&, QRect band) {
            if constexpr (Bpp == 1)
                rows_pass_bpp1(image_px, temp_px, band.top(), band.bottom(), r, k, form);
            else
                rows_pass_bpp4(image_px, temp_px, band.top(), band.bottom(), r, k);
        };
        image_threaded_process<Impl, 0>(temp, rect, fn, false);
    } else {
        copy_pixels(temp, image_px, temp_px, w * Bpp);
    }
    total.mark("rows");
    if (columns) {
        timer pass("columns", false);
        image_threaded_process<Impl, 0>(
            temp, rect,
            [=](image_unified<Impl>&, QRect band) {
                columns_pass<Bpp>(temp_px, image_px, band.left(), band.right(), r, k, form);
            },
            true);
    } else {
        copy_pixels(temp, temp_px, image_px, w * Bpp);
    }
    total.mark("columns");
}

} // namespace

void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<1>(img, radius, rows, columns, simd_form::sse2);
}

void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<1>(img, radius, rows, columns, simd_form::avx2);
}

void blur_box_bpp1_sse2(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<1>(img, radius, rows, columns, simd_form::sse2);
}

void blur_box_bpp1_avx2(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<1>(img, radius, rows, columns, simd_form::avx2);
}

void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::sse2);
}

void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::avx2);
}

void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::sse2);
}

void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::avx2);
}

void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::sse2);
}

void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_driver<4>(img, radius, rows, columns, simd_form::avx2);
}

template <typename Impl> void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    assert_check(img.bytes_per_pixel() == 1 || img.bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__,
        "img.bytes_per_pixel()==1||img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    effects::check_radius(radius, "blur_box");
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        // A 32-bit bitmap holds 4-byte pixels, whose bytes are blurred apart.
        if (img.bytes_per_pixel() == 4) {
            blur_box_bpp4(img, radius, rows, columns);
            return;
        }
    }
    if (effects::chosen_form() == simd_form::avx2)
        blur_box_bpp1_avx2(img, radius, rows, columns);
    else
        blur_box_bpp1_sse2(img, radius, rows, columns);
}

template <typename Impl> void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    assert_check(img.bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "img.bytes_per_pixel()==4");
    if (radius <= 0)
        return;
    effects::check_radius(radius, "blur_box");
    bool const avx2 = effects::chosen_form() == simd_form::avx2;
    if constexpr (std::is_same<Impl, image_simple<4, unsigned char>>::value)
        avx2 ? blur_box_bpp4_avx2_simple4(img, radius, rows, columns)
             : blur_box_bpp4_sse2_simple4(img, radius, rows, columns);
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        avx2 ? blur_box_bpp4_avx2_crossbreed(img, radius, rows, columns)
             : blur_box_bpp4_sse2_crossbreed(img, radius, rows, columns);
    else
        avx2 ? blur_box_bpp4_avx2_freeimage(img, radius, rows, columns)
             : blur_box_bpp4_sse2_freeimage(img, radius, rows, columns);
}

template void blur_box_bpp1(image_unified<image_simple<1, unsigned char>>&, int, bool, bool);
template void blur_box_bpp1(image_unified<image_freeimage>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_simple<4, unsigned char>>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);

} // namespace hv
