/*
 * Rotates an image about its centre into a new image of the same size. Each destination pixel is
 * taken from the source by nearest or bilinear lookup. rotated fills a rotation_frame with the
 * sine, cosine and centre and picks a row kernel by pixel size and processor support. It then lets
 * image_threaded_process run that kernel on bands of destination rows. The baseline kernel
 * computes source positions four columns at a time and samples each pixel on its own, and 3-byte
 * pixels always go through sample_3, which get_bilinear also exposes for single lookups.
 */
#include "hv/image/image_rotation.h"

#include "hv/core/assert.h"
#include "hv/core/simd_availability.h"
#include "hv/core/timer.h"
#include "hv/image/image_rotation_kernels.h"
#include "hv/image/image_threaded_process.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

namespace hv {

namespace {

// h(p) of the 3-byte sampler: every product is zero or positive, so this
// rounds halves up. A turn by a NaN or infinite angle has no source position
// and gives products that are not numbers: they count as 0, so that such a
// turn is black, as the vector lanes of the other pixel sizes make it.
inline int rounded_half_up(float product)
{
    // NaN is tested first because converting it to int has no defined result.
    if (std::isnan(product))
        return 0;
    // Adding 0.5 is exact in double for these small products, so truncation gives the rounded
    // value: 127.5 becomes 128, and 127.49 becomes 127.
    return static_cast<int>(static_cast<double>(product) + 0.5);
}

// Each step rounds on its own and saturates, so a bright pixel can come out
// one above the exact interpolation.
void sample_3(rotation_frame const& f, float sx, float sy, unsigned char* out)
{
    // Nearest mode copies the three bytes of the clamped nearest pixel.
    if (!f.bilinear) {
        int const x = rotation::nearest_index(sx, static_cast<float>(f.width - 1));
        int const y = rotation::nearest_index(sy, static_cast<float>(f.height - 1));
        std::copy_n(f.src + y * f.src_pitch + std::ptrdiff_t(x) * 3, 3, out);
        return;
    }
    // cell_at clamps the corner indices to the image, so on the last column or row x1 equals x0
    // (or y1 equals y0) and every read stays inside.
    rotation::bilinear_cell const c = rotation::cell_at(f, sx, sy);
    unsigned char const* const a = f.src + c.y0 * f.src_pitch + std::ptrdiff_t(c.x0) * 3;
    unsigned char const* const b = f.src + c.y0 * f.src_pitch + std::ptrdiff_t(c.x1) * 3;
    unsigned char const* const cc = f.src + c.y1 * f.src_pitch + std::ptrdiff_t(c.x0) * 3;
    unsigned char const* const d = f.src + c.y1 * f.src_pitch + std::ptrdiff_t(c.x1) * 3;
    float const rx = 1.0f - c.fx;
    float const ry = 1.0f - c.fy;
    for (int k = 0; k < 3; ++k) {
        // The vertical step comes first, mixing the top and bottom pixel of each cell column. Two
        // rounded products can reach 256: 255 at fy = 0.5 gives 128 + 128, which is clamped to
        // 255.
        int const left = std::min(255, rounded_half_up(float(a[k]) * ry) + rounded_half_up(float(cc[k]) * c.fy));
        int const right = std::min(255, rounded_half_up(float(b[k]) * ry) + rounded_half_up(float(d[k]) * c.fy));
        // The horizontal step mixes the two column results with the same rounding and clamp.
        out[k] = static_cast<unsigned char>(
            std::min(255, rounded_half_up(float(left) * rx) + rounded_half_up(float(right) * c.fx)));
    }
}

// Coordinates four columns at a time; each pixel is then sampled on its own
// with the same single-precision steps as the remaining columns.
template <int Size> void rotate_rows_baseline(rotation_frame const& f, int y1, int y2)
{
    // Groups cover only the columns below last/4·4, so the last column always falls to the tail.
    // Width 10 gives last 9 and grouped 8, so there are groups at 0 and 4, then columns 8 and 9
    // one by one.
    int const last = f.width - 1;
    int const grouped = rotation::grouped_end(last, 4);
    __m128 const cx = _mm_set1_ps(f.cx);
    __m128 const cy = _mm_set1_ps(f.cy);
    __m128 const cos = _mm_set1_ps(f.cos);
    __m128 const sin = _mm_set1_ps(f.sin);
    for (int y = y1; y <= y2; ++y) {
        // The dy terms depend only on the row, so they are computed once and broadcast to the
        // lanes.
        float const dy = static_cast<float>(y) - f.cy;
        float const dy_cos = dy * f.cos;
        float const dy_sin = dy * f.sin;
        __m128 const v_dy_cos = _mm_set1_ps(dy_cos);
        __m128 const v_dy_sin = _mm_set1_ps(dy_sin);
        unsigned char* const out = f.dst + y * f.dst_pitch;
        int x = 0;
        for (; x < grouped; x += 4) {
            __m128 const dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), cx);
            alignas(16) float sx[4];
            alignas(16) float sy[4];
            // The operand order matches rotation::source_position, sx = cx + (dx·cos + dy·sin) and
            // sy = cy + (dy·cos − dx·sin), so grouped and tail columns agree bit for bit.
            _mm_store_ps(sx, _mm_add_ps(cx, _mm_add_ps(_mm_mul_ps(dx, cos), v_dy_sin)));
            _mm_store_ps(sy, _mm_add_ps(cy, _mm_sub_ps(v_dy_cos, _mm_mul_ps(dx, sin))));
            for (int i = 0; i < 4; ++i) {
                // Size is fixed per instantiation, so each of these tests is a constant.
                if (Size == 4) {
                    uint32_t const v = rotation::pixel_4(f, sx[i], sy[i]);
                    __builtin_memcpy(out + std::ptrdiff_t(x + i) * 4, &v, 4);
                } else if (Size == 1) {
                    out[x + i] = rotation::pixel_1(f, sx[i], sy[i]);
                } else {
                    sample_3(f, sx[i], sy[i], out + std::ptrdiff_t(x + i) * 3);
                }
            }
        }
        // single_pixels samples only 1- and 4-byte pixels, so 3-byte tails repeat its loop with
        // sample_3.
        if (Size == 3) {
            for (; x <= last; ++x) {
                float sx, sy;
                rotation::source_position(f, x, dy_cos, dy_sin, sx, sy);
                sample_3(f, sx, sy, out + std::ptrdiff_t(x) * 3);
            }
        } else {
            rotation::single_pixels(f, Size, y, x, last, dy_cos, dy_sin);
        }
    }
}

// Label for the timer in rotated, one string per instantiated image type; any other type gets the
// last string.
template <typename Impl> char const* rotation_label()
{
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        return "hv::image_unified<Impl> hv::image_unified<hv::image_freeimage>::rotated(float, bool) const [Impl = "
               "hv::image_freeimage]";
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        return "hv::image_unified<Impl> hv::image_unified<hv::image_crossbreed>::rotated(float, bool) const [Impl = "
               "hv::image_crossbreed]";
    else if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value)
        return "hv::image_unified<Impl> hv::image_unified<hv::image_simple<1>>::rotated(float, bool) const [Impl = "
               "hv::image_simple<1>]";
    else if constexpr (std::is_same<Impl, image_simple<3, unsigned char>>::value)
        return "hv::image_unified<Impl> hv::image_unified<hv::image_simple<3>>::rotated(float, bool) const [Impl = "
               "hv::image_simple<3>]";
    else
        return "hv::image_unified<Impl> hv::image_unified<hv::image_simple<4>>::rotated(float, bool) const [Impl = "
               "hv::image_simple<4>]";
}

using rotation_kernel = void (*)(rotation_frame const&, int, int);

// The gathers address the source with 32-bit byte offsets.
rotation_kernel choose_kernel(int pixel_size, int64_t source_bytes)
{
    // AVX2 is used only when the processor has it and the source spans fewer than 2^31 bytes, the
    // range of a signed 32-bit offset.
    bool const avx2 = simd_availability::instance().avx2 && source_bytes < (int64_t(1) << 31);
    switch (pixel_size) {
    case 1:
        return avx2 ? rotate_rows_1_avx2 : rotate_rows_1_baseline;
    case 3:
        return rotate_rows_3;
    // Every other pixel size, 4 included, takes the 4-byte kernels.
    default:
        return avx2 ? rotate_rows_4_avx2 : rotate_rows_4_baseline;
    }
}

} // namespace

void rotate_rows_1_baseline(rotation_frame const& f, int y1, int y2)
{
    rotate_rows_baseline<1>(f, y1, y2);
}

void rotate_rows_4_baseline(rotation_frame const& f, int y1, int y2)
{
    rotate_rows_baseline<4>(f, y1, y2);
}

void rotate_rows_3(rotation_frame const& f, int y1, int y2)
{
    rotate_rows_baseline<3>(f, y1, y2);
}

pixel<3, unsigned char> get_bilinear(image_simple<3, unsigned char> const& image, float x, float y)
{
    pixel<3, unsigned char> result;
    if (image.count <= 0)
        return result;
    // sample_3 reads only the source pointer, pitch, width, height and the bilinear flag, so the
    // destination and turn fields are left empty.
    rotation_frame const f{image.data, image.bytes_per_line(), image.width, image.height, nullptr, 0, 0.0f, 1.0f,
                           0.0f, 0.0f, true};
    sample_3(f, x, y, result.channel);
    return result;
}

template <typename Impl> image_unified<Impl> image_unified<Impl>::rotated(float degrees, bool bilinear) const
{
    // An empty image reports zero sizes, so the timer counts no work for it.
    int const w = empty() ? 0 : width();
    int const h = empty() ? 0 : height();
    int const pixel_size = empty() ? 0 : bytes_per_pixel();
    // The timer starts before the early return, so calls with a zero angle are timed too.
    timer t(rotation_label<Impl>(), true, uint64_t(w) * uint64_t(h) * uint64_t(pixel_size));
    // A zero angle returns this image as is, without sampling.
    if (degrees == 0.0f)
        return *this;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        assert_check(empty() || pixel_size == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes_per_pixel()==4");

    // The result keeps the source size; corners turned outside the source read the nearest edge
    // pixel.
    image_unified result(w, h, false);
    if (empty())
        return result;
    // When the result cannot be allocated, crossbreed images return it empty and all other types
    // throw std::bad_alloc.
    if (result.empty()) {
        if constexpr (std::is_same<Impl, image_crossbreed>::value)
            return result;
        else
            throw std::bad_alloc();
    }
    // Degrees over 180 is computed in float, multiplied by pi in double, then narrowed; 90 gives
    // about 1.5708.
    float const radians = static_cast<float>(static_cast<double>(degrees / 180.0f) * 3.141592653589793);
    // The centre is w/2 and h/2, so w=4 gives cx=2.0 and w=5 gives 2.5.
    rotation_frame const f{row(0),
                           bytes_per_line(),
                           w,
                           h,
                           result.row(0),
                           result.bytes_per_line(),
                           std::sin(radians),
                           std::cos(radians),
                           static_cast<float>(w) * 0.5f,
                           static_cast<float>(h) * 0.5f,
                           bilinear};
    // The source byte count h·pitch decides whether 32-bit gather offsets can reach every row.
    rotation_kernel const kernel = choose_kernel(pixel_size, int64_t(h) * bytes_per_line());
    // Each band's top..bottom rows, inclusive, become the kernel's y1..y2. The lambda copies the
    // frame and kernel and ignores its image argument, since the frame already points at the
    // result rows.
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h), [f, kernel](image_unified<Impl>&, QRect band) { kernel(f, band.top(), band.bottom()); },
        false);
    return result;
}

template image_unified<image_simple<1, unsigned char>> image_unified<image_simple<1, unsigned char>>::rotated(float, bool) const;
template image_unified<image_simple<3, unsigned char>> image_unified<image_simple<3, unsigned char>>::rotated(float, bool) const;
template image_unified<image_simple<4, unsigned char>> image_unified<image_simple<4, unsigned char>>::rotated(float, bool) const;
template image_unified<image_freeimage> image_unified<image_freeimage>::rotated(float, bool) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::rotated(float, bool) const;

} // namespace hv
