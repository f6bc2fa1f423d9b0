#pragma once
// Parallel loops over one image: the band form cuts a rectangle into bands
// of whole rows or columns and runs them on the thread pool of the image's
// store and level; the pixel-iterator form cuts the image into runs of whole
// rows, each on a fresh thread. Every call returns once all of its own parts
// have ended, and rethrows the first exception one of them threw.
#include "hv/core/thread.h"
#include "hv/image/image_unified.h"

#include <QRect>

#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace hv {

// A position in an image's pixel storage. Rows are pitch bytes apart, which
// for 1- and 3-byte FreeImage rows is more than width * pixel_size: a run
// walked byte by byte also passes the padding at the end of each row, whose
// column() is width or more.
template <typename Impl>
struct unified_pixel_iterator {
    void* pixel = nullptr;
    void* first = nullptr;
    int width = 0;
    int pitch = 0;
    int pixel_size = 0;

    std::ptrdiff_t byte_offset() const { return static_cast<unsigned char*>(pixel) - static_cast<unsigned char*>(first); }
    int row() const { return pitch > 0 ? int(byte_offset() / pitch) : 0; }
    int column() const { return pitch > 0 && pixel_size > 0 ? int(byte_offset() % pitch / pixel_size) : 0; }
};

namespace loops {

// Workers to split level-0 work across: "custom_core_count" if a host program
// stored one, else the hardware threads; never below 1.
int worker_count();

// The non-empty bands of rect cut into n parts, in order: n - 1 bands of
// extent / n rows (or columns), then the rest.
std::vector<QRect> split_into_bands(QRect const& rect, int n, bool by_columns);

// Below this many pixels per task, fewer tasks share the bands.
constexpr int64_t min_pixels_per_task = 16384;

// Runs the bands, which cover pixels in all, on the pool and waits for
// them. Called from inside a band task of the same pool (directly or through
// other pools' bands), it runs them inline instead, since the pool's workers
// may all be waiting.
void run_bands(thread_pool<void>& pool, std::vector<std::function<void()>>& bands, int64_t pixels);

// Whether the calling thread runs a band of some pool: a thread it waits
// for must not wait for that pool's workers, which may all be waiting.
bool inside_bands();

// Runs each part on a fresh hv::thread and joins them all.
void run_on_threads(std::vector<std::function<void()>>& parts);

// Runs rows(first, end) for bands of the rows 0 .. count - 1, one band for
// each worker, on the level-0 pool of FreeImage stores, and waits for them;
// pixels is the work's size in all, as for run_bands. Work below
// min_pixels_per_task runs on the calling thread in one band.
void run_row_bands(int count, int64_t pixels, std::function<void(int first, int end)> const& rows);

template <typename Impl, int Level>
thread_pool<void>& pool(int n)
{
    static thread_pool<void> threads(Level == 0 ? n : 1);
    return threads;
}

template <typename T>
struct identity {
    using type = T;
};

} // namespace loops

template <typename Impl>
using band_function = std::function<void(image_unified<Impl>&, QRect)>;

template <typename Impl>
using pixel_run_function = std::function<void(image_unified<Impl>&, unified_pixel_iterator<Impl>,
                                              unified_pixel_iterator<Impl>, unsigned int)>;

// Level 0 splits rect across the worker count; level 1 runs it whole on a
// pool of one worker. fn must write only inside the band it is given.
template <typename Impl, int Level = 0>
void image_threaded_process(image_unified<Impl>& img, QRect rect,
                            typename loops::identity<band_function<Impl>>::type fn, bool by_columns)
{
    static_assert(Level == 0 || Level == 1, "the band form has levels 0 and 1");
    int const n = Level == 0 ? loops::worker_count() : 1;
    thread_pool<void>& threads = loops::pool<Impl, Level>(n);
    img.detach_for_writing();
    std::vector<std::function<void()>> bands;
    for (QRect const& band : loops::split_into_bands(rect, n, by_columns))
        bands.emplace_back([fn, &img, band] { fn(img, band); });
    loops::run_bands(threads, bands, rect.isValid() ? int64_t(rect.width()) * rect.height() : 0);
}

// offset is the byte distance from the first pixel to the run's first pixel.
template <typename Impl, int Level = 0>
void image_threaded_process(image_unified<Impl>& img, typename loops::identity<pixel_run_function<Impl>>::type fn)
{
    static_assert(Level == 0, "the pixel-iterator form has level 0 only");
    int const n = loops::worker_count();
    img.detach_for_writing();
    int const height = img.empty() ? 0 : img.height();
    auto* const base = height > 0 ? img.row(0) : nullptr;
    int const pitch = height > 0 ? img.bytes_per_line() : 0;
    unified_pixel_iterator<Impl> const origin{base, base, img.empty() ? 0 : img.width(), pitch,
                                              img.empty() ? 0 : img.bytes_per_pixel()};
    int const rows_per_run = height / n;
    std::vector<std::function<void()>> runs;
    runs.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        int const first_row = k * rows_per_run;
        int const end_row = k == n - 1 ? height : (k + 1) * rows_per_run;
        auto begin = origin;
        auto end = origin;
        if (base) {
            begin.pixel = base + std::ptrdiff_t(first_row) * pitch;
            end.pixel = base + std::ptrdiff_t(end_row) * pitch;
        }
        auto const offset = static_cast<unsigned int>(std::uint64_t(first_row) * std::uint64_t(pitch));
        runs.emplace_back([fn, &img, begin, end, offset] { fn(img, begin, end, offset); });
    }
    loops::run_on_threads(runs);
}

} // namespace hv
