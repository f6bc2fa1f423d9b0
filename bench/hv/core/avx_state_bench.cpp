// Whether the window's roads slow down when the thread that first uses the
// parallel loops has the upper halves of its 256-bit registers in use, as the
// window's thread has them after Qt fills a QImage: new threads start with
// their creator's register state, and 128-bit code runs several times slower
// in it. Before any pool exists, main() fills a QImage on its thread (or, with
// --clean-start, does not); then the roads of a 24-megapixel JPEG run:
// loading (decode, quarter turn, 32 bits, transform into Adobe RGB), preview
// (fitted into 1920 x 1080, graded and converted), export (graded copy saved
// as JPEG), and an area shrink to a third. Each reports how many workers of
// the working store's pool find the upper halves in use when a task starts,
// before its runs and after them (dirty_workers_before/_after). Compare the
// times of a run with and without --clean-start.
#include "engine/preview.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"
#include "hv/lut/lut_grading.h"
#include "support/register_state.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <iostream>
#include <lcms2.h>
#include <streambuf>
#include <string>
#include <thread>

namespace {

using working_image = hv::image_unified<hv::image_freeimage>;

QString photo_path;
QString export_path;

// Smooth gradients with grain, saved through the toolkit as a JPEG.
bool write_photo(QString const& path)
{
    working_image picture(6000, 4000, false);
    uint32_t grain = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto* const row = reinterpret_cast<uint32_t*>(picture.row(y));
        for (int x = 0; x < picture.width(); ++x) {
            grain = grain * 1664525u + 1013904223u;
            uint32_t const g = grain >> 29;
            row[x] = 0xFF000000u | uint32_t(x / 25 + g) << 16 | uint32_t(y / 17 + g) << 8 | uint32_t((x + y) / 40 % 250);
        }
    }
    return picture.save(path, std::string(), 90, hv::save_libraries::freeimage, false, false, true);
}

// How many workers of the working store's level-0 pool find the upper
// halves in use as a task starts: one band per worker, each held until all
// have started, so that every worker takes one.
int dirty_workers()
{
    int const n = hv::loops::worker_count();
    std::atomic<int> started { 0 };
    std::atomic<int> dirty { 0 };
    std::vector<std::function<void()>> bands(size_t(n), [&] {
        if (tw_test::upper_register_halves_in_use().value_or(false))
            ++dirty;
        ++started;
        while (started < n)
            std::this_thread::yield();
    });
    hv::loops::run_bands(
        hv::loops::pool<hv::image_freeimage, 0>(n), bands, int64_t(n) * hv::loops::min_pixels_per_task);
    return dirty;
}

template <typename Road> void road(benchmark::State& state, Road run)
{
    state.counters["dirty_workers_before"] = dirty_workers();
    for (auto _ : state)
        run();
    state.counters["dirty_workers_after"] = dirty_workers();
}

cmsHPROFILE adobe_rgb()
{
    static cmsHPROFILE const profile = hv::load_adobe_rgb_profile();
    return profile;
}

working_image loaded()
{
    working_image img(photo_path, true, false, false);
    img.correct_orientation(6);
    img.impl.convert_to_32_bits();
    img.impl.create_transform(adobe_rgb());
    img.apply_icc_profile(img.impl.get_icc_profile_transform());
    img.impl.set_icc_profile(adobe_rgb());
    return img;
}

working_image const& target()
{
    static working_image const image = loaded();
    return image;
}

hv::lut_rgba_variable const& look()
{
    static hv::lut_rgba_variable const lut = [] {
        hv::lut_rgba_variable l(17, true);
        for (auto& node : l.nodes)
            node[2] = 0.1f + 0.9f * node[2];
        return l;
    }();
    return lut;
}

// The conversion of the target's on-screen copies: into sRGB, where its
// forward transform leads.
hv::bgra_transform const& to_srgb()
{
    static hv::bgra_transform const transform = [] {
        cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
        hv::bgra_transform t = display_transform(target(), srgb);
        cmsCloseProfile(srgb);
        return t;
    }();
    return transform;
}

void road_loading(benchmark::State& state)
{
    road(state, [] { benchmark::DoNotOptimize(loaded().impl.data_ptr()); });
}

void road_preview(benchmark::State& state)
{
    road(state, [] {
        auto const fitted = fit_display_image(target(), { 1920, 1080 });
        benchmark::DoNotOptimize(finish_display_image(fitted, &look(), to_srgb()).row(0));
    });
}

void road_export(benchmark::State& state)
{
    road(state, [] {
        working_image graded(target());
        hv::lut_grade_image(graded.access_argb32(), look());
        benchmark::DoNotOptimize(
            graded.save(export_path, std::string(), -1, hv::save_libraries::freeimage, false, false, true));
    });
}

void area_shrink(benchmark::State& state)
{
    road(state, [] { benchmark::DoNotOptimize(target().scaled_bilinear(2000, 1333).row(0)); });
}

// Swallows the operations' timer reports during the runs.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

} // namespace

BENCHMARK(road_loading)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(road_preview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(road_export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(area_shrink)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    bool clean_start = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--clean-start") == 0) {
            clean_start = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    photo_path = QDir(dir.path()).filePath("photo.jpg");
    export_path = QDir(dir.path()).filePath("graded.jpg");
    if (!write_photo(photo_path)) {
        std::cerr << "cannot write the test photograph" << std::endl;
        return 1;
    }
    if (!clean_start) {
        QImage window_picture(1920, 1080, QImage::Format_ARGB32);
        window_picture.fill(0xFF102030u);
    }
    auto const in_use = tw_test::upper_register_halves_in_use();
    std::cout << "upper register halves in use before the first pool: "
              << (in_use ? (*in_use ? "yes" : "no") : "cannot tell") << std::endl;
    std::streambuf* console = std::cout.rdbuf();
    std::ostream table(console);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&std::cerr);
    null_buffer silence;
    std::cout.rdbuf(&silence);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout.rdbuf(console);
    return 0;
}
