#include "hv/core/assert.h"
#include "hv/core/timer.h"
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

// Every channel of two source rows mixed as (a·(256 - w) + b·w) >> 8; the
// 16-bit products cannot overflow (255 · 256).
void mix_rows(unsigned char const* a, unsigned char const* b, int weight, int bytes, unsigned char* out)
{
    __m128i const wa = _mm_set1_epi16(short(256 - weight));
    __m128i const wb = _mm_set1_epi16(short(weight));
    __m128i const zero = _mm_setzero_si128();
    int i = 0;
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

// One destination row of the interpolation: the two source rows are mixed
// first (vertical), then neighbouring columns of the mix (horizontal), each
// step truncating.
template <int Size>
void interpolate_row(plane const& source, int source_width, tap const& row_tap, std::vector<tap> const& columns,
                     std::vector<unsigned char>& mixed, unsigned char* out)
{
    mix_rows(source.first + row_tap.first * source.pitch, source.first + row_tap.second * source.pitch,
             row_tap.weight, source_width * Size, mixed.data());
    unsigned char const* const m = mixed.data();
    for (size_t x = 0; x < columns.size(); ++x) {
        tap const& t = columns[x];
        unsigned char const* const l = m + std::ptrdiff_t(t.first) * Size;
        unsigned char const* const r = m + std::ptrdiff_t(t.second) * Size;
        for (int c = 0; c < Size; ++c)
            out[x * Size + c] = static_cast<unsigned char>((l[c] * (256 - t.weight) + r[c] * t.weight) >> 8);
    }
}

// Exact area averaging of one line of source values into target values,
// for count independent channels side by side: channel c of source index k
// is in[k · in_step + c], of target index j out[j · out_step + c]. The budget
// e counts in 1/target of a source pixel; a source pixel split between two
// targets gives each its share.
void average_line(unsigned char const* in, std::ptrdiff_t in_step, unsigned char* out, std::ptrdiff_t out_step,
                  int count, int source, int target, std::vector<float>& sum)
{
    sum.assign(size_t(count), 0.0f);
    float const scale = float(target) / float(source);
    auto const at = [&](int k) { return in + std::ptrdiff_t(std::min(k, source - 1)) * in_step; };
    int64_t e = source;
    int k = 0;
    for (int j = 0; j < target; ++j) {
        for (; e >= target; e -= target, ++k) {
            unsigned char const* const p = at(k);
            for (int c = 0; c < count; ++c)
                sum[size_t(c)] += float(p[c]);
        }
        if (e > 0) {
            float const share = float(e) / float(target);
            unsigned char const* const p = at(k);
            for (int c = 0; c < count; ++c)
                sum[size_t(c)] += float(p[c]) * share;
            e -= target;
        }
        unsigned char* const o = out + std::ptrdiff_t(j) * out_step;
        for (int c = 0; c < count; ++c)
            o[c] = static_cast<unsigned char>(std::clamp(std::round(sum[size_t(c)] * scale), 0.0f, 255.0f));
        if (e != 0) {
            float const rest = float(-e) / float(target);
            unsigned char const* const p = at(k);
            for (int c = 0; c < count; ++c)
                sum[size_t(c)] = float(p[c]) * rest;
            ++k;
        } else {
            std::fill(sum.begin(), sum.end(), 0.0f);
        }
        e += source;
    }
}

template <typename Impl> image_unified<Impl> bilinear_result(int w, int h, int pixel_size)
{
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        image_unified<Impl> result;
        if (pixel_size == 1)
            result.impl = image_freeimage(w, h, pixel<1, unsigned char>(0));
        else
            result.impl = image_freeimage(w, h, false);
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
        if constexpr (is_image_simple<Impl>::value)
            result.fill(pixel_type());
        return result;
    }
    plane const source{row(0), bytes_per_line()};
    unsigned char* const out_first = result.row(0);
    std::ptrdiff_t const out_pitch = result.bytes_per_line();

    if (sw < w || sh < h) {
        timer t("upscaling", true, uint64_t(w) * uint64_t(h) * uint64_t(pixel_size));
        auto const columns = pixel_size == 1 ? taps_1(sw, w) : taps_4(sw, w);
        auto const rows = pixel_size == 1 ? taps_1(sh, h) : taps_4(sh, h);
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, w, h),
            [&](image_unified&, QRect band) {
                std::vector<unsigned char> mixed(size_t(sw) * size_t(pixel_size));
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    unsigned char* const out = out_first + y * out_pitch;
                    if (pixel_size == 1)
                        interpolate_row<1>(source, sw, rows[size_t(y)], columns, mixed, out);
                    else
                        interpolate_row<4>(source, sw, rows[size_t(y)], columns, mixed, out);
                }
            },
            false);
        return result;
    }

    // Rows first into an intermediate of w x sh, then its columns.
    std::ptrdiff_t const middle_pitch = std::ptrdiff_t(w) * pixel_size;
    std::vector<unsigned char> middle(size_t(middle_pitch) * size_t(sh));
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, sh),
        [&](image_unified&, QRect band) {
            std::vector<float> sum;
            for (int y = band.top(); y <= band.bottom(); ++y)
                average_line(source.first + y * source.pitch, pixel_size, middle.data() + y * middle_pitch,
                             pixel_size, pixel_size, sw, w, sum);
        },
        false);
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, sh),
        [&](image_unified&, QRect band) {
            std::vector<float> sum;
            std::ptrdiff_t const first = std::ptrdiff_t(band.left()) * pixel_size;
            average_line(middle.data() + first, middle_pitch, out_first + first, out_pitch,
                         band.width() * pixel_size, sh, h, sum);
        },
        true);
    return result;
}

template image_unified<image_simple<1, unsigned char>> image_unified<image_simple<1, unsigned char>>::scaled_bilinear(int, int) const;
template image_unified<image_simple<4, unsigned char>> image_unified<image_simple<4, unsigned char>>::scaled_bilinear(int, int) const;
template image_unified<image_freeimage> image_unified<image_freeimage>::scaled_bilinear(int, int) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::scaled_bilinear(int, int) const;

} // namespace hv
