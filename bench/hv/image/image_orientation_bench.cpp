// Orientation correction of a 24-megapixel 4-byte FreeImage image on all
// cores: a half turn (rows read in order) and a quarter turn (columns read
// across rows), beside FreeImage's own quarter turn of the same bitmap and a
// parallel row copy of the same bytes as the memory floor.
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <FreeImage.h>

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

hv::image_unified<hv::image_freeimage> const& source_image()
{
    static hv::image_unified<hv::image_freeimage> const image = [] {
        hv::image_unified<hv::image_freeimage> img(width, height, false);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.row(y));
            for (int x = 0; x < width; ++x)
                row[x] = 0xFF000000u | (uint32_t(x * 2654435761u >> 8) ^ uint32_t(y * 40503u));
        }
        return img;
    }();
    return image;
}

void correct(benchmark::State& state, int code)
{
    for (auto _ : state) {
        state.PauseTiming();
        hv::image_unified<hv::image_freeimage> img = source_image();
        state.ResumeTiming();
        img.correct_orientation(code);
        benchmark::DoNotOptimize(img.row(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
}

void BM_correct_orientation_half_turn(benchmark::State& state) { correct(state, 3); }
void BM_correct_orientation_quarter_turn(benchmark::State& state) { correct(state, 8); }

void BM_freeimage_rotate_quarter_turn(benchmark::State& state)
{
    FIBITMAP* const bitmap = source_image().impl.get_bitmap();
    for (auto _ : state) {
        FIBITMAP* turned = FreeImage_Rotate(bitmap, 90.0);
        benchmark::DoNotOptimize(turned);
        FreeImage_Unload(turned);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
}

// The floor: the same bytes copied row by row on the same loop, into a new
// bitmap as the correction makes one.
void BM_parallel_row_copy_floor(benchmark::State& state)
{
    hv::image_unified<hv::image_freeimage> const& source = source_image();
    for (auto _ : state) {
        hv::image_unified<hv::image_freeimage> target(width, height, false);
        hv::image_threaded_process<hv::image_freeimage, 0>(
            target, QRect(0, 0, width, height),
            [&source](hv::image_unified<hv::image_freeimage>& img, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y)
                    std::memcpy(img.row(y), source.row(y), size_t(width) * 4);
            },
            false);
        benchmark::DoNotOptimize(target.row(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
}

} // namespace

BENCHMARK(BM_correct_orientation_half_turn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_correct_orientation_quarter_turn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_freeimage_rotate_quarter_turn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_parallel_row_copy_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
