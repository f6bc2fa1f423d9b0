// Grading a 24-megapixel BGRA image through a 17-point look LUT on all cores:
// our table kernels and the per-pixel reference, beside OpenColorIO's CPU
// processor applying the same LUT (trilinear) to the same image, and a
// memcpy of the same bytes as the memory floor.
#include "hv/core/simd_availability.h"
#include "hv/image/color_conversion.h"
#include "hv/image/image_threaded_process.h"
#include "hv/lut/lut_grading.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#ifdef TW_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// 6000 x 4000 gives 24,000,000 pixels, and 96,000,000 bytes at 4 bytes per pixel.
constexpr int width = 6000;
constexpr int height = 4000;

// A photograph-like test image: smooth gradients, a few large soft shapes and
// fine grain, so that neighbouring pixels have similar but not equal colours.
std::vector<uint32_t> const& source_image()
{
    // Built once and shared by every benchmark and by the reference result. The fixed seed makes
    // the image identical on every run.
    static std::vector<uint32_t> const image = [] {
        std::vector<uint32_t> px(std::size_t(width) * height);
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top 4 bits of the seed give 0..15, so the grain lies in -8..7.
                int const grain = int(seed >> 28) - 8;
                double const u = double(x) / width, v = double(y) / height;
                // A soft blob centred at 40% across and 60% down. It is 1 at the centre and
                // exp(-0.48), about 0.62, at a distance of 0.2.
                double const blob = std::exp(-((u - 0.4) * (u - 0.4) + (v - 0.6) * (v - 0.6)) * 12.0);
                auto level = [grain](double t) { return std::clamp(int(t * 255.0) + grain, 0, 255); };
                int const r = level(0.15 + 0.6 * u * (1 - v) + 0.3 * blob);
                int const g = level(0.2 + 0.5 * v * (1 - 0.5 * u) + 0.15 * blob);
                int const b = level(0.75 - 0.55 * v + 0.1 * std::sin(u * 9.0));
                // Packed as opaque 0xAARRGGBB, the same layout the grading kernels read through
                // pixel_argb.
                px[std::size_t(y) * width + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            }
        return px;
    }();
    return image;
}

// A look: contrast, a warm shift and more chroma, clamped as the look engine
// keeps its nodes.
hv::lut_rgba_variable const& look_lut()
{
    static hv::lut_rgba_variable const lut = [] {
        hv::lut_rgba_variable l(17, true);
        for (auto& n : l.nodes) {
            auto curve = [](float v) { return std::clamp(0.5f + (v - 0.5f) * 1.15f, 0.0f, 1.0f); };
            // Nodes hold blue, green, red in indices 0, 1, 2. The curve stretches contrast by 1.15
            // around 0.5, so 0.2 becomes 0.155. Red is then raised by 6% and capped at 1, and blue
            // is lowered by 10%.
            float const r = std::min(curve(n[2]) * 1.06f, 1.0f);
            float const g = curve(n[1]);
            float const b = curve(n[0]) * 0.9f;
            int h = 0, c = 0, lum = 0;
            hv::rgb_to_hcl(static_cast<unsigned char>(r * 255), static_cast<unsigned char>(g * 255),
                           static_cast<unsigned char>(b * 255), h, c, lum);
            int r8 = 0, g8 = 0, b8 = 0;
            // Chroma grows by a quarter, so 40000 becomes 50000, and is capped at 100000.
            hv::hcl_to_rgb_8<int>(h, std::min(c * 5 / 4, 100000), lum, r8, g8, b8);
            // Written back in blue, green, red order with alpha 1, matching the order the node was
            // read in.
            n = hv::lut_rgba_variable::color(b8 / 255.0f, g8 / 255.0f, r8 / 255.0f, 1.0f);
        }
        return l;
    }();
    return lut;
}

int all_cores()
{
    // hardware_concurrency may return 0, and the max turns that into 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs fn over n runs of whole rows, one toolkit thread per run, as the
// parallel pixel loop of the application does.
void parallel_rows(int threads, std::function<void(int first_row, int rows)> const& fn)
{
    std::vector<std::function<void()>> runs;
    // Each run gets height / threads rows and the last run takes the remainder. With 7 threads,
    // runs get 571 rows and the last one, starting at 3426, gets 574.
    int const per_run = height / threads;
    for (int k = 0; k < threads; ++k) {
        int const first = k * per_run;
        int const rows = k == threads - 1 ? height - first : per_run;
        // The lambdas hold fn by reference, so they stay valid only while this call is running.
        runs.emplace_back([&fn, first, rows] { fn(first, rows); });
    }
    hv::loops::run_on_threads(runs);
}

void report(benchmark::State& state)
{
    // Items are pixels and bytes are 4 per pixel, so the rates can be compared directly with
    // BM_memcpy.
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
    state.counters["threads"] = double(state.range(0));
}

void fresh_copy(benchmark::State& state, std::vector<uint32_t>& work)
{
    // Restoring the ungraded source is not timed, and it means every pass grades the original
    // image rather than an already graded one.
    state.PauseTiming();
    std::memcpy(work.data(), source_image().data(), work.size() * 4);
    state.ResumeTiming();
}

// The benchmark image graded by the per-pixel reference rule.
std::vector<uint32_t> const& reference_result()
{
    // Computed once with the per-pixel rule on all cores, then used as the expected output for
    // every path.
    static std::vector<uint32_t> const graded = [] {
        std::vector<uint32_t> px = source_image();
        hv::lut_grading const reference(look_lut(), hv::lut_grading_path::reference);
        parallel_rows(all_cores(), [&](int first, int rows) {
            reference.apply(reinterpret_cast<hv::pixel_argb*>(px.data()) + std::size_t(first) * width,
                            std::size_t(rows) * width);
        });
        return px;
    }();
    return graded;
}

void BM_grading(benchmark::State& state, hv::lut_grading_path path)
{
    // The AVX2 kernel cannot run here, so the benchmark reports a skip instead of crashing.
    if (path == hv::lut_grading_path::avx2 && !simd_availability::instance().avx2) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    int const threads = int(state.range(0));
    std::vector<uint32_t> work(source_image().size());
    // A fast path that gave other bytes than the rule would measure nothing.
    {
        std::memcpy(work.data(), source_image().data(), work.size() * 4);
        hv::lut_grading(look_lut(), path).apply(reinterpret_cast<hv::pixel_argb*>(work.data()), work.size());
        // A whole-vector comparison: a single differing byte anywhere in the image skips the
        // benchmark.
        if (work != reference_result()) {
            state.SkipWithError("result differs from the reference rule");
            return;
        }
    }
    for (auto _ : state) {
        fresh_copy(state, work);
        // Preparing the LUT belongs to every grading pass.
        hv::lut_grading const grading(look_lut(), path);
        parallel_rows(threads, [&](int first, int rows) {
            grading.apply(reinterpret_cast<hv::pixel_argb*>(work.data()) + std::size_t(first) * width,
                          std::size_t(rows) * width);
        });
        // Keeps the graded buffer alive so the grading cannot be optimised away.
        benchmark::DoNotOptimize(work.data());
    }
    report(state);
}

// The preview: a label-sized image graded through lut_grade_image, which
// prepares the LUT and splits the rows itself, on every control change.
void BM_grading_preview(benchmark::State& state)
{
    int const w = 750, h = 500;
    std::vector<uint32_t> preview(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(preview.data() + std::size_t(y) * w, source_image().data() + std::size_t(y) * 8 * width, w * 4);
    std::vector<uint32_t> work(preview.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The ungraded preview is restored untimed, so each pass grades the same input.
        work = preview;
        state.ResumeTiming();
        hv::lut_grade_image(hv::image_access_argb32{reinterpret_cast<hv::pixel_argb*>(work.data()), w, h, 0},
                            look_lut());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

void BM_memcpy(benchmark::State& state)
{
    int const threads = int(state.range(0));
    std::vector<uint32_t> work(source_image().size());
    for (auto _ : state) {
        // Splits the rows exactly as the grading does, giving the memory floor for each thread
        // count.
        parallel_rows(threads, [&](int first, int rows) {
            std::size_t const offset = std::size_t(first) * width;
            std::memcpy(work.data() + offset, source_image().data() + offset, std::size_t(rows) * width * 4);
        });
        benchmark::DoNotOptimize(work.data());
    }
    report(state);
}

#ifdef TW_HAVE_OPENCOLORIO
void BM_opencolorio(benchmark::State& state)
{
    int const threads = int(state.range(0));
    hv::lut_rgba_variable const& lut = look_lut();
    std::vector<uint32_t> work(source_image().size());
    for (auto _ : state) {
        fresh_copy(state, work);
        // The transform, processor and CPU processor are all rebuilt inside the timed loop, as the
        // LUT preparation is for our paths.
        auto transform = OCIO::Lut3DTransform::Create(lut.edge);
        for (unsigned r = 0; r < lut.edge; ++r)
            for (unsigned g = 0; g < lut.edge; ++g)
                for (unsigned b = 0; b < lut.edge; ++b) {
                    auto const& n = lut.nodes[lut.index(r, g, b)];
                    // Nodes are stored blue first, and OpenColorIO takes red, green, blue, so the
                    // channels are swapped here.
                    transform->setValue(r, g, b, n[2], n[1], n[0]);
                }
        transform->setInterpolation(OCIO::INTERP_LINEAR);
        auto const processor = OCIO::Config::CreateRaw()->getProcessor(transform);
        // 8-bit in and out, like our kernels, so both sides convert the same bytes.
        auto const cpu =
            processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_UINT8, OCIO::BIT_DEPTH_UINT8, OCIO::OPTIMIZATION_DEFAULT);
        parallel_rows(threads, [&](int first, int rows) {
            // Each run describes only its own rows. On a little-endian machine the bytes of
            // 0xAARRGGBB lie in memory as B, G, R, A, hence BGRA ordering with a 4-byte pixel
            // stride.
            OCIO::PackedImageDesc desc(work.data() + std::size_t(first) * width, width, rows, OCIO::CHANNEL_ORDERING_BGRA,
                                       OCIO::BIT_DEPTH_UINT8, 1, 4, std::ptrdiff_t(width) * 4);
            cpu->apply(desc);
        });
        benchmark::DoNotOptimize(work.data());
    }
    report(state);
}
#endif

void thread_counts(benchmark::internal::Benchmark* b)
{
    // A single thread, plus all cores only when there is more than one core, so no case is
    // registered twice.
    b->Arg(1);
    if (all_cores() > 1)
        b->Arg(all_cores());
    // Real time is used because the work runs on other threads, and the main thread's CPU time
    // would miss it.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// The AVX2 case comes first; on a processor without AVX2 it is skipped at run time.
BENCHMARK_CAPTURE(BM_grading, avx2, hv::lut_grading_path::avx2)->Apply(thread_counts);
BENCHMARK_CAPTURE(BM_grading, baseline, hv::lut_grading_path::baseline)->Apply(thread_counts);
BENCHMARK_CAPTURE(BM_grading, reference, hv::lut_grading_path::reference)->Apply(thread_counts);
#ifdef TW_HAVE_OPENCOLORIO
BENCHMARK(BM_opencolorio)->Apply(thread_counts);
#endif
BENCHMARK(BM_memcpy)->Apply(thread_counts);
// The preview is small, so its times are reported in microseconds.
BENCHMARK(BM_grading_preview)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
