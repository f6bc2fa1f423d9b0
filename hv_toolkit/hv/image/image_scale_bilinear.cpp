#include "hv/core/assert.h"
#include "hv/core/simd_availability.h"
#include "hv/core/timer.h"
#include "hv/image/image_scale_bilinear_kernels.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <smmintrin.h>
#include <type_traits>
#include <vector>

namespace hv {

namespace {

// Where one destination column or row reads: the source index, the next one
// (the same on the last source column or row) and the 8-bit weight of the
// next one. Indices are 32-bit and clamped to the source, so any source size
// and any zoom stay inside it.
struct tap {
    int first;
    int second;
    int weight;
};

tap make_tap(int64_t index, int weight, int extent)
{
    int const first = int(std::clamp<int64_t>(index, 0, extent - 1));
    return {first, first < extent - 1 ? first + 1 : first, weight};
}

// 4-byte pixels: positions i · (source / result) in single precision.
std::vector<tap> taps_4(int source, int result)
{
    std::vector<tap> taps(static_cast<size_t>(result));
    float const step = float(source) / float(result);
    for (int i = 0; i < result; ++i) {
        float const f = float(i) * step;
        int64_t const index = int64_t(f);
        taps[size_t(i)] = make_tap(index, int((f - float(index)) * 256.0f), source);
    }
    return taps;
}

// 1-byte pixels: positions in 1/1024 of a source pixel, moved by the whole
// zoom factor less 480.
std::vector<tap> taps_1(int source, int result)
{
    std::vector<tap> taps(static_cast<size_t>(result));
    float const step = float(double(source) * 1024.0 / double(result));
    int64_t const offset = int64_t(result / source) - 480;
    for (int i = 0; i < result; ++i) {
        int64_t u = int64_t(float(i) * step) + offset;
        if (u <= 0)
            u = 0;
        taps[size_t(i)] = make_tap(u / 1024, int(u % 1024) / 4, source);
    }
    return taps;
}

struct plane {
    unsigned char const* first;
    std::ptrdiff_t pitch;
};

// The columns of the interpolation as the kernels read them: the first
// source column of each destination column and its weights as the 16-bit
// pair (256 - w, w).
struct column_taps {
    std::vector<int32_t> first;
    std::vector<int32_t> pair_weights;
};

column_taps columns_of(std::vector<tap> const& taps)
{
    column_taps c;
    c.first.reserve(taps.size());
    c.pair_weights.reserve(taps.size());
    for (tap const& t : taps) {
        c.first.push_back(t.first);
        c.pair_weights.push_back(int32_t(uint32_t(256 - t.weight) | uint32_t(t.weight) << 16));
    }
    return c;
}

// Every channel of two source rows mixed as (a·(256 - w) + b·w) >> 8; the
// 16-bit products cannot overflow (255 · 256).
void mix_rows(unsigned char const* a, unsigned char const* b, int weight, int bytes, unsigned char* out, bool avx2)
{
    int i = avx2 ? bilinear_mix_rows_avx2(a, b, weight, bytes, out) : 0;
    __m128i const wa = _mm_set1_epi16(short(256 - weight));
    __m128i const wb = _mm_set1_epi16(short(weight));
    __m128i const zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i const va = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a + i));
        __m128i const vb = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + i));
        __m128i const lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)), 8);
        __m128i const hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i)
        out[i] = static_cast<unsigned char>((a[i] * (256 - weight) + b[i] * weight) >> 8);
}

// (l · (256 - w) + r · w) >> 8 for the four channels of a pixel and its
// right neighbour: the bytes interleaved as l0 r0 l1 r1 ... meet the weight
// pair in one multiply-add per channel.
inline uint32_t mix_pixel_pair(unsigned char const* pair, int32_t pair_weight)
{
    __m128i const interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int64_t bytes;
    std::memcpy(&bytes, pair, 8);
    __m128i const pairs = _mm_cvtepu8_epi16(_mm_shuffle_epi8(_mm_cvtsi64_si128(bytes), interleave));
    __m128i const words = _mm_srli_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(pair_weight)), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words)));
}

// One destination row of the interpolation: the two source rows are mixed
// first (vertical), then neighbouring columns of the mix (horizontal), each
// step truncating. mixed holds a source row and the room behind it that the
// column kernels read.
template <int Size>
void interpolate_row(plane const& source, int source_width, tap const& row_tap, column_taps const& columns,
                     std::vector<unsigned char>& mixed, unsigned char* out, bool avx2)
{
    unsigned char* const m = mixed.data();
    mix_rows(source.first + row_tap.first * source.pitch, source.first + row_tap.second * source.pitch,
             row_tap.weight, source_width * Size, m, avx2);
    std::memcpy(m + std::ptrdiff_t(source_width) * Size, m + std::ptrdiff_t(source_width - 1) * Size, Size);
    int const count = int(columns.first.size());
    int32_t const* const first = columns.first.data();
    int32_t const* const weights = columns.pair_weights.data();
    int x = 0;
    if (avx2)
        x = Size == 4 ? bilinear_mix_columns_4_avx2(m, first, weights, count, out)
                      : bilinear_mix_columns_1_avx2(m, first, weights, count, out);
    for (; x < count; ++x) {
        unsigned char const* const l = m + std::ptrdiff_t(first[x]) * Size;
        if constexpr (Size == 4) {
            uint32_t const v = mix_pixel_pair(l, weights[x]);
            std::memcpy(out + std::ptrdiff_t(x) * 4, &v, 4);
        } else {
            int const w = weights[x] >> 16;
            out[x] = static_cast<unsigned char>((l[0] * (256 - w) + l[1] * w) >> 8);
        }
    }
}

// The steps of the area average on count channels side by side, four at a
// time in vector lanes; every lane does the same single-precision operation
// as the scalar remainder.
inline __m128 four_channels(unsigned char const* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

// sum = sum + p (add) or p · factor (restart).
inline void add_channels(float* sum, unsigned char const* p, int count)
{
    int c = 0;
    for (; c + 4 <= count; c += 4)
        _mm_storeu_ps(sum + c, _mm_add_ps(_mm_loadu_ps(sum + c), four_channels(p + c)));
    for (; c < count; ++c)
        sum[c] += float(p[c]);
}

inline void add_share(float* sum, unsigned char const* p, int count, float share)
{
    __m128 const f = _mm_set1_ps(share);
    int c = 0;
    for (; c + 4 <= count; c += 4)
        _mm_storeu_ps(sum + c, _mm_add_ps(_mm_loadu_ps(sum + c), _mm_mul_ps(four_channels(p + c), f)));
    for (; c < count; ++c)
        sum[c] += float(p[c]) * share;
}

inline void restart(float* sum, unsigned char const* p, int count, float share)
{
    __m128 const f = _mm_set1_ps(share);
    int c = 0;
    for (; c + 4 <= count; c += 4)
        _mm_storeu_ps(sum + c, _mm_mul_ps(four_channels(p + c), f));
    for (; c < count; ++c)
        sum[c] = float(p[c]) * share;
}

// round(sum · scale), halves away from zero (the values are never
// negative), limited to 0..255.
inline void store_rounded(float const* sum, unsigned char* out, int count, float scale)
{
    __m128 const s = _mm_set1_ps(scale);
    __m128 const half = _mm_set1_ps(0.5f);
    __m128 const one = _mm_set1_ps(1.0f);
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        __m128 const v = _mm_mul_ps(_mm_loadu_ps(sum + c), s);
        __m128 const whole = _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        __m128 const up = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(v, whole), half), one);
        __m128i const words = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(whole, up), _mm_set1_ps(255.0f)));
        int32_t const bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words));
        std::memcpy(out + c, &bytes, 4);
    }
    for (; c < count; ++c)
        out[c] = static_cast<unsigned char>(std::min(std::round(sum[c] * scale), 255.0f));
}

// The walk of the exact area average of source values into target values,
// over targets first..last: the budget e counts in 1/target of a source
// pixel; each target adds its whole source pixels (add), the share of a
// source pixel split with the next target (share), is stored (store), and
// hands the rest of the split pixel on to the next target (carry) or starts
// from nothing (clear). Targets before first are walked without work, so a
// band of targets starts from exactly the state the whole walk would give it.
template <typename Ops> void area_walk(int source, int target, int first, int last, Ops& ops)
{
    int64_t e = source;
    int k = 0;
    ops.clear();
    for (int j = 0; j <= last; ++j) {
        bool const live = j >= first;
        for (; e >= target; e -= target, ++k)
            if (live)
                ops.add(k);
        if (e > 0) {
            if (live)
                ops.share(k, float(e) / float(target));
            e -= target;
        }
        if (live)
            ops.store(j);
        if (e != 0) {
            if (live || j + 1 == first)
                ops.carry(k, float(-e) / float(target));
            ++k;
        } else if (live) {
            ops.clear();
        }
        e += source;
    }
}

// Sums of count channels side by side; values(k) gives the channels of
// source index k (clamped to the last one), output(j) where target j goes.
template <typename Values, typename Output, int Count = 0> struct area_sums {
    float* sum;
    int count;
    int source;
    float scale;
    Values values;
    Output output;

    // A channel count known when compiling lets the one-pixel steps of the
    // row walk become single vector operations.
    int channels() const { return Count > 0 ? Count : count; }
    unsigned char const* at(int k) { return values(std::min(k, source - 1)); }
    void add(int k) { add_channels(sum, at(k), channels()); }
    void share(int k, float f) { add_share(sum, at(k), channels(), f); }
    void carry(int k, float f) { restart(sum, at(k), channels(), f); }
    void clear() { std::fill(sum, sum + channels(), 0.0f); }
    void store(int j) { store_rounded(sum, output(j), channels(), scale); }
};

template <int Count = 0, typename Values, typename Output>
area_sums<Values, Output, Count> make_sums(std::vector<float>& sums, int count, int source, int target,
                                           Values values, Output output)
{
    sums.resize(size_t(count));
    return {sums.data(), count, source, float(target) / float(source), values, output};
}

template <typename Impl> image_unified<Impl> bilinear_result(int w, int h, int pixel_size)
{
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        image_unified<Impl> result;
        result.impl = image_freeimage::unfilled(w, h, pixel_size);
        return result;
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        image_unified<Impl> result;
        result.impl = image_crossbreed(w, h, pixel_argb(0xFFFFFFFFu));
        return result;
    } else {
        return image_unified<Impl>(w, h, false);
    }
}

} // namespace

template <typename Impl> image_unified<Impl> image_unified<Impl>::scaled_bilinear(int w, int h) const
{
    int const pixel_size = empty() ? int(sizeof(pixel_type)) : bytes_per_pixel();
    assert_check(empty() || pixel_size == 1 || pixel_size == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                 "bpp==1||bpp==4");
    w = w <= 0 ? 10 : w;
    h = h <= 0 ? 10 : h;
    image_unified result = bilinear_result<Impl>(w, h, pixel_size);
    if (result.empty())
        return result;
    int const sw = empty() ? 0 : width();
    int const sh = empty() ? 0 : height();
    if (sw <= 0 || sh <= 0) {
        if constexpr (!std::is_same<Impl, image_crossbreed>::value)
            result.fill(pixel_type());
        return result;
    }
    plane const source{row(0), bytes_per_line()};
    unsigned char* const out_first = result.row(0);
    std::ptrdiff_t const out_pitch = result.bytes_per_line();

    if (sw < w || sh < h) {
        timer t("upscaling", true, uint64_t(w) * uint64_t(h) * uint64_t(pixel_size));
        column_taps const columns = columns_of(pixel_size == 1 ? taps_1(sw, w) : taps_4(sw, w));
        auto const rows = pixel_size == 1 ? taps_1(sh, h) : taps_4(sh, h);
        bool const avx2 = simd_availability::instance().avx2;
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, w, h),
            [&](image_unified&, QRect band) {
                // The source row, a copy of its last pixel and the room the
                // column kernels' reads may reach.
                std::vector<unsigned char> mixed(size_t(sw + 9) * size_t(pixel_size));
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    unsigned char* const out = out_first + y * out_pitch;
                    if (pixel_size == 1)
                        interpolate_row<1>(source, sw, rows[size_t(y)], columns, mixed, out, avx2);
                    else
                        interpolate_row<4>(source, sw, rows[size_t(y)], columns, mixed, out, avx2);
                }
            },
            false);
        return result;
    }

    // Each band of result rows averages the source rows under it along the
    // rows (the intermediate of w x sh, one row at a time as the walk down
    // the columns asks for it) and then down the columns.
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h),
        [&](image_unified&, QRect band) {
            int const row_bytes = w * pixel_size;
            std::vector<unsigned char> middle(static_cast<size_t>(row_bytes));
            std::vector<float> along_row;
            std::vector<float> down_columns;
            int middle_row = -1;
            auto const middle_values = [&](int k) {
                if (k != middle_row) {
                    unsigned char const* const in = source.first + k * source.pitch;
                    auto const walk_row = [&](auto across) { area_walk(sw, w, 0, w - 1, across); };
                    auto const from = [in, pixel_size](int x) { return in + x * pixel_size; };
                    auto const to = [&middle, pixel_size](int x) { return middle.data() + x * pixel_size; };
                    if (pixel_size == 4)
                        walk_row(make_sums<4>(along_row, 4, sw, w, from, to));
                    else
                        walk_row(make_sums<1>(along_row, 1, sw, w, from, to));
                    middle_row = k;
                }
                return static_cast<unsigned char const*>(middle.data());
            };
            auto down = make_sums(down_columns, row_bytes, sh, h, middle_values,
                                  [out_first, out_pitch](int y) { return out_first + y * out_pitch; });
            area_walk(sh, h, band.top(), band.bottom(), down);
        },
        false);
    return result;
}

template image_unified<image_simple<1, unsigned char>> image_unified<image_simple<1, unsigned char>>::scaled_bilinear(int, int) const;
template image_unified<image_simple<4, unsigned char>> image_unified<image_simple<4, unsigned char>>::scaled_bilinear(int, int) const;
template image_unified<image_freeimage> image_unified<image_freeimage>::scaled_bilinear(int, int) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::scaled_bilinear(int, int) const;

} // namespace hv
