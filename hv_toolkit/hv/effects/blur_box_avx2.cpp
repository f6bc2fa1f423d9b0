// 256-bit lanes of the box blur; raw pointers only.
#include "hv/effects/avx2_lanes.h"
#include "hv/effects/effect_kernels.h"


namespace hv::effects {

namespace {

// G strips of 32 bytes side by side, so that each row's pointers serve more
// lanes.
template <int G>
void columns_strip(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst, std::ptrdiff_t dst_stride,
                   int h, int r, float k)
{
    __m256i s[4 * G];
    __m256i v[4];
    for (int g = 0; g < G; ++g) {
        widen_bytes(src + 32 * g, v);
        for (int i = 0; i < 4; ++i)
            s[4 * g + i] = _mm256_mullo_epi32(v[i], _mm256_set1_epi32(r));
    }
    int const m = smaller(r, h);
    for (int t = 0; t < m; ++t)
        for (int g = 0; g < G; ++g) {
            widen_bytes(src + t * src_stride + 32 * g, v);
            for (int i = 0; i < 4; ++i)
                s[4 * g + i] = _mm256_add_epi32(s[4 * g + i], v[i]);
        }
    if (r > h)
        for (int g = 0; g < G; ++g) {
            widen_bytes(src + (h - 1) * src_stride + 32 * g, v);
            for (int i = 0; i < 4; ++i)
                s[4 * g + i] = _mm256_add_epi32(s[4 * g + i], _mm256_mullo_epi32(v[i], _mm256_set1_epi32(r - h)));
        }
    __m256 const kk = _mm256_set1_ps(k);
    for (int y = 0; y < h; ++y) {
        unsigned char const* const enter = src + smaller(y + r, h - 1) * src_stride;
        unsigned char const* const leave = src + larger(y - r, 0) * src_stride;
        for (int g = 0; g < G; ++g) {
            widen_bytes(enter + 32 * g, v);
            __m256i q[4];
            for (int i = 0; i < 4; ++i) {
                s[4 * g + i] = _mm256_add_epi32(s[4 * g + i], v[i]);
                q[i] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s[4 * g + i]), kk));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + y * dst_stride + 32 * g), pack_bytes(q));
            widen_bytes(leave + 32 * g, v);
            for (int i = 0; i < 4; ++i)
                s[4 * g + i] = _mm256_sub_epi32(s[4 * g + i], v[i]);
        }
    }
}

} // namespace

void blur_rows8_bpp1_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
                          std::ptrdiff_t dst_stride, int w, int r, float k)
{
    // One byte of each of the 8 rows per lane, read byte by byte: a 32-bit
    // gather would read past the end of the last row.
    auto const column = [src, src_stride](int x) {
        return _mm256_setr_epi32(src[x], src[src_stride + x], src[2 * src_stride + x], src[3 * src_stride + x],
                                 src[4 * src_stride + x], src[5 * src_stride + x], src[6 * src_stride + x],
                                 src[7 * src_stride + x]);
    };
    __m256i s = _mm256_mullo_epi32(column(0), _mm256_set1_epi32(r));
    int const m = smaller(r, w);
    for (int t = 0; t < m; ++t)
        s = _mm256_add_epi32(s, column(t));
    if (r > w)
        s = _mm256_add_epi32(s, _mm256_mullo_epi32(column(w - 1), _mm256_set1_epi32(r - w)));
    __m256 const kk = _mm256_set1_ps(k);
    alignas(32) int out[8];
    for (int x = 0; x < w; ++x) {
        s = _mm256_add_epi32(s, column(smaller(x + r, w - 1)));
        __m256i const q = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s), kk));
        // Saturated to 0 ... 255 as a packing lane would.
        _mm256_store_si256(reinterpret_cast<__m256i*>(out),
                           _mm256_min_epi32(_mm256_max_epi32(q, _mm256_setzero_si256()), _mm256_set1_epi32(255)));
        for (int j = 0; j < 8; ++j)
            dst[j * dst_stride + x] = static_cast<unsigned char>(out[j]);
        s = _mm256_sub_epi32(s, column(larger(x - r, 0)));
    }
}

void blur_columns_avx2(unsigned char const* src, std::ptrdiff_t src_stride, unsigned char* dst,
                       std::ptrdiff_t dst_stride, int h, int r, float k, int bytes)
{
    int b = 0;
    for (; b + 64 <= bytes; b += 64)
        columns_strip<2>(src + b, src_stride, dst + b, dst_stride, h, r, k);
    for (; b < bytes; b += 32)
        columns_strip<1>(src + b, src_stride, dst + b, dst_stride, h, r, k);
}

} // namespace hv::effects
