// Saving a 6000 x 4000 image through the whole road (pixels with the colour
// profile, then the tags through ExifTool) beside a plain FreeImage save of
// the same bitmap, and the road's parts on their own: the pixel step, the
// metadata step, the two row flips, and a memcpy of the pixels as the floor.
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Each image is 6000 x 4000 = 24,000,000 pixels of 4 bytes, so one copy of the pixels is
// 96,000,000 bytes.
constexpr int width = 6000;
constexpr int height = 4000;

// A photograph-like picture: smooth gradients with mild noise, so that the
// encoders meet realistic entropy.
hv::image_unified<hv::image_freeimage>& picture()
{
    // The image is built once, on the first call. main calls picture() before any benchmark runs,
    // so its cost never lands in a timed loop.
    static std::unique_ptr<hv::image_unified<hv::image_freeimage>> image = [] {
        auto img = std::make_unique<hv::image_unified<hv::image_freeimage>>(width, height, false);
        // A fixed seed gives the same pixels on every run, so file sizes and times stay comparable
        // between runs.
        std::mt19937 gen(1);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img->row(y));
            for (int x = 0; x < width; ++x) {
                // gen() % 9 lies in 0..8, so n lies in -4..4, and the same offset is added to all
                // three channels of a pixel.
                int const n = int(gen() % 9) - 4;
                auto c = [n](int v) { return uint32_t(std::clamp(v + n, 0, 255)); };
                // Each pixel is packed as opaque 0xAARRGGBB. Red ramps with x (x = 3000 gives 3000
                // * 255 / 6000 = 127), green ramps with y, and blue repeats every 256 steps of x +
                // y.
                row[x] = 0xFF000000u | c(x * 255 / width) << 16 | c(y * 255 / height) << 8 | c((x + y) % 256);
            }
        }
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        img->impl.set_icc_profile(srgb);
        cmsCloseProfile(srgb);
        // Orientation is given as text here; metadata_only swaps it for a numeric value before
        // writing.
        img->exif_tags = { { "Artist", "Jane Roe" }, { "Make", "Halvern" }, { "Model", "Bench 1" },
            { "Orientation", "Rotate 90 CW" }, { "DateTimeOriginal", "2026:12:13 10:00:00" },
            { "ExposureTime", "1/125" }, { "FNumber", "5.6" }, { "ISO", "200" } };
        return img;
    }();
    return *image;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Differs from pixels_only only in the last argument to save, so the gap between their times is
// what that argument adds.
void whole_road(benchmark::State& state, char const* suffix)
{
    auto const& image = picture();
    // Every iteration overwrites the same file, and its suffix is the only thing that differs
    // between the jpeg and png cases.
    QString const path = folder().filePath(QString("road.") + suffix);
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(path, "", -1, hv::save_libraries::freeimage, true, true, false));
}

void pixels_only(benchmark::State& state, char const* suffix)
{
    auto const& image = picture();
    QString const path = folder().filePath(QString("pixels.") + suffix);
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(path, "", -1, hv::save_libraries::freeimage, true, true, true));
}

// What any program does with FreeImage: a 24-bit copy for JPEG, the same
// flags the road chooses, FreeImage writing the file itself.
void plain_freeimage(benchmark::State& state, FREE_IMAGE_FORMAT format, int flags)
{
    FIBITMAP* bitmap = picture().impl.get_bitmap();
    QByteArray const path = folder().filePath(QString("plain.%1").arg(format == FIF_JPEG ? "jpg" : "png")).toUtf8();
    for (auto _ : state) {
        // For JPEG the 24-bit conversion happens inside the loop, so its time is counted just as
        // the road would count its own conversion.
        FIBITMAP* out = format == FIF_JPEG ? FreeImage_ConvertTo24Bits(bitmap) : bitmap;
        benchmark::DoNotOptimize(FreeImage_Save(format, out, path.constData(), flags));
        // Only the converted copy is freed. Unloading bitmap would free the shared picture's own
        // pixels.
        if (out != bitmap)
            FreeImage_Unload(out);
    }
}

void metadata_only(benchmark::State& state)
{
    auto const& image = picture();
    QString const path = folder().filePath("meta.jpg");
    // One pixels-only save before the loop gives write_tags an existing JPEG, and every iteration
    // then rewrites the tags of that same file.
    image.save(path, "", -1, hv::save_libraries::freeimage, false, false, true);
    hv::exif_tag_map tags = image.exif_tags;
    tags.erase("Orientation");
    // The trailing # makes ExifTool take the value as a number rather than as printed text.
    tags["Orientation#"] = "1";
    // Filtering happens once, outside the loop, so only write_tags is timed.
    tags = hv::exiftool::remove_nonwriteable_tags(tags, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::exiftool::write_tags(path, tags));
}

void flips(benchmark::State& state)
{
    FIBITMAP* bitmap = picture().impl.get_bitmap();
    for (auto _ : state) {
        // Two flips restore the original row order, so the shared picture is unchanged for later
        // benchmarks. That is also why the bytes count is doubled.
        FreeImage_FlipVertical(bitmap);
        FreeImage_FlipVertical(bitmap);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4 * 2);
}

// The fast PNG road in its two modes: quality below 50 asks for the slower,
// smaller one.
void fast_png_road(benchmark::State& state, int quality)
{
    auto const& image = picture();
    QString const path = folder().filePath("fast.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(path, "", quality, hv::save_libraries::fpng, true, true, true));
}

void memcpy_floor(benchmark::State& state)
{
    size_t const bytes = size_t(width) * height * 4;
    // The destination is allocated outside the loop.
    std::vector<unsigned char> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), picture().row(0), bytes);
        // ClobberMemory keeps the copy from being dropped as a dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

// Each save of 24 megapixels is slow, so a fixed small iteration count keeps the run short.
BENCHMARK_CAPTURE(whole_road, jpeg, "jpg")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(pixels_only, jpeg, "jpg")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(plain_freeimage, jpeg, FIF_JPEG, 100 | JPEG_SUBSAMPLING_422)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(whole_road, png, "png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(pixels_only, png, "png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(plain_freeimage, png, FIF_PNG, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fast_png_road, fast, 100)->Unit(benchmark::kMillisecond)->Iterations(3);
// The slower PNG mode runs only once.
BENCHMARK_CAPTURE(fast_png_road, slower, -1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(metadata_only)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(flips)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_floor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Without a display, QApplication needs the offscreen platform. A value already set in the
    // environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Halvern");
    QCoreApplication::setApplicationName("Tonewright");
    // Initialize strips the benchmark's own flags from argv; anything it leaves is reported as
    // unknown, and the program exits with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    picture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // ExifTool is shut down only after every benchmark that writes metadata has finished.
    hv::exiftool::shutdown();
    return 0;
}
