// The loading road of a 6000 x 4000 camera JPEG (tags through ExifTool,
// decode and flip, profile choice, orientation, conversion to 32 bits and the
// transform into Adobe RGB), the whole way from opening it to its graded
// preview in a 1920 x 1080 viewer, a plain FreeImage decode of the same file
// in the same run, and each step of the road on its own; the store's load of
// the same picture as a progressive JPEG beside FreeImage's decode of that
// file. The same way from opening to preview for a 6000 x 4000 16-bit RGB TIFF
// as RAW converters hand it on (uncompressed, with its ICC profile and an EXIF
// directory), beside a plain FreeImage decode of that file; the store's load
// and the way to the preview for the same picture as ImageMagick writes it
// (uncompressed, 16 rows a strip), which the program decodes itself, beside
// FreeImage's decode of that file. Each road reports its ratio to a plain
// decode of its file timed beside it as a counter; the closing lines give the
// ratios to the decode benchmarks as well. The later loads and opens of the
// TIFF in strips and of a small and a big camera JPEG come back to back
// (argument 0) or with the user's pause between them (300 ms), when a
// program can ready itself for the next file. Opened as the window opens a
// target (with its
// tags and orientation, then 8 bits a channel, the picture shown before held
// until the new one replaces it): the TIFFs and the JPEGs one after another,
// and the first open of the big TIFF in a program of its own, started as the
// window starts; and the memory that program and its decoder processes hold
// while the user looks at the big TIFF, then at a small JPEG opened after it.
#include "engine/preview.h"
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "support/core_count.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <lcms2.h>
#include <map>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#if __has_include("hv/io/decoder/program_side.h")
#include "hv/io/decoder/program_side.h"
#define TW_BENCH_DECODER_PROCESS 1
#endif

namespace {

using working_image = hv::image_unified<hv::image_freeimage>;

QString photo_path;
QString progressive_path;
QString tiff16_path;
QString tiff16_strips_path;
QString small_photo_path;

// The bitmap saved (and unloaded), then the tags written by ExifTool.
bool saved_with_tags(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags, QString const& path, QStringList tags)
{
    bool const saved = FreeImage_Save(format, dib, path.toUtf8().constData(), flags);
    FreeImage_Unload(dib);
    if (!saved)
        return false;
    QProcess exiftool;
    exiftool.start("perl", QStringList { "/usr/bin/exiftool", "-q", "-overwrite_original" } << tags << "--" << path);
    return exiftool.waitForFinished(120000) && exiftool.exitCode() == 0;
}

// A photograph-like picture (smooth gradients with fine texture, so the JPEG
// is not trivially small), stored sideways as cameras do.
bool write_photo(QString const& path, int flags, int w = 6000, int h = 4000)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        BYTE* p = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < w; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            int n = int(noise >> 28) - 8;
            p[FI_RGBA_RED] = BYTE(std::min(255, std::max(0, x * 255 / w + n)));
            p[FI_RGBA_GREEN] = BYTE(std::min(255, std::max(0, y * 255 / h + n)));
            p[FI_RGBA_BLUE] = BYTE(std::min(255, std::max(0, ((x + y) / 40) % 256 + n)));
        }
    }
    return saved_with_tags(dib, FIF_JPEG, flags, path, { "-Orientation#=6", "-ColorSpace=sRGB", "-Make=Halvern" });
}

// A wide-gamut profile of the kind RAW converters embed: ProPhoto's
// primaries and gamma 1.8 under D50.
std::vector<unsigned char> wide_gamut_profile()
{
    cmsCIExyY const white { 0.3457, 0.3585, 1.0 };
    cmsCIExyYTRIPLE const primaries { { 0.7347, 0.2653, 1.0 }, { 0.1596, 0.8404, 1.0 }, { 0.0366, 0.0001, 1.0 } };
    cmsToneCurve* const gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* const curves[3] = { gamma, gamma, gamma };
    cmsHPROFILE const profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A copy of a TIFF in strips of 16 rows, uncompressed, by libtiff's own
// copier.
bool copied_in_strips(QString const& from, QString const& to)
{
    QProcess tiffcp;
    tiffcp.start("tiffcp", { "-c", "none", "-r", "16", from, to });
    return tiffcp.waitForFinished(120000) && tiffcp.exitStatus() == QProcess::NormalExit && tiffcp.exitCode() == 0;
}

// The photograph's texture in 16 bits per channel, uncompressed, with the
// converter's profile, and an EXIF directory added by ExifTool as the
// converter copies the camera's tags; beside it the same picture with its
// profile as ImageMagick lays it out, in strips of 16 rows.
bool write_tiff16(QString const& path, QString const& strips_path)
{
    int const w = 6000, h = 4000;
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, w, h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(dib, y));
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int const n = int(noise >> 22) - 512;
            p[x].red = WORD(std::min(65535, std::max(0, x * 65535 / w + n)));
            p[x].green = WORD(std::min(65535, std::max(0, y * 65535 / h + n)));
            p[x].blue = WORD(std::min(65535, std::max(0, ((x + y) * 10) % 65536 + n)));
        }
    }
    std::vector<unsigned char> profile = wide_gamut_profile();
    FreeImage_CreateICCProfile(dib, profile.data(), long(profile.size()));
    QString const untagged = strips_path + ".untagged.tif";
    if (!FreeImage_Save(FIF_TIFF, dib, untagged.toUtf8().constData(), TIFF_NONE)
        || !copied_in_strips(untagged, strips_path)) {
        FreeImage_Unload(dib);
        return false;
    }
    return saved_with_tags(
        dib, FIF_TIFF, TIFF_NONE, path, { "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=200", "-Make=Halvern" });
}

struct profile_handle {
    explicit profile_handle(cmsHPROFILE p)
        : handle(p)
    {
    }
    ~profile_handle()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    cmsHPROFILE handle;
};

void decode_jpeg_plainly(QString const& path)
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, path.toUtf8().constData(), JPEG_ACCURATE);
    benchmark::DoNotOptimize(dib);
    FreeImage_Unload(dib);
}

void decode_plainly() { decode_jpeg_plainly(photo_path); }

void decode_progressive_plainly() { decode_jpeg_plainly(progressive_path); }

void decode_tiff16_plainly()
{
    FIBITMAP* dib = FreeImage_Load(FIF_TIFF, tiff16_path.toUtf8().constData(), 0);
    benchmark::DoNotOptimize(dib);
    FreeImage_Unload(dib);
}

void decode_tiff16_strips_plainly()
{
    FIBITMAP* dib = FreeImage_Load(FIF_TIFF, tiff16_strips_path.toUtf8().constData(), 0);
    benchmark::DoNotOptimize(dib);
    FreeImage_Unload(dib);
}

void plain_freeimage_decode(benchmark::State& state)
{
    for (auto _ : state)
        decode_plainly();
}

void plain_freeimage_decode_progressive(benchmark::State& state)
{
    for (auto _ : state)
        decode_progressive_plainly();
}

void plain_freeimage_decode_tiff16(benchmark::State& state)
{
    for (auto _ : state)
        decode_tiff16_plainly();
}

void plain_freeimage_decode_tiff16_strips(benchmark::State& state)
{
    for (auto _ : state)
        decode_tiff16_strips_plainly();
}

using seconds = std::chrono::duration<double>;

// Runs the road once per iteration, with a plain decode of the same file
// beside it outside the benchmark's clock, and reports the ratio of the two
// as the counter "/decode": both see the same load of the machine. One run of
// each before the loop places the memory the road keeps for reuse, as a
// program that opens one file after another has it; the first open of a
// program's run is timed on the program itself.
template <typename Road>
void against_plain_decode(benchmark::State& state, Road const& road, void (*plain_decode)() = &decode_plainly)
{
    plain_decode();
    road();
    seconds road_time {}, decode_time {};
    for (auto _ : state) {
        state.PauseTiming();
        auto const decode_start = std::chrono::steady_clock::now();
        plain_decode();
        decode_time += std::chrono::steady_clock::now() - decode_start;
        state.ResumeTiming();
        auto const road_start = std::chrono::steady_clock::now();
        road();
        road_time += std::chrono::steady_clock::now() - road_start;
    }
    if (decode_time.count() > 0)
        state.counters["/decode"] = road_time / decode_time;
}

// The file loaded with its tags and orientation, in 32 bits, converted into
// the working space and carrying its profile.
working_image open_in_working_space(cmsHPROFILE working, QString const& path = photo_path)
{
    working_image img(path, false, false, true);
    img.impl.convert_to_32_bits();
    img.impl.create_transform(working);
    img.apply_icc_profile(img.impl.get_icc_profile_transform());
    img.impl.set_icc_profile(working);
    return img;
}

void loading_road(benchmark::State& state)
{
    profile_handle adobe(hv::load_adobe_rgb_profile());
    against_plain_decode(state, [&] {
        working_image img = open_in_working_space(adobe.handle);
        benchmark::DoNotOptimize(img.impl.data_ptr());
    });
}

// A warm look with lifted blacks: every node moves, as a real look's do.
hv::lut_rgba_variable const& look_lut()
{
    static hv::lut_rgba_variable const look = [] {
        hv::lut_rgba_variable l(17, true);
        for (auto& n : l.nodes) {
            n[0] = 0.05f + 0.85f * n[0];
            n[1] = 0.03f + 0.95f * n[1];
            n[2] = std::min(1.0f, 0.02f + 1.05f * n[2]);
        }
        return l;
    }();
    return look;
}

// Loading as above, the transform into the display profile, the picture
// fitted into the viewer once, and from it one copy shown ungraded and one
// graded through the look, both converted to the display profile.
void open_to_previews(cmsHPROFILE working, cmsHPROFILE display, QString const& path)
{
    working_image img = open_in_working_space(working, path);
    img.impl.create_transform(display);
    auto const fitted = fit_display_image(img, { 1920, 1080 });
    hv::bgra_transform const to_display = display_transform(img, display);
    auto const target = finish_display_image(fitted, nullptr, to_display);
    auto const preview = finish_display_image(fitted, &look_lut(), to_display);
    benchmark::DoNotOptimize(target.row(0));
    benchmark::DoNotOptimize(preview.row(0));
}

void open_to_preview_of(benchmark::State& state, QString const& path, void (*plain_decode)())
{
    profile_handle adobe(hv::load_adobe_rgb_profile());
    profile_handle display(cmsCreate_sRGBProfile());
    against_plain_decode(
        state, [&] { open_to_previews(adobe.handle, display.handle, path); }, plain_decode);
}

void open_to_preview(benchmark::State& state) { open_to_preview_of(state, photo_path, &decode_plainly); }

void open_to_preview_tiff16(benchmark::State& state)
{
    open_to_preview_of(state, tiff16_path, &decode_tiff16_plainly);
}

void open_to_preview_tiff16_strips(benchmark::State& state)
{
    open_to_preview_of(state, tiff16_strips_path, &decode_tiff16_strips_plainly);
}

// Opens of one file one after another, as a user opens them in the window:
// argument 0 back to back, else that many milliseconds between them (outside
// the clock), in which the program idles as it does while the user looks.
template <typename Road> void opens_spaced(benchmark::State& state, Road const& road)
{
    std::chrono::milliseconds const gap { state.range(0) };
    road();
    for (auto _ : state) {
        if (gap.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(gap);
            state.ResumeTiming();
        }
        road();
    }
}

// The store's load of the TIFF in strips alone, without a plain decode
// between the loads.
void later_loads_tiff16_strips(benchmark::State& state)
{
    hv::exif_tag_map tags { { "ColorSpace", "sRGB" } };
    opens_spaced(state, [&] {
        hv::image_freeimage store(tiff16_strips_path, false, tags);
        benchmark::DoNotOptimize(store.data_ptr());
    });
}

// The window's road for the TIFF in strips and for a small camera JPEG, its
// tags read by ExifTool: from the open to the graded preview.
void later_opens_of(benchmark::State& state, QString const& path)
{
    profile_handle adobe(hv::load_adobe_rgb_profile());
    profile_handle display(cmsCreate_sRGBProfile());
    opens_spaced(state, [&] { open_to_previews(adobe.handle, display.handle, path); });
}

void later_opens_tiff16_strips(benchmark::State& state) { later_opens_of(state, tiff16_strips_path); }

void later_opens_small_photo(benchmark::State& state) { later_opens_of(state, small_photo_path); }

void later_opens_photo(benchmark::State& state) { later_opens_of(state, photo_path); }

// The store's load of a file (decode, profile and pixel conversion, without
// tags), against FreeImage's own decode of it.
void store_load_of(benchmark::State& state, QString const& path, void (*plain_decode)())
{
    hv::exif_tag_map tags { { "ColorSpace", "sRGB" } };
    against_plain_decode(
        state,
        [&] {
            hv::image_freeimage store(path, false, tags);
            benchmark::DoNotOptimize(store.data_ptr());
        },
        plain_decode);
}

// The file in strips, loaded one after another as a program that opens one
// file after another loads them.
void store_load_tiff16_strips(benchmark::State& state)
{
    store_load_of(state, tiff16_strips_path, &decode_tiff16_strips_plainly);
}

// The progressive file: libjpeg's decode and the metadata FreeImage's reader
// keeps.
void progressive_store_load(benchmark::State& state)
{
    store_load_of(state, progressive_path, &decode_progressive_plainly);
}

void step_read_tags(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::exiftool::read_tags(photo_path, false, false));
}

// Decode, flip, profile choice, pixel conversion and the sRGB transforms:
// the store's own load, without tags.
void step_decode_and_profile(benchmark::State& state)
{
    hv::exif_tag_map tags { { "ColorSpace", "sRGB" } };
    for (auto _ : state) {
        hv::image_freeimage store(photo_path, false, tags);
        benchmark::DoNotOptimize(store.data_ptr());
    }
}

// The two pixel passes inside the store's load, on a decoded bitmap.
void step_flip(benchmark::State& state)
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, photo_path.toUtf8().constData(), JPEG_ACCURATE);
    for (auto _ : state)
        FreeImage_FlipVertical(dib);
    FreeImage_Unload(dib);
}

void step_convert_to_32_bits(benchmark::State& state)
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, photo_path.toUtf8().constData(), JPEG_ACCURATE);
    for (auto _ : state) {
        FIBITMAP* wide = FreeImage_ConvertTo32Bits(dib);
        benchmark::DoNotOptimize(wide);
        FreeImage_Unload(wide);
    }
    FreeImage_Unload(dib);
}

// Argument 0: the workers of the parallel loops (built at their first use,
// by the road above, with all cores); 1: one band, as on a single core.
void step_orientation(benchmark::State& state)
{
    std::optional<tw_test::core_count> one_band;
    if (state.range(0) == 1)
        one_band.emplace(1);
    working_image img(photo_path, true, false, false);
    for (auto _ : state)
        img.correct_orientation(8);
}

void step_transform_to_adobe_rgb(benchmark::State& state)
{
    std::optional<tw_test::core_count> one_band;
    if (state.range(0) == 1)
        one_band.emplace(1);
    profile_handle adobe(hv::load_adobe_rgb_profile());
    working_image img(photo_path, true, false, false);
    for (auto _ : state) {
        img.impl.create_transform(adobe.handle);
        img.apply_icc_profile(img.impl.get_icc_profile_transform());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * img.width() * img.height() * 4);
}

// What every new full-size image of the road costs before any pixel is
// computed: a fresh 6000 x 4000 bitmap, which FreeImage clears when it
// allocates it. Machines that hand out fresh memory slowly show it here.
void fresh_full_size_bitmap(benchmark::State& state)
{
    for (auto _ : state) {
        FIBITMAP* dib = FreeImage_Allocate(6000, 4000, 32);
        benchmark::DoNotOptimize(FreeImage_GetBits(dib));
        FreeImage_Unload(dib);
    }
}

void step_viewer_copy(benchmark::State& state)
{
    working_image img(photo_path, true, false, false);
    img.impl.convert_to_32_bits();
    for (auto _ : state)
        benchmark::DoNotOptimize(fit_display_image(img, { 1920, 1080 }).row(0));
}

// Console output, plus the ratio of the road to the plain decode.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (!run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        struct road_and_decode {
            char const* road;
            char const* decode;
        };
        for (auto const& [name, decode_name] : { road_and_decode { "loading_road", "plain_freeimage_decode" },
                 { "open_to_preview", "plain_freeimage_decode" },
                 { "progressive_store_load", "plain_freeimage_decode_progressive" },
                 { "open_to_preview_tiff16", "plain_freeimage_decode_tiff16" },
                 { "store_load_tiff16_strips", "plain_freeimage_decode_tiff16_strips" },
                 { "open_to_preview_tiff16_strips", "plain_freeimage_decode_tiff16_strips" } }) {
            auto const decode = times.find(decode_name);
            auto const road = times.find(name);
            if (decode != times.end() && decode->second > 0 && road != times.end())
                GetOutputStream() << name << " / decode: " << road->second / decode->second << std::endl;
        }
    }

private:
    std::map<std::string, double> times;
};

// Swallows the loaders' progress lines and timer reports during the runs.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// The file as the window opens a target: loaded with its tags and
// orientation, then 8 bits a channel.
working_image open_as_target(QString const& path)
{
    working_image img(path, false, false, true);
    img.impl.convert_to_32_bits();
    return img;
}

// Opens of one file one after another as the window opens targets: the
// picture shown stays held while the next one loads.
void later_opens_as_target(benchmark::State& state, QString const& path)
{
    working_image shown = open_as_target(path);
    opens_spaced(state, [&] {
        working_image next = open_as_target(path);
        benchmark::DoNotOptimize(next.impl.data_ptr());
        shown = std::move(next);
    });
}

void later_opens_as_target_tiff16(benchmark::State& state) { later_opens_as_target(state, tiff16_path); }

void later_opens_as_target_tiff16_strips(benchmark::State& state) { later_opens_as_target(state, tiff16_strips_path); }

void later_opens_as_target_photo(benchmark::State& state) { later_opens_as_target(state, photo_path); }

void later_opens_as_target_small_photo(benchmark::State& state) { later_opens_as_target(state, small_photo_path); }

// The proportional set size of this process and of the decoder processes
// under it, in kB: what the program and its decoders hold of the machine's
// memory, shared pages split among those that map them.
uint64_t program_and_decoders_pss_kb()
{
    std::map<int, int> parent_of;
    std::map<int, QString> name_of;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        processes.next();
        bool number = false;
        int const pid = processes.fileName().toInt(&number);
        QFile stat(processes.filePath() + QStringLiteral("/stat"));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        QString const line = QString::fromUtf8(stat.readAll());
        int const open = line.indexOf('(');
        int const close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        name_of[pid] = line.mid(open + 1, close - open - 1);
        parent_of[pid] = line.mid(close + 2).split(' ').value(1).toInt();
    }
    int const self = int(QCoreApplication::applicationPid());
    auto const counted = [&](int pid) {
        if (pid == self)
            return true;
        if (name_of[pid] != QLatin1String("hv_decoder"))
            return false;
        for (int up = parent_of[pid]; up > 1; up = parent_of[up])
            if (up == self)
                return true;
        return false;
    };
    uint64_t total = 0;
    for (auto const& process : parent_of) {
        if (!counted(process.first))
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(process.first));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray const& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toULongLong();
    }
    return total;
}

// A program of its own, as the window starts: ExifTool and the decoder
// process are started, and the user takes a while to choose a file.
void start_as_the_window_starts()
{
    hv::exiftool::read_tags(small_photo_path, false, false);
#ifdef TW_BENCH_DECODER_PROCESS
    hv::decoder::start_server();
#endif
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

// The last line a program of its own prints, run with these arguments and
// the fixtures' paths, in words; empty when it failed.
QStringList fresh_program(QString const& mode)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
        { mode, photo_path, progressive_path, tiff16_path, tiff16_strips_path, small_photo_path });
    if (!program.waitForFinished(300000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return {};
    QList<QByteArray> const lines = program.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last()).split(' ');
}

// The first open of the big TIFF in a program of its own: argument 0 as
// RAW converters write it, 1 in strips.
void first_open_tiff16(benchmark::State& state)
{
    for (auto _ : state) {
        QStringList const answer = fresh_program(
            state.range(0) == 0 ? QStringLiteral("--first-open") : QStringLiteral("--first-open-strips"));
        if (answer.size() != 1) {
            state.SkipWithError("the program of its own failed");
            return;
        }
        state.SetIterationTime(answer[0].toDouble() / 1000);
    }
}

// What the program and its decoders hold while the user looks at the big
// TIFF, then at a small JPEG opened after it, in MB.
void memory_while_looking(benchmark::State& state)
{
    double at_tiff = 0, at_small = 0;
    for (auto _ : state) {
        QStringList const answer = fresh_program(QStringLiteral("--looking"));
        if (answer.size() != 2) {
            state.SkipWithError("the program of its own failed");
            return;
        }
        at_tiff += answer[0].toDouble() / 1024;
        at_small += answer[1].toDouble() / 1024;
    }
    state.counters["tiff_MB"] = at_tiff / double(state.iterations());
    state.counters["small_MB"] = at_small / double(state.iterations());
}

// Runs in the program of its own; its last line is what the benchmark takes.
int fresh_program_main(QString const& mode)
{
    std::streambuf* const console = std::cout.rdbuf();
    null_buffer silence;
    std::cout.rdbuf(&silence);
    start_as_the_window_starts();
    std::string last;
    if (mode.startsWith(QLatin1String("--first-open"))) {
        QString const path = mode.endsWith(QLatin1String("-strips")) ? tiff16_strips_path : tiff16_path;
        auto const start = std::chrono::steady_clock::now();
        working_image const shown = open_as_target(path);
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!shown.impl)
            return 1;
        last = std::to_string(ms);
    } else {
        working_image shown = open_as_target(tiff16_path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        uint64_t const at_tiff = program_and_decoders_pss_kb();
        shown = open_as_target(small_photo_path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        last = std::to_string(at_tiff) + " " + std::to_string(program_and_decoders_pss_kb());
    }
    std::cout.rdbuf(console);
    std::cout << last << std::endl;
    hv::exiftool::shutdown();
    return 0;
}

} // namespace

BENCHMARK(plain_freeimage_decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(loading_road)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(open_to_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(plain_freeimage_decode_progressive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(progressive_store_load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(plain_freeimage_decode_tiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(open_to_preview_tiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(plain_freeimage_decode_tiff16_strips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(store_load_tiff16_strips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(open_to_preview_tiff16_strips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_loads_tiff16_strips)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_tiff16_strips)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_small_photo)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_photo)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_as_target_tiff16)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_as_target_tiff16_strips)
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(later_opens_as_target_photo)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(later_opens_as_target_small_photo)
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(first_open_tiff16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(memory_while_looking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(step_read_tags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_decode_and_profile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_flip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_convert_to_32_bits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_orientation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_transform_to_adobe_rgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_viewer_copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fresh_full_size_bitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A program of its own, handed the mode and the fixtures' paths.
    QStringList const arguments = app.arguments();
    if (arguments.size() == 7 && arguments[1].startsWith(QLatin1String("--"))) {
        photo_path = arguments[2];
        progressive_path = arguments[3];
        tiff16_path = arguments[4];
        tiff16_strips_path = arguments[5];
        small_photo_path = arguments[6];
        return fresh_program_main(arguments[1]);
    }
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    photo_path = QDir(dir.path()).filePath("photo.jpg");
    progressive_path = QDir(dir.path()).filePath("progressive.jpg");
    tiff16_path = QDir(dir.path()).filePath("photo16.tif");
    tiff16_strips_path = QDir(dir.path()).filePath("photo16-strips.tif");
    small_photo_path = QDir(dir.path()).filePath("small.jpg");
    if (!write_photo(photo_path, 90) || !write_photo(progressive_path, JPEG_PROGRESSIVE | 90)
        || !write_photo(small_photo_path, 90, 800, 600) || !write_tiff16(tiff16_path, tiff16_strips_path)) {
        std::cerr << "cannot write the test photographs" << std::endl;
        return 1;
    }
    std::streambuf* console = std::cout.rdbuf();
    std::ostream table(console);
    ratio_reporter reporter;
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&std::cerr);
    null_buffer silence;
    std::cout.rdbuf(&silence);
    // ExifTool starts once per program run, not once per file: started
    // here, it stays out of the first run of the road.
    hv::exiftool::read_tags(photo_path, false, false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout.rdbuf(console);
    hv::exiftool::shutdown();
    return 0;
}
