#include "hv/image/image_scale_bilinear_kernels.h"

#include <cstddef>
#include <immintrin.h>

namespace hv {

int bilinear_mix_rows_avx2(unsigned char const* a, unsigned char const* b, int weight, int bytes, unsigned char* out)
{
    __m256i const wa = _mm256_set1_epi16(short(256 - weight));
    __m256i const wb = _mm256_set1_epi16(short(weight));
    __m256i const zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i const va = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(a + i));
        __m256i const vb = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(b + i));
        __m256i const lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                                                 _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb)),
            8);
        __m256i const hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                                                 _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

namespace {

// Four destination pixels from four gathered pairs (a pixel and its right
// neighbour, 8 bytes each; lane 0 holds pairs 0 and 1, lane 1 pairs 2 and
// 3) and the pair weights of the four as 32-bit words: the channels as
// 32-bit results, pairs 0 and 2 in lo, 1 and 3 in hi.
inline void mix_four(__m256i pairs, __m256i weights, __m256i& lo, __m256i& hi)
{
    // Each pair's bytes as left/right neighbours per channel: l.b r.b l.g r.g ...
    __m256i const interleave = _mm256_setr_epi8(
        0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    __m256i const zero = _mm256_setzero_si256();
    __m256i const p = _mm256_shuffle_epi8(pairs, interleave);
    __m256i const w_lo = _mm256_permutevar8x32_epi32(weights, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    __m256i const w_hi = _mm256_permutevar8x32_epi32(weights, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
    lo = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(p, zero), w_lo), 8);
    hi = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(p, zero), w_hi), 8);
}

// Eight destination pixels whose left neighbours lie within 8 pixels of the
// first one's: both neighbours are picked out of two loads by permutes. The
// weights' 32-bit words are in pixel order; each 128-bit half of a vector
// holds four pixels.
inline __m256i mix_eight_near(unsigned char const* mixed, int base, __m256i first, __m256i weights)
{
    __m256i const zero = _mm256_setzero_si256();
    __m256i const at = _mm256_sub_epi32(first, _mm256_set1_epi32(base));
    __m256i const left = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<__m256i const*>(mixed + std::ptrdiff_t(base) * 4)), at);
    __m256i const right = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<__m256i const*>(mixed + std::ptrdiff_t(base + 1) * 4)), at);
    // l.b r.b l.g r.g ... of pixels 0 1 | 4 5, and of 2 3 | 6 7.
    __m256i const p01 = _mm256_unpacklo_epi8(left, right);
    __m256i const p23 = _mm256_unpackhi_epi8(left, right);
    auto const channels = [&](__m256i pairs, bool high, __m256i w) {
        __m256i const words = high ? _mm256_unpackhi_epi8(pairs, zero) : _mm256_unpacklo_epi8(pairs, zero);
        return _mm256_srli_epi32(_mm256_madd_epi16(words, w), 8);
    };
    __m256i const r0 = channels(p01, false, _mm256_shuffle_epi32(weights, 0x00));
    __m256i const r1 = channels(p01, true, _mm256_shuffle_epi32(weights, 0x55));
    __m256i const r2 = channels(p23, false, _mm256_shuffle_epi32(weights, 0xAA));
    __m256i const r3 = channels(p23, true, _mm256_shuffle_epi32(weights, 0xFF));
    return _mm256_packus_epi16(_mm256_packus_epi32(r0, r1), _mm256_packus_epi32(r2, r3));
}

// The same for pixels anywhere in the row, by gathering each pixel with its
// right neighbour.
inline __m256i mix_eight_gathered(unsigned char const* mixed, int32_t const* first, __m256i weights)
{
    auto const* const base = reinterpret_cast<long long const*>(mixed);
    __m256i const pairs_a = _mm256_i32gather_epi64(base, _mm_loadu_si128(reinterpret_cast<__m128i const*>(first)), 4);
    __m256i const pairs_b
        = _mm256_i32gather_epi64(base, _mm_loadu_si128(reinterpret_cast<__m128i const*>(first + 4)), 4);
    __m256i a_lo, a_hi, b_lo, b_hi;
    mix_four(pairs_a, weights, a_lo, a_hi);
    mix_four(pairs_b, _mm256_permute2x128_si256(weights, weights, 0x11), b_lo, b_hi);
    // Words of pixels 0 1 | 2 3 and 4 5 | 6 7, bytes 0 1 4 5 | 2 3 6 7.
    __m256i const bytes = _mm256_packus_epi16(_mm256_packus_epi32(a_lo, a_hi), _mm256_packus_epi32(b_lo, b_hi));
    return _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

int bilinear_mix_columns_4_avx2(
    unsigned char const* mixed, int32_t const* first, int32_t const* pair_weights, int count, unsigned char* out)
{
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i const weights = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair_weights + x));
        // The first columns never decrease along the row.
        __m256i const pixels = first[x + 7] - first[x] < 8
            ? mix_eight_near(mixed, first[x], _mm256_loadu_si256(reinterpret_cast<__m256i const*>(first + x)), weights)
            : mix_eight_gathered(mixed, first + x, weights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * std::ptrdiff_t(x)), pixels);
    }
    return x;
}

int bilinear_mix_columns_1_avx2(
    unsigned char const* mixed, int32_t const* first, int32_t const* pair_weights, int count, unsigned char* out)
{
    __m256i const low = _mm256_set1_epi32(0xFF);
    __m256i const second = _mm256_set1_epi32(0xFF00);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i const v = _mm256_i32gather_epi32(
            reinterpret_cast<int const*>(mixed), _mm256_loadu_si256(reinterpret_cast<__m256i const*>(first + x)), 1);
        // The pixel and its right neighbour as two 16-bit words.
        __m256i const pair
            = _mm256_or_si256(_mm256_and_si256(v, low), _mm256_slli_epi32(_mm256_and_si256(v, second), 8));
        __m256i const weights = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pair_weights + x));
        __m256i const words = _mm256_srli_epi32(_mm256_madd_epi16(pair, weights), 8);
        __m256i const packed = _mm256_packus_epi16(_mm256_packus_epi32(words, words), words);
        int const lo = _mm256_cvtsi256_si32(packed);
        int const hi = _mm256_extract_epi32(packed, 4);
        __builtin_memcpy(out + x, &lo, 4);
        __builtin_memcpy(out + x + 4, &hi, 4);
    }
    return x;
}

} // namespace hv
