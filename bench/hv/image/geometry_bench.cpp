// Scaling and rotation of a 24-megapixel image beside OpenCV's resize and
// warpAffine on the same pixels, at equal thread counts, timed in turns
// within each loop with the ratio to OpenCV as a counter: area shrink
// 6000 x 4000 -> 2000 x 1333 (INTER_AREA), bilinear enlargement
// 2000 x 1333 -> 6000 x 4000 (INTER_LINEAR) and a bilinear turn by 17
// degrees with repeated edge pixels (warpAffine, BORDER_REPLICATE). Ours runs
// on the working (FreeImage) store and on the plain store, and returns a new
// image each time; OpenCV writes into the same result each time.
#include "hv/core/global_storage.h"
#include "hv/image/image_unified.h"
#include "support/against_peer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#ifdef TW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using working_image = hv::image_unified<hv::image_freeimage>;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr int small_width = 2000;
constexpr int small_height = 1333;

int all_cores()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// A photograph-like picture: smooth gradients, a soft shape and fine grain.
working_image photo(int w, int h)
{
    working_image image(w, h, false);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.row(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int const grain = int(seed >> 28) - 8;
            double const u = double(x) / w, v = double(y) / h;
            double const blob = std::exp(-((u - 0.4) * (u - 0.4) + (v - 0.6) * (v - 0.6)) * 12.0);
            auto level = [grain](double t) { return uint32_t(std::clamp(int(t * 255.0) + grain, 0, 255)); };
            row[x] = 0xFF000000u | level(0.15 + 0.6 * u * (1 - v) + 0.3 * blob) << 16 |
                     level(0.2 + 0.5 * v * (1 - 0.5 * u) + 0.15 * blob) << 8 | level(0.75 - 0.55 * v);
        }
    }
    return image;
}

using plain_image = hv::image_unified<hv::image_simple<4>>;

template <typename Image> Image const& large();
template <typename Image> Image const& small();

template <> working_image const& large()
{
    static working_image const image = photo(width, height);
    return image;
}

template <> working_image const& small()
{
    static working_image const image = photo(small_width, small_height);
    return image;
}

plain_image as_plain(working_image const& image)
{
    plain_image plain;
    plain.impl = hv::image_simple<4>(image.impl);
    return plain;
}

template <> plain_image const& large()
{
    static plain_image const image = as_plain(large<working_image>());
    return image;
}

template <> plain_image const& small()
{
    static plain_image const image = as_plain(small<working_image>());
    return image;
}

void set_core_count(int n)
{
    std::lock_guard<std::mutex> lock(hv::global_storage<std::string, int>::lock());
    hv::global_storage<std::string, int>::data()["custom_core_count"] = n;
}

// The toolkit's worker count for this run. The first call sizes the pool
// with every core; smaller counts then cut the work into fewer bands.
void use_threads(int n)
{
    static bool const pool_sized = [] {
        set_core_count(all_cores());
        working_image(64, 64, true).rotated(1.0f, true);
        plain_image(64, 64, true).rotated(1.0f, true);
        return true;
    }();
    benchmark::DoNotOptimize(pool_sized);
    set_core_count(n);
}

// The operations print their timings; the measurement loop keeps them off
// the console.
struct quiet {
    struct discard : std::streambuf {
        int overflow(int c) override { return c; }
    } sink;
    std::streambuf* old = std::cout.rdbuf(&sink);
    ~quiet() { std::cout.rdbuf(old); }
};

void report(benchmark::State& state, int w, int h)
{
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
    state.counters["threads"] = double(state.range(0));
}

enum class peer_op { area_shrink, bilinear_enlarge, rotate_17 };

#ifdef TW_HAVE_OPENCV
cv::Mat as_mat(working_image const& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<unsigned char*>(image.row(0)),
                   size_t(image.bytes_per_line()));
}

// OpenCV turns counter-clockwise for positive angles; ours clockwise.
void opencv(peer_op op, cv::Mat const& in, cv::Mat& out)
{
    switch (op) {
    case peer_op::area_shrink:
        cv::resize(in, out, cv::Size(small_width, small_height), 0, 0, cv::INTER_AREA);
        break;
    case peer_op::bilinear_enlarge:
        cv::resize(in, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        break;
    case peer_op::rotate_17: {
        cv::Mat const turn = cv::getRotationMatrix2D(cv::Point2f(width * 0.5f, height * 0.5f), -17.0, 1.0);
        cv::warpAffine(in, out, turn, in.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        break;
    }
    }
}
#endif

// Ours against OpenCV's op on the working store's pixels of the same picture.
template <typename Ours>
void against_opencv(benchmark::State& state, peer_op op, working_image const& picture, Ours ours)
{
#ifdef TW_HAVE_OPENCV
    cv::setNumThreads(int(state.range(0)));
    cv::Mat const source = as_mat(picture);
    cv::Mat result;
    tw_bench::time_against_peer(state, "opencv", ours, [&] {
        opencv(op, source, result);
        benchmark::DoNotOptimize(result.data);
    });
#else
    benchmark::DoNotOptimize(&picture);
    benchmark::DoNotOptimize(op);
    tw_bench::time_alone(state, ours);
#endif
}

template <typename Image> void BM_area_shrink(benchmark::State& state)
{
    use_threads(int(state.range(0)));
    Image const& source = large<Image>();
    quiet q;
    against_opencv(state, peer_op::area_shrink, large<working_image>(),
                   [&] { benchmark::DoNotOptimize(source.scaled_bilinear(small_width, small_height).row(0)); });
    report(state, width, height);
}

template <typename Image> void BM_bilinear_enlarge(benchmark::State& state)
{
    use_threads(int(state.range(0)));
    Image const& source = small<Image>();
    quiet q;
    against_opencv(state, peer_op::bilinear_enlarge, small<working_image>(),
                   [&] { benchmark::DoNotOptimize(source.scaled_bilinear(width, height).row(0)); });
    report(state, width, height);
}

template <typename Image> void BM_rotate_17(benchmark::State& state)
{
    use_threads(int(state.range(0)));
    Image const& source = large<Image>();
    quiet q;
    against_opencv(state, peer_op::rotate_17, large<working_image>(),
                   [&] { benchmark::DoNotOptimize(source.rotated(17.0f, true).row(0)); });
    report(state, width, height);
}

void thread_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    if (all_cores() > 1)
        b->Arg(all_cores());
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

} // namespace

BENCHMARK_TEMPLATE(BM_area_shrink, working_image)->Apply(thread_counts);
BENCHMARK_TEMPLATE(BM_area_shrink, plain_image)->Apply(thread_counts);
BENCHMARK_TEMPLATE(BM_bilinear_enlarge, working_image)->Apply(thread_counts);
BENCHMARK_TEMPLATE(BM_bilinear_enlarge, plain_image)->Apply(thread_counts);
BENCHMARK_TEMPLATE(BM_rotate_17, working_image)->Apply(thread_counts);
BENCHMARK_TEMPLATE(BM_rotate_17, plain_image)->Apply(thread_counts);

BENCHMARK_MAIN();
