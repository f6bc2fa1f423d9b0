/*
 * Finds an image's black and white points. Pixels are counted by R + G + B into one histogram per
 * parallel band, the histograms are merged, and then the merged histogram is walked in from each
 * end until more than percent of all pixels lie behind the walk. The result is stored in results
 * and marked as cached; later calls return at once.
 */
#include "engine/black_white_points.h"

#include "hv/image_freeimage.h"
#include "hv/image_threaded_process.h"

#include <QRect>

#include <array>
#include <functional>
#include <vector>

namespace {

// R + G + B runs from 0 to 765, which is 766 values. The clamp below puts 764 and 765 in the last
// bin, so pure white (765) counts in bin 764.
constexpr int bins = 765;
using histogram = std::array<uint64_t, bins>;

} // namespace

void measure_black_white_points(hv::image_access_argb32 image, float percent, look_analysis_results& results)
{
    // Once the flag is set, a later call's image and percent are ignored.
    if (results.black_white_cached)
        return;

    std::vector<QRect> bands;
    if (image.data && image.width > 0 && image.height > 0)
        bands = hv::loops::split_into_bands(QRect(0, 0, image.width, image.height), hv::loops::worker_count(), false);
    // Each band fills its own histogram, so the threads never write to shared counters.
    std::vector<histogram> partial(bands.size(), histogram{});
    std::vector<std::function<void()>> work;
    for (std::size_t i = 0; i < bands.size(); ++i)
        work.emplace_back([&, i] {
            histogram& h = partial[i];
            for (int y = bands[i].top(); y <= bands[i].bottom(); ++y) {
                hv::pixel_argb const* row = image.data + std::ptrdiff_t(image.width + image.pad) * y;
                for (int x = 0; x < image.width; ++x) {
                    uint32_t const p = row[x].value;
                    unsigned const s = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                    ++h[s < bins - 1 ? s : bins - 1];
                }
            }
        });
    hv::loops::run_bands(hv::loops::pool<hv::image_freeimage, 0>(hv::loops::worker_count()), work,
                         int64_t(image.width) * image.height);
    histogram total{};
    for (histogram const& h : partial)
        for (int i = 0; i < bins; ++i)
            total[std::size_t(i)] += h[std::size_t(i)];

    int32_t const pixels = image.width * image.height;
    // This is the pixel count each end may pass; for example, 0.5 percent of 1,000,000 pixels
    // gives 5000.
    uint64_t const n = uint64_t(percent / 100.0f * float(pixels));

    // Black is the bin just before the one where the running count first exceeds n. For example,
    // with n = 5000, if bins 0 to 9 hold exactly 5000 and bin 10 pushes the count past it, black
    // is 9. An empty image never exceeds n = 0, so black stays 764 and white stays 0.
    int black = bins - 1;
    uint64_t running = 0;
    for (int i = 0; i < bins; ++i) {
        running += total[std::size_t(i)];
        if (running > n) {
            black = i > 0 ? i - 1 : 0;
            break;
        }
    }
    int white = 0;
    running = 0;
    for (int j = bins - 1; j >= 0; --j) {
        running += total[std::size_t(j)];
        if (running > n) {
            white = j < bins - 1 ? j + 1 : bins - 1;
            break;
        }
    }

    // A bin is a sum of three channels, so it is divided by 3 and then by 255 to give a level from
    // 0 to 1; bin 764 gives about 0.9987.
    results.black_point = float(black) / 3.0f / 255.0f;
    results.white_point = float(white) / 3.0f / 255.0f;
    results.black_white_cached = true;
}
