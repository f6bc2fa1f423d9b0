/*
 * Tone curves for every image store, applied in place. gamma builds a lookup table on the calling
 * thread (256 entries for byte channels, 65536 for 16-bit ones) and then maps the colour bytes of
 * each row through it. adjust_black_white first counts a histogram of per-pixel brightness, the
 * sum of the three colour channels. From the tails of that histogram it picks a black and a white
 * point and stretches every colour channel linearly between them. The row work goes through the
 * pixel-iterator form of image_threaded_process, wrapped by for_each_run and for_each_row. Pixel
 * sizes that a curve does not handle are reported on standard output and left unchanged.
 */
#include "hv/core/timer.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <QImage>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace hv {

namespace {

// The sum of three byte channels lies in 0 to 765; the clamps below put the top sum into the last
// bin. bins_16 does the same for three 16-bit channels.
constexpr int bins_8 = 765;
constexpr int bins_16 = 196605;

// The rows of one run of the pixel-iterator loop. Runs hold whole rows, so
// the padding at the end of 1-byte FreeImage rows is never touched.
struct row_run {
    // end is the start of the first row after the run, so first == end is an empty run.
    unsigned char* first = nullptr;
    unsigned char* end = nullptr;
    int pitch = 0;
    int width = 0;

    template <typename F> void each_row(F fn) const
    {
        // Example: a run of rows 2 to 3 with a pitch of 4000 visits first and first + 4000, then
        // stops at end.
        for (unsigned char* row = first; row < end; row += pitch)
            fn(row, width);
    }
};

template <typename Impl, typename F> void for_each_run(image_unified<Impl>& img, F fn)
{
    // The loop detaches a shared QImage store once on this thread, then starts one thread per
    // worker.
    image_threaded_process<Impl>(img,
        [&fn](
            image_unified<Impl>&, unified_pixel_iterator<Impl> begin, unified_pixel_iterator<Impl> end, unsigned int) {
            // An empty image gives runs with a null pixel and a pitch of 0, so fn never sees them.
            if (!begin.pixel || begin.pitch <= 0)
                return;
            fn(row_run { static_cast<unsigned char*>(begin.pixel), static_cast<unsigned char*>(end.pixel), begin.pitch,
                begin.width });
        });
}

template <typename Impl, typename F> void for_each_row(image_unified<Impl>& img, F fn)
{
    for_each_run(img, [&fn](row_run const& run) { run.each_row(fn); });
}

// An exponent of 0 or below sends 0 to infinity; such entries are kept in
// the int range so that their conversion stays defined.
int32_t gamma_entry_16(int i, float exponent)
{
    // Example: i = 32768 with exponent 2 gives 0.50000763² · 65535 ≈ 16384.25, which rounds to
    // 16384.
    double v = std::round(std::pow(i / 65535.0, double(exponent)) * 65535.0);
    // pow(0, negative) is infinity, which fails this test and takes the clamp.
    if (!(v < 2147483647.0))
        return 2147483647;
    return static_cast<int32_t>(v);
}

void report_unsupported(const char* operation, int bytes_per_pixel, const char* supported)
{
    std::cout << operation << " does not support images with " << bytes_per_pixel << " bytes per pixel. Only "
              << supported << " bytes per pixel are supported." << std::endl;
}

// A channel value stretched and limited to 0...max; the float is limited
// before it is converted, so far-off values (and NaN) stay defined.
inline int stretch(int v, float black, float scale, int max)
{
    // A negative f and a NaN f both fail f > 0 and give 0.
    float f = (static_cast<float>(v) - black) * scale;
    if (!(f > 0.0f))
        return 0;
    if (f >= static_cast<float>(max))
        return max;
    return static_cast<int>(f);
}

} // namespace

template <typename Impl> void image_unified<Impl>::gamma(float exponent)
{
    timer t("gamma");
    int const bpp = bytes_per_pixel();
    if (bpp != 1 && bpp != 4 && bpp != 8) {
        report_unsupported("gamma", bpp, "1, 4 or 8");
        return;
    }
    if (empty())
        return;

    // Eight bytes per pixel are four 16-bit words; only the first three are mapped, so alpha
    // stays.
    if (bpp == 8) {
        std::vector<int32_t> table(65536);
        for (int i = 0; i < 65536; ++i)
            table[size_t(i)] = gamma_entry_16(i, exponent);
        t.mark("calc gamma lut 16bit");
        for_each_row(*this, [&table](unsigned char* row, int width) {
            auto* words = reinterpret_cast<uint16_t*>(row);
            for (int x = 0; x < width; ++x, words += 4)
                for (int c = 0; c < 3; ++c)
                    words[c] = static_cast<uint16_t>(table[words[c]]);
        });
    } else {
        std::array<unsigned char, 256> table;
        for (int i = 0; i < 256; ++i) {
            // Example: i = 128 with exponent 0.5 gives √0.50196 · 255 ≈ 180.66, which rounds to
            // 181.
            float v = std::round(std::pow(float(i) / 255.0f, exponent) * 255.0f);
            // Out-of-range and NaN results are clamped to 0 to 255 before the narrowing cast.
            table[size_t(i)] = static_cast<unsigned char>(!(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v);
        }
        t.mark("calc gamma lut 8bit");
        // With four bytes the fourth byte (alpha) is skipped; with one byte every byte is mapped.
        if (bpp == 4)
            for_each_row(*this, [&table](unsigned char* row, int width) {
                for (int x = 0; x < width; ++x, row += 4)
                    for (int c = 0; c < 3; ++c)
                        row[c] = table[row[c]];
            });
        else
            for_each_row(*this, [&table](unsigned char* row, int width) {
                for (int x = 0; x < width; ++x)
                    row[x] = table[row[x]];
            });
    }
    t.mark("apply lut");
}

template <typename Impl> void image_unified<Impl>::adjust_black_white(float percent)
{
    timer t("adjust_black_white");
    int const bpp = bytes_per_pixel();
    if (bpp != 4 && bpp != 8) {
        report_unsupported("adjust_black_white", bpp, "4 or 8");
        return;
    }
    if (empty())
        return;

    int const bins = bpp == 8 ? bins_16 : bins_8;
    std::vector<uint32_t> histogram(size_t(bins), 0);
    // Each 16-bit run counts into its own vector and adds that vector to the shared histogram
    // under the mutex, so runs never write the same bins at once. Byte images are counted on the
    // calling thread.
    if (bpp == 8) {
        std::mutex lock;
        for_each_run(*this, [&histogram, &lock](row_run const& run) {
            std::vector<uint32_t> own(bins_16, 0);
            run.each_row([&own](unsigned char* row, int width) {
                auto const* words = reinterpret_cast<uint16_t const*>(row);
                for (int x = 0; x < width; ++x, words += 4) {
                    int b = int(words[0]) + words[1] + words[2];
                    ++own[size_t(b < bins_16 ? b : bins_16 - 1)];
                }
            });
            std::lock_guard<std::mutex> guard(lock);
            for (int i = 0; i < bins_16; ++i)
                histogram[size_t(i)] += own[size_t(i)];
        });
    } else {
        int const w = width();
        for (int y = 0; y < height(); ++y) {
            unsigned char const* p = row(y);
            for (int x = 0; x < w; ++x, p += 4) {
                int b = p[0] + p[1] + p[2];
                ++histogram[size_t(b < bins_8 ? b : bins_8 - 1)];
            }
        }
    }
    t.mark("count pixel brightness");

    // Pixels allowed in each tail. Example: 1 percent of 1000 × 1000 gives 10000.
    float const threshold = std::trunc(percent / 100.0f * static_cast<float>(width() * height()));
    int const last = bins - 1;
    int black_bin = last;
    uint64_t total = 0;
    // The black point is the bin before the one where the running count first exceeds the
    // threshold. Example: counts of 5000 and 8000 in bins 0 and 1 give 13000 at k = 1, so
    // black_bin is 0. If the count never exceeds the threshold, black_bin stays last.
    for (int k = 0; k <= last; ++k) {
        total += histogram[size_t(k)];
        if (static_cast<float>(total) > threshold) {
            black_bin = k > 0 ? k - 1 : 0;
            break;
        }
    }
    int white_bin = 0;
    total = 0;
    // The same scan run from the top, stepping one bin back up for the white point.
    for (int k = last; k >= 0; --k) {
        total += histogram[size_t(k)];
        if (static_cast<float>(total) > threshold) {
            white_bin = k < last ? k + 1 : last;
            break;
        }
    }
    // Dividing by 3 turns a three-channel sum into a single channel level. Example: bin 30 gives
    // 10.
    float const black = static_cast<float>(black_bin) / 3.0f;
    float const white = static_cast<float>(white_bin) / 3.0f;
    t.mark("calculate black and white point");
    // Black and white on one level leave nothing to stretch between.
    if (white == black)
        return;
    int const max = bpp == 8 ? 65535 : 255;
    // Example: black 10 and white 245 on bytes give a scale of 255 / 235 ≈ 1.085. A value of 128
    // then maps to 118 · 1.085 ≈ 128, and 5 maps to 0.
    float const scale = static_cast<float>(max) / (white - black);

    if (bpp == 8)
        for_each_row(*this, [black, scale](unsigned char* row, int width) {
            auto* words = reinterpret_cast<uint16_t*>(row);
            for (int x = 0; x < width; ++x, words += 4)
                for (int c = 0; c < 3; ++c)
                    words[c] = static_cast<uint16_t>(stretch(words[c], black, scale, 65535));
        });
    else
        for_each_row(*this, [black, scale](unsigned char* row, int width) {
            for (int x = 0; x < width; ++x, row += 4)
                for (int c = 0; c < 3; ++c)
                    row[c] = static_cast<unsigned char>(stretch(row[c], black, scale, 255));
        });
    t.mark("adjust image");
}

// These instantiations let other files call both curves on all five stores; a store with an
// unhandled pixel size only reaches the report at run time.
template void image_unified<image_freeimage>::gamma(float);
template void image_unified<image_crossbreed>::gamma(float);
template void image_unified<image_simple<1, unsigned char>>::gamma(float);
template void image_unified<image_simple<3, unsigned char>>::gamma(float);
template void image_unified<image_simple<4, unsigned char>>::gamma(float);
template void image_unified<image_freeimage>::adjust_black_white(float);
template void image_unified<image_crossbreed>::adjust_black_white(float);
template void image_unified<image_simple<1, unsigned char>>::adjust_black_white(float);
template void image_unified<image_simple<3, unsigned char>>::adjust_black_white(float);
template void image_unified<image_simple<4, unsigned char>>::adjust_black_white(float);

} // namespace hv
