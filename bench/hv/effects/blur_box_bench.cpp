// Box blur of 6000 x 4000 images, 1 and 4 bytes per pixel, at radii 1 to 256
// on all cores: our SSE2 and AVX2 drivers, each timed in turns with OpenCV's
// blur with replicated borders at the same thread count (the ratio is the
// counter to_opencv), and a plain scalar running sum on the same parallel
// loops. The cost must not grow with the radius, nor with repeated calls on
// a loaded machine, where fresh memory for every call would cost most.
#include "hv/effects/blur_box.h"
#include "hv/image/image_threaded_process.h"
#include "support/against_peer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef TW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

template <int N> using image = hv::image_unified<hv::image_simple<N, unsigned char>>;

// Grainy gradients: neighbouring bytes close but not equal.
template <int N> image<N> const& source()
{
    static image<N> const img = [] {
        image<N> out(width, height, false);
        uint32_t seed = 2024;
        for (int y = 0; y < height; ++y) {
            unsigned char* row = out.impl.row(y);
            for (int x = 0; x < width * N; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = static_cast<unsigned char>((x / N + y) / 40 + (seed >> 27));
            }
        }
        return out;
    }();
    return img;
}

template <int N> void set_bytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * N);
    state.counters["threads"] = hv::loops::worker_count();
}

template <int N, bool Avx2> void bm_ours(benchmark::State& state)
{
    int const r = int(state.range(0));
    if (Avx2 && !__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    image<N> img = source<N>();
    auto const ours = [&] {
        if constexpr (N == 1)
            Avx2 ? hv::blur_box_bpp1_avx2(img, r, true, true) : hv::blur_box_bpp1_sse2(img, r, true, true);
        else
            Avx2 ? hv::blur_box_bpp4_avx2_simple4(img, r, true, true)
                 : hv::blur_box_bpp4_sse2_simple4(img, r, true, true);
        benchmark::ClobberMemory();
    };
#ifdef TW_HAVE_OPENCV
    cv::setNumThreads(hv::loops::worker_count());
    image<N> const& src = source<N>();
    cv::Mat const in(height, width, N == 1 ? CV_8UC1 : CV_8UC4, src.impl.row(0));
    cv::Mat out(height, width, N == 1 ? CV_8UC1 : CV_8UC4);
    tw_bench::time_against_peer(state, "opencv", ours, [&] {
        cv::blur(in, out, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    });
#else
    tw_bench::time_alone(state, ours);
#endif
    set_bytes<N>(state);
}

// Running sums along one line of bytes step apart, truncated, without SIMD.
void line_scalar(
    unsigned char const* in, std::ptrdiff_t in_step, unsigned char* out, std::ptrdiff_t out_step, int n, int r)
{
    int const d = 2 * r + 1;
    int s = 0;
    for (int t = -r; t < r; ++t)
        s += in[std::clamp(t, 0, n - 1) * in_step];
    for (int i = 0; i < n; ++i) {
        s += in[std::min(i + r, n - 1) * in_step];
        out[i * out_step] = static_cast<unsigned char>(s / d);
        s -= in[std::max(i - r, 0) * in_step];
    }
}

template <int N> void bm_scalar(benchmark::State& state)
{
    int const r = int(state.range(0));
    image<N> img = source<N>();
    image<N> temp(width, height, false);
    QRect const rect(0, 0, width, height);
    for (auto _ : state) {
        hv::image_threaded_process<hv::image_simple<N, unsigned char>>(
            temp, rect,
            [&](image<N>&, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y)
                    for (int c = 0; c < N; ++c)
                        line_scalar(img.impl.row(y) + c, N, temp.impl.row(y) + c, N, width, r);
            },
            false);
        hv::image_threaded_process<hv::image_simple<N, unsigned char>>(
            temp, rect,
            [&](image<N>&, QRect band) {
                for (int x = band.left() * N; x < (band.right() + 1) * N; ++x)
                    line_scalar(temp.impl.row(0) + x, width * N, img.impl.row(0) + x, width * N, height, r);
            },
            true);
        benchmark::ClobberMemory();
    }
    set_bytes<N>(state);
}

void radii(benchmark::internal::Benchmark* b)
{
    for (int r : { 1, 4, 16, 64, 256 })
        b->Arg(r);
    b->Unit(benchmark::kMillisecond);
}

void radii_manual(benchmark::internal::Benchmark* b)
{
    radii(b);
    b->UseManualTime();
}

void radii_real(benchmark::internal::Benchmark* b)
{
    radii(b);
    b->UseRealTime();
}

BENCHMARK(bm_ours<1, false>)->Name("blur_box/bpp1/sse2")->Apply(radii_manual);
BENCHMARK(bm_ours<1, true>)->Name("blur_box/bpp1/avx2")->Apply(radii_manual);
BENCHMARK(bm_scalar<1>)->Name("blur_box/bpp1/scalar_reference")->Apply(radii_real);
BENCHMARK(bm_ours<4, false>)->Name("blur_box/bpp4/sse2")->Apply(radii_manual);
BENCHMARK(bm_ours<4, true>)->Name("blur_box/bpp4/avx2")->Apply(radii_manual);
BENCHMARK(bm_scalar<4>)->Name("blur_box/bpp4/scalar_reference")->Apply(radii_real);

} // namespace

BENCHMARK_MAIN();
