// Writing one 17-point look LUT in every export format, each timed on its
// own. Beside them: the Fernwick image split into its two halves (sampling
// all 16.7 million colours, and Qt's PNG encoder on the finished image) and,
// as the floor for the text formats, writing the 32-point cube's bytes in one
// block.
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_cube.h"
#include "hv/lut/lut_fernwick.h"
#include "hv/lut/lut_mga.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

hv::lut_rgba_variable const& look()
{
    static hv::lut_rgba_variable const lut = [] {
        hv::lut_rgba_variable l(17, false);
        auto const clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
        for (unsigned r = 0; r < 17; ++r)
            for (unsigned g = 0; g < 17; ++g)
                for (unsigned b = 0; b < 17; ++b) {
                    float const fr = r / 16.0f, fg = g / 16.0f, fb = b / 16.0f;
                    l.nodes[l.index(r, g, b)]
                        = hv::lut_rgba_variable::color(clamp01(0.7f * fb + 0.25f * fr * fg + 0.08f),
                            clamp01(0.8f * fg + 0.1f * fb * fb + 0.06f * fr * fr),
                            clamp01(0.75f * fr + 0.05f * fg + 0.03f), 1.0f);
                }
        return l;
    }();
    return lut;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

int64_t file_size(QString const& path) { return QFile(path).size(); }

void BM_save_3dl(benchmark::State& state)
{
    QString const path = folder().filePath("look.3dl");
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::save_lut_3dl_file(look(), path, "Tonewright", QString()));
    state.SetBytesProcessed(state.iterations() * file_size(path));
}

void BM_save_cube(benchmark::State& state)
{
    QString const path = folder().filePath("look.cube");
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::save_lut_cube(look(), path, unsigned(state.range(0)), "Tonewright", QString()));
    state.SetBytesProcessed(state.iterations() * file_size(path));
}

void BM_save_mga(benchmark::State& state)
{
    QString const path = folder().filePath("look.mga");
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::save_lut_mga(look(), path, "Tonewright", QString(), {}));
    state.SetBytesProcessed(state.iterations() * file_size(path));
}

void BM_save_fernwick(benchmark::State& state)
{
    QString const path = folder().filePath("look_fw.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::save_lut_fernwick(look(), path));
}

// The Fernwick writer's first half: every 8-bit colour through sample8.
void BM_fernwick_sampling_only(benchmark::State& state)
{
    std::vector<uint32_t> pixels(4096 * 4096);
    for (auto _ : state) {
        uint32_t* out = pixels.data();
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    hv::lut_rgba_variable::color const c = look().sample8(r, g, b);
                    *out++ = 0xFF000000u | (uint32_t(c[2] * 255.0f) << 16) | (uint32_t(c[1] * 255.0f) << 8)
                        | uint32_t(c[0] * 255.0f);
                }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Its second half: Qt's PNG encoder on the finished 4096 x 4096 image.
void BM_fernwick_png_only(benchmark::State& state)
{
    QString const path = folder().filePath("look_fw.png");
    hv::save_lut_fernwick(look(), path);
    QImage const image(path);
    QImage const argb = image.convertToFormat(QImage::Format_ARGB32);
    QString const again = folder().filePath("again_fw.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(argb.save(again));
}

// The floor of a text format: the 32-point cube's bytes written in one block.
void BM_write_cube32_bytes(benchmark::State& state)
{
    QString const source = folder().filePath("floor.cube");
    hv::save_lut_cube(look(), source, 32, "Tonewright", QString());
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    QByteArray const bytes = in.readAll();
    QString const path = folder().filePath("copy.cube");
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        benchmark::DoNotOptimize(out.write(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_save_3dl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_cube)->Arg(17)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_mga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_fernwick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_fernwick_sampling_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_fernwick_png_only)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_write_cube32_bytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
