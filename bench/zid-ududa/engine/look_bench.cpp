// The look engine at the speeds its callers need: building the LUT with every
// option on and the whole fader step around it (both run on every fader
// repaint), and analysing a 24-megapixel source with skin tones excluded and
// no cached black and white points (it runs once per loaded source). A memcpy
// of the source's bytes in the same run gives the memory floor of one pass.
#include "engine/look_analysis.h"
#include "engine/look_building.h"
#include "engine/preview.h"

#include "hv/core/global_storage.h"
#include "hv/image/image_unified.h"
#include "hv/io/bgra_transform.h"
#include "hv/lut/lut_grading.h"
#include "hv/lut/lut_masks.h"

#include <QImage>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// A photograph-like source: smooth gradients over warm and cool regions, a
// band of skin-like tones and fine grain, so that the skin decision meets
// every kind of lattice cell.
std::vector<hv::pixel_argb> const& source_image()
{
    static std::vector<hv::pixel_argb> const image = [] {
        std::vector<hv::pixel_argb> px(std::size_t(width) * height);
        uint32_t seed = 2024;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                int const grain = int(seed >> 28) - 8;
                auto const channel = [grain](int v) { return uint8_t(std::min(255, std::max(0, v + grain))); };
                int r = x * 255 / width, g = y * 255 / height, b = 255 - (x + y) * 255 / (width + height);
                if (y > height / 3 && y < height / 2) { // skin-like band
                    r = 200 + x * 50 / width;
                    g = 140 + x * 40 / width;
                    b = 110 + x * 30 / width;
                }
                px[std::size_t(y) * width + std::size_t(x)] = hv::pixel_argb(255, channel(r), channel(g), channel(b));
            }
        return px;
    }();
    return image;
}

hv::image_access_argb32 source_view()
{
    auto& px = const_cast<std::vector<hv::pixel_argb>&>(source_image());
    return { px.data(), width, height, 0 };
}

class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Argument 0: all cores; otherwise that many workers.
void set_cores(int n)
{
    using storage = hv::global_storage<std::string, int>;
    std::lock_guard<std::mutex> guard(storage::lock());
    if (n > 0)
        storage::data()["custom_core_count"] = n;
    else
        storage::data().erase("custom_core_count");
}

void analysis_24mp(benchmark::State& state, bool skin_tones_excluded)
{
    set_cores(int(state.range(0)));
    hv::image_access_argb32 const source = source_view();
    null_buffer sink;
    std::ostream report(&sink);
    tw_config config;
    config.use_skin_tones_for_tint = !skin_tones_excluded;
    look_analysis_results results;
    for (auto _ : state) {
        results.new_source(); // cold black/white cache, as after loading a source
        analyze_source_image(source, config, results, report);
        benchmark::DoNotOptimize(results.image_color_cache);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
    set_cores(0);
}

void BM_analysis_24mp_skin_tones_excluded(benchmark::State& state) { analysis_24mp(state, true); }
BENCHMARK(BM_analysis_24mp_skin_tones_excluded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_analysis_24mp_skin_tones_included(benchmark::State& state) { analysis_24mp(state, false); }
BENCHMARK(BM_analysis_24mp_skin_tones_included)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory floor of one pass: the source's bytes copied into a buffer
// whose pages are already in place.
class memcpy_24mp {
public:
    memcpy_24mp()
        : to(source_image().size())
    {
        run();
    }

    void run()
    {
        std::vector<hv::pixel_argb> const& from = source_image();
        std::memcpy(to.data(), from.data(), from.size() * sizeof(hv::pixel_argb));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }

    // The median of a few runs, in seconds.
    double seconds()
    {
        std::vector<double> times;
        for (int k = 0; k < 9; ++k) {
            auto const start = std::chrono::steady_clock::now();
            run();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(times.begin(), times.begin() + 4, times.end());
        return times[4];
    }

private:
    std::vector<hv::pixel_argb> to;
};

void BM_memcpy_24mp(benchmark::State& state)
{
    memcpy_24mp copy;
    for (auto _ : state)
        copy.run();
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
}
BENCHMARK(BM_memcpy_24mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void every_option(tw_config& config)
{
    config.tint_amount = 2.0f;
    config.protect_skin_tones = true;
    config.protect_skin_tones_amount = 0.75f;
    config.boost_skin_tones = true;
    config.boost_skin_tones_amount = 0.5f;
    config.protect_contrasts = true;
    config.protect_contrasts_amount = 1.5f;
    config.protect_saturated_colors = true;
    config.one_color_look = true;
    // Ranges weak enough to be desaturated and strong enough to be boosted:
    // every step of the build runs.
    config.boost_colors_c_min = 1;
    config.desaturate_c_dark = config.desaturate_c_mid = config.desaturate_c_light = 50000;
}

// The source analysed as after loading it, the settings, and the
// saturated-colour mask they give.
struct analysed_look {
    explicit analysed_look(bool all_options)
    {
        null_buffer sink;
        std::ostream report(&sink);
        analyze_source_image(source_view(), config, results, report);
        if (all_options)
            every_option(config);
        saturated = hv::build_protect_saturated_mask(config.saturated_c_start, config.saturated_c_stop);
    }

    tw_config config;
    look_analysis_results results;
    hv::lut_mask<17> saturated;
};

// Argument as for the analysis: 0 all cores, otherwise that many workers.
void BM_image_to_lut_every_option(benchmark::State& state)
{
    analysed_look look(true);
    set_cores(int(state.range(0)));
    for (auto _ : state) {
        hv::lut_rgba_variable lut = image_to_lut(source_view(), look.config, look.results, look.saturated);
        benchmark::DoNotOptimize(lut.nodes.data());
    }
    set_cores(0);
}
BENCHMARK(BM_image_to_lut_every_option)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fader step on the 6000 x 4000 picture, loaded as source and target and
// shown in a 1920 x 1080 viewer: the fader's value goes into the settings, the
// look is built from the analysed source, the viewer-sized target (scaled
// once, when the target was loaded or the viewer resized) is copied into the
// preview's buffer, graded through it and converted from the working to the
// display profile.
// Arguments: 0 the default settings, 1 every option on; then the workers as
// for the analysis. The counter memcpy_ratio is the step's time over that of
// BM_memcpy_24mp, measured just before and after the steps (not between
// them, where it would empty the caches a real fader's steps keep warm).
void BM_fader_step(benchmark::State& state)
{
    hv::image_access_argb32 const source = source_view();
    analysed_look look(state.range(0) == 1);
    set_cores(int(state.range(1)));

    QImage const full(reinterpret_cast<uchar const*>(source.data), width, height, QImage::Format_ARGB32);
    hv::image_unified<hv::image_crossbreed> const viewer(
        full.scaled(1920, 1080, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    cmsHPROFILE const working = hv::load_adobe_rgb_profile();
    cmsHPROFILE const display = cmsCreate_sRGBProfile();
    hv::bgra_transform const to_display(working, display);

    memcpy_24mp copy;
    double const copy_before = copy.seconds();
    int value = 1200;
    hv::image_unified<hv::image_crossbreed> preview;
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        value = value == 1200 ? 1210 : 1200;
        look.config.tint_amount = float(value) / 1000.0f;
        hv::lut_rgba_variable const lut = image_to_lut(source, look.config, look.results, look.saturated);
        finish_display_image(viewer, &lut, to_display, preview);
        benchmark::DoNotOptimize(preview.row(0));
    }
    double const stepping = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const copying = (copy_before + copy.seconds()) / 2.0;
    state.counters["viewer_pixels"] = double(viewer.width()) * viewer.height();
    state.counters["memcpy_ratio"] = stepping / double(state.iterations()) / copying;
    cmsCloseProfile(display);
    cmsCloseProfile(working);
    set_cores(0);
}
BENCHMARK(BM_fader_step)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 1, 1 })->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
