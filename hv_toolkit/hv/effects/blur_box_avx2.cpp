// 256-bit lanes of the box blur; raw pointers only.
#include "hv/effects/avx2_lanes.h"
#include "hv/effects/effect_kernels.h"

#include <cstring>

namespace hv::effects {

namespace {

// The 8 x 8 bytes at columns x ... x + 7 of 8 rows as 8 vectors, one per
// column, each holding that column's 8 rows as 32-bit lanes.
void columns_of_block(unsigned char const* src, std::ptrdiff_t stride, int x, __m256i out[8])
{
    __m128i row[8];
    for (int j = 0; j < 8; ++j)
        row[j] = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(src + j * stride + x));
    __m128i const r01 = _mm_unpacklo_epi8(row[0], row[1]);
    __m128i const r23 = _mm_unpacklo_epi8(row[2], row[3]);
    __m128i const r45 = _mm_unpacklo_epi8(row[4], row[5]);
    __m128i const r67 = _mm_unpacklo_epi8(row[6], row[7]);
    // Dword c: rows 0-3 (or 4-7) of column c (c + 4 for the high halves).
    __m128i const low03 = _mm_unpacklo_epi16(r01, r23);
    __m128i const high03 = _mm_unpackhi_epi16(r01, r23);
    __m128i const low47 = _mm_unpacklo_epi16(r45, r67);
    __m128i const high47 = _mm_unpackhi_epi16(r45, r67);
    // Each quadword: the 8 rows of one column.
    __m128i const pairs[4] = { _mm_unpacklo_epi32(low03, low47), _mm_unpackhi_epi32(low03, low47),
        _mm_unpacklo_epi32(high03, high47), _mm_unpackhi_epi32(high03, high47) };
    for (int p = 0; p < 4; ++p) {
        out[2 * p] = _mm256_cvtepu8_epi32(pairs[p]);
        out[2 * p + 1] = _mm256_cvtepu8_epi32(_mm_srli_si128(pairs[p], 8));
    }
}

// The reverse: 8 column vectors of 8 rows, saturated to bytes, stored as 8
// bytes into each of the 8 rows.
void rows_of_block(__m256i const q[8], unsigned char* dst, std::ptrdiff_t stride)
{
    // Per 128-bit half: dword c holds rows 0-3 (low half) or 4-7 (high half)
    // of column c, for columns 0-3 and 4-7.
    __m256i const first = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    __m256i const second = _mm256_packus_epi16(_mm256_packs_epi32(q[4], q[5]), _mm256_packs_epi32(q[6], q[7]));
    // 4 x 4 byte transposes: dword j now holds row j (or j + 4) of 4 columns.
    __m256i const turn = _mm256_setr_epi8(
        0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m256i const a = _mm256_shuffle_epi8(first, turn);
    __m256i const b = _mm256_shuffle_epi8(second, turn);
    // Quadwords: rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7, all 8 columns each.
    __m256i const rows_0145 = _mm256_unpacklo_epi32(a, b);
    __m256i const rows_2367 = _mm256_unpackhi_epi32(a, b);
    alignas(32) unsigned char bytes[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), rows_0145);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), rows_2367);
    static int const order[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };
    for (int i = 0; i < 8; ++i)
        std::memcpy(dst + order[i] * stride, bytes + 8 * i, 8);
}

} // namespace

void blur_rows8_bpp1_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
    std::ptrdiff_t dst_stride, int w, int r, float k)
{
    // One byte of each of the 8 rows per lane, read byte by byte near the
    // row ends: a wider read there would pass the end of the last row.
    auto const column = [src, src_stride](int x) {
        return _mm256_setr_epi32(src[x], src[src_stride + x], src[2 * src_stride + x], src[3 * src_stride + x],
            src[4 * src_stride + x], src[5 * src_stride + x], src[6 * src_stride + x], src[7 * src_stride + x]);
    };
    __m256i s = _mm256_mullo_epi32(column(0), _mm256_set1_epi32(r));
    int const m = smaller(r, w);
    for (int t = 0; t < m; ++t)
        s = _mm256_add_epi32(s, column(t));
    if (r > w)
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(column(w - 1), _mm256_set1_epi32(r - w)));
    __m256 const kk = _mm256_set1_ps(k);
    auto const mean = [kk](__m256i sum) { return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), kk)); };

    // Blocks of 8 columns: the 8 x 8 bytes are read row by row and turned
    // into one vector per column, and the results turned back into rows.
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256i enter[8];
        __m256i leave[8];
        if (x + r + 7 <= w - 1)
            columns_of_block(src, src_stride, x + r, enter);
        else
            for (int c = 0; c < 8; ++c)
                enter[c] = column(smaller(x + c + r, w - 1));
        if (x - r >= 0)
            columns_of_block(src, src_stride, x - r, leave);
        else
            for (int c = 0; c < 8; ++c)
                leave[c] = column(larger(x + c - r, 0));
        __m256i q[8];
        for (int c = 0; c < 8; ++c) {
            s = _mm256_add_epi32(s, enter[c]);
            q[c] = mean(s);
            s = _mm256_sub_epi32(s, leave[c]);
        }
        rows_of_block(q, dst + x, dst_stride);
    }
    alignas(32) int out[8];
    for (; x < w; ++x) {
        s = _mm256_add_epi32(s, column(smaller(x + r, w - 1)));
        // Saturated to 0 ... 255 as a packing lane would.
        _mm256_store_si256(reinterpret_cast<__m256i*>(out),
            _mm256_min_epi32(_mm256_max_epi32(mean(s), _mm256_setzero_si256()), _mm256_set1_epi32(255)));
        for (int j = 0; j < 8; ++j)
            dst[j * dst_stride + x] = static_cast<unsigned char>(out[j]);
        s = _mm256_sub_epi32(s, column(larger(x - r, 0)));
    }
}

void blur_columns_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
    std::ptrdiff_t dst_stride, int h, int r, float k, int bytes, int32_t* sums)
{
    __m256i v[4];
    auto const sum_at = [sums](int b, int i) { return reinterpret_cast<__m256i*>(sums + b + 8 * i); };
    for (int b = 0; b < bytes; b += 32) {
        widen_bytes(src + b, v);
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(sum_at(b, i), _mm256_mullo_epi32(v[i], _mm256_set1_epi32(r)));
    }
    auto const add_row = [&](unsigned char const* row, __m256i times) {
        for (int b = 0; b < bytes; b += 32) {
            widen_bytes(row + b, v);
            for (int i = 0; i < 4; ++i)
                _mm256_storeu_si256(
                    sum_at(b, i), _mm256_add_epi32(_mm256_loadu_si256(sum_at(b, i)), _mm256_mullo_epi32(v[i], times)));
        }
    };
    int const m = smaller(r, h);
    for (int t = 0; t < m; ++t)
        add_row(src + t * src_stride, _mm256_set1_epi32(1));
    if (r > h)
        add_row(src + (h - 1) * src_stride, _mm256_set1_epi32(r - h));
    __m256 const kk = _mm256_set1_ps(k);
    for (int y = 0; y < h; ++y) {
        unsigned char const* const enter = src + smaller(y + r, h - 1) * src_stride;
        unsigned char const* const leave = src + larger(y - r, 0) * src_stride;
        unsigned char* const out = dst + y * dst_stride;
        for (int b = 0; b < bytes; b += 32) {
            __m256i s[4];
            __m256i q[4];
            widen_bytes(enter + b, v);
            for (int i = 0; i < 4; ++i) {
                s[i] = _mm256_add_epi32(_mm256_loadu_si256(sum_at(b, i)), v[i]);
                q[i] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s[i]), kk));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), pack_bytes(q));
            widen_bytes(leave + b, v);
            for (int i = 0; i < 4; ++i)
                _mm256_storeu_si256(sum_at(b, i), _mm256_sub_epi32(s[i], v[i]));
        }
    }
}

} // namespace hv::effects
