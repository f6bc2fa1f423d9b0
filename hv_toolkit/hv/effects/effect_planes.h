#pragma once
// What the effect drivers share: the byte planes their passes walk, the
// temporary image of the two-pass scheme, the radius limit and the choice
// between the 128-bit and the 256-bit form.
#include "hv/core/assert.h"
#include "hv/core/simd_availability.h"
#include "hv/core/timer.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <QRect>

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>

namespace hv::effects {

enum class simd_form { sse2, avx2 };

inline simd_form chosen_form() { return simd_availability::instance().avx2 ? simd_form::avx2 : simd_form::sse2; }

// Window sums of up to 255 * (2r + 1) are kept in 32-bit signed integers.
constexpr int max_radius = 4210751;

// Larger radii would overflow the window sums: refused before any pixel is
// touched.
inline void check_radius(int radius, char const* effect) { hv::check_radius(radius, max_radius, effect); }

// The named drivers of a 1-byte effect, one for each store and form.
struct bpp1_drivers {
    void (*sse2_simple1)(image_unified<image_simple<1, unsigned char>>&, int);
    void (*avx2_simple1)(image_unified<image_simple<1, unsigned char>>&, int);
    void (*sse2_freeimage)(image_unified<image_freeimage>&, int);
    void (*avx2_freeimage)(image_unified<image_freeimage>&, int);
};

// A radius of zero or less leaves the image alone; a radius too large for
// the sums is refused; otherwise the driver of the store and form runs.
template <typename Impl>
void run_bpp1_driver(image_unified<Impl>& img, int radius, char const* effect, bpp1_drivers const& drivers)
{
    if (radius <= 0)
        return;
    check_radius(radius, effect);
    bool const avx2 = chosen_form() == simd_form::avx2;
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        (avx2 ? drivers.avx2_freeimage : drivers.sse2_freeimage)(img, radius);
    else
        (avx2 ? drivers.avx2_simple1 : drivers.sse2_simple1)(img, radius);
}

// Rows of bytes: row y starts stride bytes after row y - 1. width counts
// pixels, not bytes.
struct plane {
    unsigned char* first = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    unsigned char* row(int y) const { return first + std::ptrdiff_t(y) * stride; }
};

inline int clamp_index(int t, int n) { return t < 0 ? 0 : (t >= n ? n - 1 : t); }

// Walks a line of n positions with the sum of read(t) over the window of 2r + 1
// positions, each clamped into the line: put(i, sum) for i = 0 ... n - 1 in
// order. The first window is read in O(min(r, n)), so huge radii cost nothing
// more than small ones.
template <typename Read, typename Put> void running_window(int n, int r, Read read, Put put)
{
    int s = r * read(0);
    int const m = r < n ? r : n;
    for (int t = 0; t < m; ++t)
        s += read(t);
    if (r > n)
        s += (r - n) * read(n - 1);
    for (int i = 0; i < n; ++i) {
        s += read(i + r < n ? i + r : n - 1);
        put(i, s);
        s -= read(i - r > 0 ? i - r : 0);
    }
}

// Python-style division: rounds toward minus infinity, so that a negative
// numerator never yields a bound above it.
inline int floor_div(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The pixels of an image as a writable plane, taken on the calling thread:
// a QImage store that shares its buffer gets its own first. Taken anew after
// every operation that may replace the buffer.
template <typename Impl> plane pixels_of(image_unified<Impl>& img)
{
    if (img.empty())
        return {};
    if constexpr (is_image_simple<Impl>::value)
        return { img.impl.data, img.impl.bytes_per_line(), img.width(), img.height() };
    else if constexpr (std::is_same<Impl, image_crossbreed>::value)
        return { img.impl.detach(), img.impl.bytesPerLine(), img.width(), img.height() };
    else
        return { img.impl.data_row(0), img.impl.bytes_per_line(), img.width(), img.height() };
}

// The driver's temporary image of the same store and size, pixels
// unspecified. A store that cannot have its pixels comes out empty; that is
// turned into std::bad_alloc here, before the image is touched.
template <typename Impl> image_unified<Impl> make_temporary(int w, int h)
{
    image_unified<Impl> temporary(w, h, false);
    if (w > 0 && h > 0 && temporary.empty())
        throw std::bad_alloc();
    return temporary;
}

// The two-pass scheme of the soft blurs and shrinks: the row pass reads the
// image and writes the temporary in row bands, then the column pass reads the
// temporary and writes the image in column bands, both on the level-0 pool.
// rows(image, temporary, band) and columns(temporary, image, band).
template <typename Impl, typename RowPass, typename ColumnPass>
void run_two_passes(image_unified<Impl>& img, char const* timer_name, uint64_t bytes, RowPass rows, ColumnPass columns)
{
    int const w = img.width();
    int const h = img.height();
    timer total(timer_name, false, bytes);
    image_unified<Impl> temp = make_temporary<Impl>(w, h);
    total.mark("init");
    plane const image_px = pixels_of(img);
    plane const temp_px = pixels_of(temp);
    QRect const rect(0, 0, w, h);
    image_threaded_process<Impl, 0>(
        temp, rect, [=](image_unified<Impl>&, QRect band) { rows(image_px, temp_px, band); }, false);
    total.mark("rows");
    image_threaded_process<Impl, 0>(
        temp, rect, [=](image_unified<Impl>&, QRect band) { columns(temp_px, image_px, band); }, true);
    total.mark("columns");
}

} // namespace hv::effects
