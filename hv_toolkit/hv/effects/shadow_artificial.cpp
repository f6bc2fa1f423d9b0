#include "hv/effects/shadow_artificial.h"

#include "hv/core/thread.h"
#include "hv/core/timer.h"
#include "hv/effects/blur_box.h"
#include "hv/effects/effect_kernels.h"
#include "hv/effects/effect_planes.h"
#include "hv/image/image_threaded_process.h"

#include <QRect>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

namespace hv {

namespace {

using effects::simd_form;
using shadow_plane = image_unified<image_simple<1, unsigned char>>;

// trunc(side * fraction) in single precision; products outside the int range
// (and NaN) are limited instead of converted, which would be undefined.
int fraction_of(int side, float fraction)
{
    float const p = static_cast<float>(side) * fraction;
    if (!(p == p))
        return 0;
    if (p >= 2147483647.0f)
        return INT_MAX;
    if (p <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(p);
}

int mark_bytes(int64_t bytes) { return static_cast<int>(std::min<int64_t>(bytes, INT_MAX)); }

// The pixels of one band of rows: band pixels n from byte offset first of
// every plane, rows being back to back.
template <typename F> void row_bands(shadow_plane& loop_image, int w, int h, F fn)
{
    image_threaded_process<image_simple<1, unsigned char>, 0>(
        loop_image, QRect(0, 0, w, h),
        [fn, w](shadow_plane&, QRect band) {
            int64_t const first = int64_t(band.top()) * w;
            int64_t const n = int64_t(band.height()) * w;
            fn(first, n);
        },
        false);
}

// Bytes from p up to the next 32-byte boundary, at most n.
int64_t head_to_boundary(void const* p, int64_t n)
{
    int64_t const to_boundary = int64_t((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31);
    return std::min(n, to_boundary);
}

inline unsigned char strength_scalar(unsigned char v, float strength)
{
    return static_cast<unsigned char>(static_cast<int>(std::min(static_cast<float>(v) * strength, 255.0f)));
}

inline uint32_t apply_scalar(uint32_t p, unsigned char shadow)
{
    uint32_t const a = p >> 24;
    uint32_t const b = (p & 0xFF) * a / 255;
    uint32_t const g = ((p >> 8) & 0xFF) * a / 255;
    uint32_t const r = ((p >> 16) & 0xFF) * a / 255;
    uint32_t const alpha = std::min<uint32_t>(255, a + shadow);
    return b | (g << 8) | (r << 16) | (alpha << 24);
}

void strength_run(unsigned char* s, int64_t n, float strength, simd_form form)
{
    int64_t head = n;
    int64_t blocks = 0;
    if (form == simd_form::avx2) {
        head = head_to_boundary(s, n);
        blocks = (n - head) / 32;
    }
    for (int64_t i = 0; i < head; ++i)
        s[i] = strength_scalar(s[i], strength);
    if (blocks > 0)
        effects::shadow_strength_avx2(s + head, size_t(blocks), strength);
    for (int64_t i = head + 32 * blocks; i < n; ++i)
        s[i] = strength_scalar(s[i], strength);
}

// The saturating difference is exact in every lane; the 256-bit form only
// runs it in blocks.
void combine_run(unsigned char* s, unsigned char const* k, int64_t n, simd_form form)
{
    int64_t head = n;
    int64_t blocks = 0;
    if (form == simd_form::avx2) {
        head = head_to_boundary(s, n);
        blocks = (n - head) / 32;
    }
    auto const scalar = [s, k](int64_t i) { s[i] = s[i] > k[i] ? static_cast<unsigned char>(s[i] - k[i]) : 0; };
    for (int64_t i = 0; i < head; ++i)
        scalar(i);
    if (blocks > 0)
        effects::shadow_combine_avx2(s + head, k + head, size_t(blocks));
    for (int64_t i = head + 32 * blocks; i < n; ++i)
        scalar(i);
}

// The 256-bit middle takes 8 pixels per 32-byte block but counts its blocks
// in plane bytes, so it covers about a quarter of the band; the tail takes
// the rest one pixel at a time.
void apply_run(uint32_t* pixels, unsigned char const* s, int64_t n, simd_form form)
{
    int64_t head = n;
    int64_t blocks = 0;
    if (form == simd_form::avx2) {
        head = head_to_boundary(pixels, n * 4) / 4;
        blocks = std::min(n / 32, (n - head) / 8);
    }
    for (int64_t i = 0; i < head; ++i)
        pixels[i] = apply_scalar(pixels[i], s[i]);
    if (blocks > 0)
        effects::shadow_apply_avx2(pixels + head, s + head, size_t(blocks));
    for (int64_t i = head + 8 * blocks; i < n; ++i)
        pixels[i] = apply_scalar(pixels[i], s[i]);
}

// Completion of one call's two tasks, with the first failure kept for the
// caller.
class task_latch {
public:
    void run(std::function<void()> const& task)
    {
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (error && !first_error)
            first_error = error;
        if (--pending == 0)
            condition.notify_all();
    }

    void wait_and_rethrow()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return pending == 0; });
        if (first_error)
            std::rethrow_exception(first_error);
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int pending = 2;
    std::exception_ptr first_error;
};

void shadow_kernel(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur, float mask_shift,
    float mask_preblur, simd_form form, thread_pool<void>& pool)
{
    int const w = view.width;
    int const h = view.height;
    if (w <= 0 || h <= 0 || !view.data)
        return;
    // Bands are walked as runs of whole rows.
    HV_ASSERT(view.pad == 0);
    int64_t const pixels = int64_t(w) * h;
    // Any strength from 255 on saturates every shadow byte that is not 0 and
    // leaves 0 as 0; a larger one (infinity above all, where 0 x infinity is
    // NaN) would only make the kernels' conversions disagree or overflow.
    strength = std::min(strength, 255.0f);
    timer total("shadow_artificial", true, uint64_t(pixels) * 4);
    shadow_plane shadow(w, h, false);
    total.mark("alloc", 0);

    pixel_argb const* const source = view.data;
    unsigned char* const s0 = shadow.impl.data;
    row_bands(shadow, w, h, [source, s0](int64_t first, int64_t n) {
        for (int64_t i = first; i < first + n; ++i)
            s0[i] = static_cast<unsigned char>(source[i].value >> 24);
    });
    total.mark("copy alpha to create shadow image", mark_bytes(pixels * 4));

    int const longer = std::max(w, h);
    int const c = fraction_of(longer, shadow_blur);
    int const g = fraction_of(longer, mask_blur);
    int const shift = fraction_of(longer, mask_shift);
    int const d = fraction_of(longer, mask_preblur);
    shadow_plane mask(w, h, false);
    for (int y = 0; y < h; ++y) {
        int64_t const from = int64_t(y) + shift;
        if (from >= 0 && from < h)
            std::memcpy(mask.impl.row(y), shadow.impl.row(int(from)), size_t(w));
        else
            std::memset(mask.impl.row(y), 0, size_t(w));
    }
    total.mark("copy shifted mask", mark_bytes(pixels * 4));

    // A blur may hand its plane a new buffer: every step below reaches the
    // pixels through the plane, never through a pointer taken before a blur.
    task_latch latch;
    pool.add_task([&](thread&) {
        latch.run([&] {
            timer sub("artificial shadow sub timer mask", true, uint64_t(pixels) * 4);
            if (d > 0) {
                blur_box_bpp1(mask, d, true, false);
                sub.mark("blur mask rows only", mark_bytes(pixels * 2));
            }
            unsigned char* const k = mask.impl.data;
            for (int64_t i = 0; i < pixels; ++i)
                k[i] = k[i] != 0 ? 255 : 0;
            sub.mark("mask threshold", mark_bytes(pixels));
            if (g > 0) {
                for (int i = 0; i < 3; ++i)
                    blur_box_bpp1(mask, g, true, true);
                sub.mark("blur mask", mark_bytes(pixels * 12));
            }
        });
    });
    pool.add_task([&](thread&) {
        latch.run([&] {
            timer sub("artificial shadow sub timer shadow", true, uint64_t(pixels) * 4);
            if (c > 0) {
                for (int i = 0; i < 2; ++i)
                    blur_box_bpp1(shadow, c, true, true);
                sub.mark("blur shadow", mark_bytes(pixels * 8));
            }
            unsigned char* const s = shadow.impl.data;
            row_bands(shadow, w, h,
                [s, strength, form](int64_t first, int64_t n) { strength_run(s + first, n, strength, form); });
            sub.mark("shadow strength", mark_bytes(pixels));
            if (c > 0) {
                blur_box_bpp1(shadow, c, true, true);
                sub.mark("blur shadow", mark_bytes(pixels * 4));
            }
        });
    });
    latch.wait_and_rethrow();
    total.mark("blur shadow and mask", 0);

    unsigned char* const s = shadow.impl.data;
    unsigned char const* const k = mask.impl.data;
    row_bands(shadow, w, h, [s, k, form](int64_t first, int64_t n) { combine_run(s + first, k + first, n, form); });
    total.mark("combine shadow image with the mask", mark_bytes(pixels * 2));

    auto* const out = reinterpret_cast<uint32_t*>(view.data);
    row_bands(shadow, w, h, [out, s, form](int64_t first, int64_t n) { apply_run(out + first, s + first, n, form); });
    total.mark("apply shadow to image", mark_bytes(pixels * 4));
}

} // namespace

void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
    float mask_shift, float mask_preblur)
{
    static thread_pool<void> pool(2);
    shadow_kernel(view, strength, shadow_blur, mask_blur, mask_shift, mask_preblur, simd_form::sse2, pool);
}

void shadow_artificial_avx2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
    float mask_shift, float mask_preblur)
{
    static thread_pool<void> pool(2);
    shadow_kernel(view, strength, shadow_blur, mask_blur, mask_shift, mask_preblur, simd_form::avx2, pool);
}

} // namespace hv
