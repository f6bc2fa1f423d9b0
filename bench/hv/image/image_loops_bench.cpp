// The parallel image loops against the memory-bandwidth floor: inverting a
// 6000 x 4000 working image through the band form and the pixel-iterator
// form, beside a multi-threaded memcpy of the same bytes; and the cost of one
// call on a 64 x 64 image, where the split and hand-over dominate.
#include "hv/image/image_threaded_process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using working_image = hv::image_unified<hv::image_freeimage>;

void invert_band(working_image& img, QRect band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        auto* p = reinterpret_cast<uint32_t*>(img.row(y)) + band.left();
        for (int x = band.left(); x <= band.right(); ++x, ++p)
            *p ^= 0x00FFFFFFu;
    }
}

void invert_run(working_image&, hv::unified_pixel_iterator<hv::image_freeimage> begin,
                hv::unified_pixel_iterator<hv::image_freeimage> end, unsigned)
{
    for (auto* p = static_cast<uint32_t*>(begin.pixel); p != end.pixel; ++p)
        *p ^= 0x00FFFFFFu;
}

void band_form(benchmark::State& state)
{
    int const w = int(state.range(0));
    int const h = int(state.range(1));
    working_image img(w, h, true);
    QRect const all(0, 0, w, h);
    for (auto _ : state) {
        hv::image_threaded_process<hv::image_freeimage, 0>(img, all, invert_band, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

void pixel_iterator_form(benchmark::State& state)
{
    int const w = int(state.range(0));
    int const h = int(state.range(1));
    working_image img(w, h, true);
    for (auto _ : state) {
        hv::image_threaded_process(img, invert_run);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

// The per-call floor: the same work called directly on the calling thread.
void direct_call(benchmark::State& state)
{
    int const w = int(state.range(0));
    int const h = int(state.range(1));
    working_image img(w, h, true);
    QRect const all(0, 0, w, h);
    for (auto _ : state) {
        invert_band(img, all);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

// The peer: the same bytes copied by as many threads as the loops use.
void threaded_memcpy(benchmark::State& state)
{
    size_t const bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes, 0);
    size_t const n = size_t(hv::loops::worker_count());
    size_t const slice = (bytes / n + 63) / 64 * 64;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (size_t k = 0; k < n; ++k) {
            size_t const begin = std::min(bytes, k * slice);
            size_t const end = std::min(bytes, begin + slice);
            threads.emplace_back([&, begin, end] { std::memcpy(to.data() + begin, from.data() + begin, end - begin); });
        }
        for (auto& t : threads)
            t.join();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

BENCHMARK(threaded_memcpy)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(band_form)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pixel_iterator_form)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(direct_call)->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(band_form)->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(pixel_iterator_form)->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
