#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "hv/io/fpng.h"
#include "support/address_space.h"
#include "support/camera_metadata.h"
#include "support/exiftool_files.h"
#include "support/full_tmpfs.h"
#include "support/icc_bytes.h"
#include "support/jpeg_segments.h"
#include "support/message_capture.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// The bridge starts outside the captured output of a test.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

using bytes = std::vector<unsigned char>;
using image_fi = hv::image_unified<hv::image_freeimage>;

bytes file_bytes(QString const& path)
{
    QByteArray const all = tw_test::file_contents(path);
    return bytes(all.begin(), all.end());
}

std::map<QString, QString> exiftool_tags(QString const& path)
{
    std::map<QString, QString> tags;
    QString const text = QString::fromUtf8(tw_test::exiftool_output({ "-args", "-n", "-Orientation", "-Artist",
        "-ExifImageWidth", "-ExifImageHeight", "-Compression", "-FileType", path }));
    for (QString const& line : text.split('\n', Qt::SkipEmptyParts)) {
        int const eq = line.indexOf('=');
        if (line.startsWith('-') && eq > 0)
            tags[line.mid(1, eq - 1)] = line.mid(eq + 1).trimmed();
    }
    return tags;
}

bytes exiftool_icc(QString const& path)
{
    QByteArray const icc = tw_test::exiftool_output({ "-b", "-ICC_Profile", path });
    return bytes(icc.begin(), icc.end());
}

// A colourful image, 40 x 30 unless asked otherwise, with varying alpha, a
// profile that is not sRGB and the tags of a camera file turned on its side.
image_fi test_image(int w = 40, int h = 30)
{
    image_fi image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.impl.get(x, y)
                = hv::pixel_argb(uint8_t(255 - 3 * x), uint8_t(6 * x), uint8_t(8 * y), uint8_t(100 + x + y));
    cmsCIExyY const d65 = { 0.3127, 0.3290, 1.0 };
    cmsCIExyYTRIPLE const primaries = { { 0.708, 0.292, 1.0 }, { 0.170, 0.797, 1.0 }, { 0.131, 0.046, 1.0 } };
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = { gamma, gamma, gamma };
    cmsHPROFILE wide = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    image.impl.set_icc_profile(wide);
    cmsCloseProfile(wide);
    image.exif_tags = { { "Orientation", "Rotate 90 CW" }, { "Artist", "Jane Roe" }, { "FileSize", "12 kB" },
        { "ExifImageWidth", "30" }, { "ThumbnailOffset", "1234" } };
    return image;
}

// The test image, 64 x 48 (JPEG 2000's encoder takes no fewer than 32 rows),
// as 16-bit R, G, B, A words that are mostly no 8-bit levels scaled up, so
// that they tell a 16-bit file from an 8-bit one. The five columns on the
// left are transparent over vivid colours, the five on the right opaque.
image_fi deep_test_image()
{
    image_fi image = test_image(64, 48);
    image.impl.convert_to_64_bits();
    for (int y = 0; y < image.height(); ++y) {
        auto* words = reinterpret_cast<uint16_t*>(image.row(y));
        for (int x = 0; x < image.width(); ++x, words += 4) {
            words[0] = uint16_t(1000 + 1009 * x);
            words[1] = uint16_t(65000 - 1301 * y);
            words[2] = uint16_t(333 * (x + y) + 7);
            words[3] = x < 5 ? 0 : x >= 59 ? 65535 : uint16_t(900 * x + 11 * y);
        }
    }
    return image;
}

// A file's pixels as ffmpeg decodes them: 16-bit R, G, B, A words, rows from
// the top, an opaque alpha where the file holds none. ffmpeg widens 8-bit
// levels inexactly: those of a file of 8 bits are widened here. (Debian's
// ImageMagick reads a Targa file's rows in the wrong order.)
std::vector<uint16_t> ffmpeg_rgba16(QString const& path, bool sixteen_bits)
{
    QProcess run;
    run.start(
        "ffmpeg", { "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", sixteen_bits ? "rgba64le" : "rgba", "-" });
    EXPECT_TRUE(run.waitForFinished(60000)) << path.toStdString();
    QByteArray const raw = run.readAllStandardOutput();
    std::vector<uint16_t> words;
    if (!sixteen_bits) {
        for (char const level : raw)
            words.push_back(uint16_t(uint8_t(level) * 257));
        return words;
    }
    for (int i = 0; i + 1 < raw.size(); i += 2)
        words.push_back(uint16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
    return words;
}

// Everything printed while `run` runs: on standard output and error, by the
// program or by a library writing there, and as Qt messages.
std::string console_while(std::function<void()> const& run)
{
    tw_test::message_capture const messages;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run();
    std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    for (QString const& message : tw_test::message_capture::messages())
        said += message.toStdString() + "\n";
    return said;
}

// Decodes a saved file with FreeImage, rows top-down, as 32 bits.
FIBITMAP* decode(QString const& path, FREE_IMAGE_FORMAT format = FIF_UNKNOWN)
{
    QByteArray const name = path.toUtf8();
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFileType(name.constData(), 0);
    FIBITMAP* loaded = FreeImage_Load(format, name.constData(), 0);
    if (!loaded)
        return nullptr;
    FIBITMAP* wide = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    FreeImage_FlipVertical(wide);
    return wide;
}

// A colour channel of a partly transparent pixel as it looks on white paper.
int over_white(int colour, int alpha) { return int(std::lround(colour * alpha / 255.0 + (255 - alpha))); }

// The colour a saved pixel should show: its own where the file keeps the
// alpha, laid over white where it does not.
hv::pixel_argb shown(hv::pixel_argb p, bool alpha)
{
    if (alpha)
        return p;
    return hv::pixel_argb(
        255, uint8_t(over_white(p.r(), p.a())), uint8_t(over_white(p.g(), p.a())), uint8_t(over_white(p.b(), p.a())));
}

void expect_pixels(FIBITMAP* file, image_fi const& image, int tolerance, bool alpha)
{
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(int(FreeImage_GetWidth(file)), image.width());
    ASSERT_EQ(int(FreeImage_GetHeight(file)), image.height());
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        auto const* row = reinterpret_cast<uint32_t const*>(FreeImage_GetScanLine(file, y));
        for (int x = 0; x < image.width(); ++x) {
            hv::pixel_argb const want = shown(image.impl.get(x, y), alpha);
            hv::pixel_argb const got(row[x]);
            worst = std::max(
                { worst, std::abs(got.r() - want.r()), std::abs(got.g() - want.g()), std::abs(got.b() - want.b()) });
            if (alpha) {
                ASSERT_EQ(got.a(), want.a()) << x << "," << y;
            }
        }
    }
    EXPECT_LE(worst, tolerance);
}

bool same_pixels(image_fi const& a, image_fi const& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * a.bytes_per_pixel()))
            return false;
    return true;
}

// The JPEG markers that show how it was encoded.
struct jpeg_info {
    int first_luma_quantiser = -1;
    bool all_ones = false;
    int components = 0;
    int luma_sampling = 0;
};

jpeg_info inspect_jpeg(bytes const& b)
{
    jpeg_info info;
    for (size_t i = 2; i + 4 < b.size();) {
        if (b[i] != 0xFF)
            break;
        int const marker = b[i + 1];
        size_t const length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xDB && info.first_luma_quantiser < 0) {
            info.first_luma_quantiser = b[i + 5];
            info.all_ones = std::all_of(
                b.begin() + long(i) + 5, b.begin() + long(i) + 5 + 64, [](unsigned char v) { return v == 1; });
        } else if (marker == 0xC0) {
            info.components = b[i + 9];
            info.luma_sampling = b[i + 11];
        } else if (marker == 0xDA) {
            break;
        }
        i += 2 + length;
    }
    return info;
}

// zlib's level class of the first IDAT (0 fastest ... 3 best) and whether its
// first block is stored uncompressed.
std::pair<int, bool> inspect_png(bytes const& b)
{
    for (size_t i = 8; i + 12 < b.size();) {
        size_t const length = size_t(b[i]) << 24 | size_t(b[i + 1]) << 16 | size_t(b[i + 2]) << 8 | b[i + 3];
        if (std::memcmp(&b[i + 4], "IDAT", 4) == 0)
            return { b[i + 9] >> 6, ((b[i + 10] >> 1) & 3) == 0 };
        i += 12 + length;
    }
    return { -1, false };
}

// What a reader of the file prints on its standard error.
QString complaints(QString const& program, QStringList const& arguments)
{
    QProcess run;
    run.start(program, arguments);
    EXPECT_TRUE(run.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(run.readAllStandardError()).trimmed();
}

// The names of the tags ExifTool finds in these groups (all when none given).
QSet<QString> tag_names(QString const& path, QStringList const& groups = {})
{
    QStringList arguments { "-args", "-a", "-G1" };
    for (QString const& group : groups)
        arguments << "-" + group + ":all";
    QSet<QString> names;
    for (QString const& line :
        QString::fromUtf8(tw_test::exiftool_output(arguments << path)).split('\n', Qt::SkipEmptyParts))
        names.insert(line.section('=', 0, 0).section(':', -1));
    return names;
}

class image_save : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(QString const& name) const { return dir.filePath(name); }
};

} // namespace

// Every save format: the pixels (laid over white in a type without alpha),
// the embedded profile and the tags as other programs read them, with the
// orientation reset to normal; the image in memory is unchanged.
TEST_F(image_save, every_format_round_trip)
{
    struct format {
        char const* suffix;
        int tolerance;
        bool alpha;
        bool holds_profile_and_tags;
    };
    for (format f : { format { "jpg", 12, false, true }, format { "png", 0, true, true },
             format { "tif", 0, true, true }, format { "bmp", 0, false, false }, format { "tga", 0, true, false } }) {
        SCOPED_TRACE(f.suffix);
        image_fi const image = test_image();
        image_fi const before = image;
        QString const file = path(QString("saved.") + f.suffix);
        hv::save_result result;
        ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false, &result));
        // ExifTool writes no BMP or Targa file: the save says so.
        EXPECT_EQ(result.metadata_written, f.holds_profile_and_tags);
        EXPECT_TRUE(same_pixels(image, before));
        EXPECT_EQ(image.bytes_per_pixel(), 4);

        // FreeImage's TIFF reader reads the ICC profile from freed memory
        // once the file has an EXIF directory (as ExifTool's write gives it):
        // its pixels are checked on a save without the metadata step.
        QString pixels_file = file;
        if (std::string(f.suffix) == "tif") {
            pixels_file = path("pixels.tif");
            ASSERT_TRUE(image.save(pixels_file, "", -1, hv::save_libraries::freeimage, true, true, true));
        }
        FIBITMAP* back = decode(pixels_file, std::string(f.suffix) == "tga" ? FIF_TARGA : FIF_UNKNOWN);
        expect_pixels(back, image, f.tolerance, f.alpha);
        FreeImage_Unload(back);

        auto const tags = exiftool_tags(file);
        if (f.holds_profile_and_tags) {
            EXPECT_EQ(exiftool_icc(file), tw_test::icc_blob(image.impl));
            EXPECT_EQ(tags.count("Orientation") ? tags.at("Orientation") : "", "1");
            EXPECT_EQ(tags.count("Artist") ? tags.at("Artist") : "", "Jane Roe");
            // A TIFF states its size in its own tags only: libtiff warns about
            // the 16-bit EXIF copies.
            EXPECT_EQ(tags.count("ExifImageWidth") ? tags.at("ExifImageWidth") : "",
                std::string(f.suffix) == "tif" ? "" : "40");
        } else {
            EXPECT_TRUE(exiftool_icc(file).empty());
        }
        EXPECT_FALSE(QFile::exists(file + "_original"));
    }
}

TEST_F(image_save, jpeg_quality_and_subsampling)
{
    image_fi const image = test_image();
    struct expectation {
        int quality;
        int first_luma;
    };
    // -1 and anything above 100 give quality 100 (all quantisers 1); 0 or
    // below leaves FreeImage's default of 75.
    for (expectation e :
        { expectation { -1, 1 }, expectation { 101, 1 }, expectation { 0, 8 }, expectation { -7, 8 } }) {
        QString const file = path(QString("q%1.jpg").arg(e.quality));
        ASSERT_TRUE(image.save(file, "", e.quality, hv::save_libraries::freeimage, false, false, true));
        jpeg_info const info = inspect_jpeg(file_bytes(file));
        EXPECT_EQ(info.first_luma_quantiser, e.first_luma) << e.quality;
        EXPECT_EQ(info.all_ones, e.first_luma == 1) << e.quality;
        EXPECT_EQ(info.components, 3) << "24-bit";
        EXPECT_EQ(info.luma_sampling, 0x21) << "4:2:2";
    }
}

TEST_F(image_save, png_compression_and_tiff_lzw)
{
    image_fi const image = test_image();
    struct expectation {
        int quality;
        int level_class;
        bool stored;
    };
    for (expectation e : { expectation { -1, 0, false }, expectation { 9, 0, true }, expectation { 55, 1, false },
             expectation { 150, 3, false } }) {
        QString const file = path(QString("q%1.png").arg(e.quality));
        ASSERT_TRUE(image.save(file, "", e.quality, hv::save_libraries::freeimage, false, false, true));
        auto const [level, stored] = inspect_png(file_bytes(file));
        EXPECT_EQ(stored, e.stored) << e.quality;
        if (!e.stored) {
            EXPECT_EQ(level, e.level_class) << e.quality;
        }
    }
    for (int quality : { -1, 0, 95 }) {
        QString const file = path(QString("q%1.tif").arg(quality));
        ASSERT_TRUE(image.save(file, "", quality, hv::save_libraries::freeimage, false, false, true));
        EXPECT_EQ(exiftool_tags(file)["Compression"], "5") << quality; // LZW
    }
}

TEST_F(image_save, tags_follow_the_switches)
{
    image_fi const image = test_image();
    QString const plain = path("plain.jpg");
    ASSERT_TRUE(image.save(plain, "", -1, hv::save_libraries::freeimage, false, true, false));
    auto tags = exiftool_tags(plain);
    EXPECT_EQ(tags.count("Artist"), 0u);
    EXPECT_EQ(tags["Orientation"], "1");
    EXPECT_EQ(tags["ExifImageHeight"], "30");

    QString const kept = path("kept.jpg");
    ASSERT_TRUE(image.save(kept, "", -1, hv::save_libraries::freeimage, true, false, false));
    tags = exiftool_tags(kept);
    EXPECT_EQ(tags["Orientation"], "6");
    EXPECT_EQ(tags["Artist"], "Jane Roe");
    EXPECT_EQ(tags["ExifImageWidth"], "40");

    QString const bare = path("bare.jpg");
    ASSERT_TRUE(image.save(bare, "", -1, hv::save_libraries::freeimage, true, true, true));
    tags = exiftool_tags(bare);
    EXPECT_EQ(tags.count("Artist"), 0u);
    EXPECT_EQ(tags.count("Orientation"), 0u);
}

// A failed pixel write is reported and writes nothing further; a file named
// like ExifTool's backup is the user's and is never removed.
TEST_F(image_save, failures_and_the_users_files)
{
    image_fi const image = test_image();
    QString const unknown = path("x.xyz");
    QFile backup(unknown + "_original");
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("mine");
    backup.close();
    EXPECT_FALSE(image.save(unknown, "", -1, hv::save_libraries::freeimage, true, true, false));
    EXPECT_FALSE(QFile::exists(unknown));
    EXPECT_TRUE(QFile::exists(unknown + "_original"));

    EXPECT_FALSE(image.save(path("missing/x.jpg"), "", -1, hv::save_libraries::freeimage, true, true, false));
    EXPECT_FALSE(image.save(path("missing/x.png"), "", -1, hv::save_libraries::fpng, true, true, false));
    EXPECT_FALSE(image_fi().save(path("empty.png"), "", -1, hv::save_libraries::freeimage, true, true, false));
    EXPECT_FALSE(QFile::exists(path("empty.png")));

    QString const jpg = path("x.jpg");
    ASSERT_TRUE(QFile::copy(unknown + "_original", jpg + "_original"));
    EXPECT_TRUE(image.save(jpg, "", -1, hv::save_libraries::freeimage, true, true, false));
    EXPECT_EQ(file_bytes(jpg + "_original"), (bytes { 'm', 'i', 'n', 'e' }));

    // An existing file is replaced whole.
    EXPECT_TRUE(image.save(jpg, "", 50, hv::save_libraries::freeimage, false, false, true));
    EXPECT_EQ(inspect_jpeg(file_bytes(jpg)).components, 3);
}

// A save that fails says why: in words a user can act on where the program
// knows the reason, in the system's own words where the system refused.
TEST_F(image_save, a_failed_save_says_why)
{
    image_fi const image = test_image();
    hv::image_unified<hv::image_simple<4, unsigned char>> const plain(8, 8, true);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    ASSERT_TRUE(QFile::link("/dev/full", path("device.png")));
    QString const missing_folder = QString::fromLocal8Bit(std::strerror(ENOENT));
    struct row {
        QString name;
        hv::save_failure failure;
        QString system_error;
    };
    row const rows[] = {
        { "no-extension", hv::save_failure::no_extension, "" },
        { "x.xyz", hv::save_failure::unknown_extension, "" },
        { "folder.jpg", hv::save_failure::not_a_file, "" },
        { "device.png", hv::save_failure::not_a_file, "" },
        { "missing/x.jpg", hv::save_failure::system, missing_folder },
    };
    for (row const& r : rows) {
        for (bool const qt_store : { false, true }) {
            hv::save_result result;
            bool const saved = qt_store
                ? plain.save(path(r.name), "", -1, hv::save_libraries::freeimage, true, true, false, &result)
                : image.save(path(r.name), "", -1, hv::save_libraries::freeimage, true, true, false, &result);
            EXPECT_FALSE(saved) << r.name.toStdString();
            EXPECT_EQ(result.failure, r.failure) << r.name.toStdString() << (qt_store ? " (Qt)" : "");
            EXPECT_EQ(result.system_error, r.system_error) << r.name.toStdString();
        }
    }
    hv::save_result result;
    EXPECT_FALSE(image_fi().save(path("empty.png"), "", -1, hv::save_libraries::freeimage, true, true, false, &result));
    EXPECT_EQ(result.failure, hv::save_failure::empty_image);
    EXPECT_TRUE(image.save(path("fine.png"), "", -1, hv::save_libraries::freeimage, true, true, false, &result));
    EXPECT_EQ(result.failure, hv::save_failure::none);
}

// A disk without room for the pixels, or with room for them but not for
// ExifTool's copy with the tags, is full, and the old file is kept; on a
// read-only disk the folder takes no new file and an old file is not
// writable, for root as for anyone.
TEST_F(image_save, full_and_read_only_disks_say_why)
{
    tw_test::full_tmpfs disk;
    if (!disk.skip_reason().isEmpty())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    image_fi const image = test_image();
    QByteArray const old_bytes(5000, 'o');
    // Room for a photo's picture, not for ExifTool's copy of it with the
    // camera's tags.
    testing::internal::CaptureStdout();
    image_fi const photo(TW_TEST_DATA_DIR "/images/kodak-exif-save-as-tiff.jpg", false, false, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(photo.save(disk.path("old.tif"), "", -1, hv::save_libraries::freeimage, true, true, true));
    long const picture_pages = (long(QFileInfo(disk.path("old.tif")).size()) + 4095) / 4096 * 4096;
    tw_test::write_text(disk.path("old.tif"), old_bytes);
    disk.fill(picture_pages);
    hv::save_result result;
    EXPECT_FALSE(photo.save(disk.path("old.tif"), "", -1, hv::save_libraries::freeimage, true, true, false, &result));
    EXPECT_EQ(result.failure, hv::save_failure::disk_full);
    EXPECT_EQ(tw_test::file_contents(disk.path("old.tif")), old_bytes);
    EXPECT_EQ(QDir(disk.path("")).entryList(QDir::Files | QDir::Hidden), (QStringList { ".filler", "old.tif" }));

    disk.fill();
    EXPECT_FALSE(image.save(disk.path("old.tif"), "", -1, hv::save_libraries::freeimage, true, true, false, &result));
    EXPECT_EQ(result.failure, hv::save_failure::disk_full);
    EXPECT_EQ(tw_test::file_contents(disk.path("old.tif")), old_bytes);

    disk.make_read_only();
    struct row {
        char const* name;
        hv::save_failure failure;
    };
    for (row const r : { row { "old.tif", hv::save_failure::file_not_writable },
             row { "new.tif", hv::save_failure::folder_not_writable } }) {
        EXPECT_FALSE(image.save(disk.path(r.name), "", -1, hv::save_libraries::freeimage, true, true, false, &result));
        EXPECT_EQ(result.failure, r.failure) << r.name;
    }
    EXPECT_EQ(tw_test::file_contents(disk.path("old.tif")), old_bytes);
}

// A PNG's background colour is kept through a PNG save, in the saved
// picture's depth, as a reader of PNG files finds it, and loads again as it
// was: a 16-bit picture's 8-bit levels are widened.
TEST_F(image_save, a_png_background_colour_is_kept_through_a_png_save)
{
    struct row {
        char const* name;
        // ExifTool's BitDepth and BackgroundColor of the saved file.
        char const* read;
        long loaded;
    };
    for (row const& r : { row { "png-grey2-background-1.png", "8\n85 85 85\n", 0x555555 },
             row { "png-rgb16-background.png", "16\n4626 13364 22102\n", 0x123456 },
             row { "rgb-trns-with-background.png", "8\n255 255 255\n", 0xFFFFFF },
             row { "png16-orientation6-background.png", "16\n65535 65535 65535\n", 0xFFFFFF } }) {
        SCOPED_TRACE(r.name);
        testing::internal::CaptureStdout();
        image_fi const image(TW_TEST_DATA_DIR "/images/" + QString(r.name), false, false, true);
        QString const saved = path("saved.png");
        ASSERT_TRUE(image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false));
        image_fi const again(saved, false, false, true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(tw_test::exiftool_output({ "-s3", "-BitDepth", "-BackgroundColor", saved }), r.read);
        RGBQUAD background {};
        ASSERT_TRUE(FreeImage_GetBackgroundColor(again.impl.get_bitmap(), &background));
        EXPECT_EQ(long(background.rgbRed) << 16 | long(background.rgbGreen) << 8 | background.rgbBlue, r.loaded);
    }
}

// A save whose tags ExifTool could not write fails as a save the disk
// refused fails, leaving nothing of its own and the file it was to replace as
// it was: with room for the picture but not for ExifTool's copy of it with the
// camera's tags, ExifTool answers that it did not update the file. With room,
// the same save completes with the tags.
TEST_F(image_save, a_save_whose_tags_exiftool_could_not_write_fails)
{
    testing::internal::CaptureStdout();
    image_fi const image(TW_TEST_DATA_DIR "/images/kodak-exif-save-as-tiff.jpg", false, false, true);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(image.exif_tags.size(), 60u);
    QByteArray const old_bytes(5000, 'o');
    for (char const* suffix : { "jpg", "png", "tif" }) {
        SCOPED_TRACE(suffix);
        QString const file = path(QString("old.") + suffix);
        ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, true));
        qint64 const picture = QFileInfo(file).size();
        tw_test::write_text(file, old_bytes);
        hv::save_result result;
        {
            tw_test::exiftool_writing_at_most const nearly_full(picture);
            EXPECT_FALSE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false, &result));
        }
        EXPECT_EQ(result.failure, hv::save_failure::metadata);
        EXPECT_FALSE(result.metadata_written);
        EXPECT_EQ(tw_test::file_contents(file), old_bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QFileInfo(file).fileName() });

        EXPECT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false, &result));
        EXPECT_TRUE(result.metadata_written);
        EXPECT_EQ(hv::exiftool::read_specific_tags(file, { "Make" }).count("Make"), 1u);
        QFile::remove(file);
    }
}

// The save dialog's second Targa pattern.
TEST_F(image_save, tagra_suffix_is_saved_as_targa)
{
    image_fi const image = test_image();
    QString const file = path("picture.tagra");
    ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));
    FIBITMAP* back = decode(file, FIF_TARGA);
    expect_pixels(back, image, 0, true);
    FreeImage_Unload(back);
}

// The fast PNG road writes PNG bytes whatever the suffix, in true colours;
// other pixel sizes take the FreeImage road.
TEST_F(image_save, fast_png_road)
{
    image_fi const image = test_image();
    QString const file = path("fast.jpg");
    ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::fpng, false, false, true));
    bytes const png = file_bytes(file);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
    std::vector<uint8_t> rgba;
    uint32_t w, h, c;
    ASSERT_EQ(fpng::fpng_decode_memory(png.data(), uint32_t(png.size()), rgba, w, h, c, 4), 0);
    ASSERT_EQ(w * h, 1200u);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            hv::pixel_argb const p = image.impl.get(x, y);
            uint8_t const* q = &rgba[size_t(y * 40 + x) * 4];
            ASSERT_EQ((std::vector<int> { q[0], q[1], q[2], q[3] }), (std::vector<int> { p.r(), p.g(), p.b(), p.a() }));
        }
    EXPECT_TRUE(exiftool_icc(file).empty());

    image_fi deep = image;
    deep.impl.convert_to_64_bits();
    QString const jpg = path("deep.jpg");
    ASSERT_TRUE(deep.save(jpg, "", -1, hv::save_libraries::fpng, false, false, true));
    bytes const jpeg = file_bytes(jpg);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(deep.bytes_per_pixel(), 8);
}

// The plain and QImage stores go through Qt's writers.
TEST_F(image_save, qimage_stores)
{
    hv::image_unified<hv::image_simple<1, unsigned char>> grey(3, 2, true);
    hv::image_unified<hv::image_simple<3, unsigned char>> rgb(3, 2, true);
    hv::image_unified<hv::image_simple<4, unsigned char>> bgra(3, 2, true);
    hv::image_unified<hv::image_crossbreed> shown(3, 2, true);
    for (int i = 0; i < 6; ++i) {
        grey.row(0)[i] = uint8_t(40 * i);
        rgb.row(0)[3 * i] = 200;
        rgb.row(0)[3 * i + 1] = uint8_t(10 * i);
        rgb.row(0)[3 * i + 2] = 7;
        reinterpret_cast<uint32_t*>(bgra.row(0))[i] = 0x80102030u + i;
    }
    shown.impl.detach();
    reinterpret_cast<uint32_t*>(shown.impl.bits())[4] = 0x11223344u;

    ASSERT_TRUE(grey.save(path("grey.png"), "", -1, hv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(rgb.save(path("rgb.dat"), "PNG", -1, hv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(bgra.save(path("bgra.png"), "", -1, hv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(shown.save(path("shown.png"), "", -1, hv::save_libraries::freeimage, false, false, true));
    EXPECT_FALSE(rgb.save(path("rgb.dat"), "", -1, hv::save_libraries::freeimage, false, false, true));

    QImage const g(path("grey.png"));
    EXPECT_TRUE(g.isGrayscale());
    QImage const c(path("rgb.dat"), "PNG");
    QImage const a(path("bgra.png"));
    QImage const s(path("shown.png"));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(qGray(g.pixel(i % 3, i / 3)), 40 * i);
        EXPECT_EQ(c.pixel(i % 3, i / 3), qRgb(200, 10 * i, 7));
        EXPECT_EQ(a.pixel(i % 3, i / 3), 0x80102030u + i);
    }
    EXPECT_EQ(s.pixel(1, 1), 0x11223344u);
    EXPECT_EQ(s.pixel(0, 0), 0xFF000000u);

    // Qt writes these types without alpha: the picture is laid over white.
    for (char const* name : { "bgra.bmp", "bgra.jpg" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(bgra.save(path(name), "", 90, hv::save_libraries::freeimage, false, false, true));
        QImage const flat(path(name));
        int const tolerance = QByteArray(name).endsWith(".jpg") ? 4 : 0;
        for (int i = 0; i < 6; ++i) {
            QRgb const want = 0x80102030u + i;
            QRgb const got = flat.pixel(i % 3, i / 3);
            EXPECT_NEAR(qRed(got), over_white(qRed(want), 0x80), tolerance) << i;
            EXPECT_NEAR(qGreen(got), over_white(qGreen(want), 0x80), tolerance) << i;
            EXPECT_NEAR(qBlue(got), over_white(qBlue(want), 0x80), tolerance) << i;
        }
    }
}

// A saved file carries the time it was written, not the target's file dates,
// and what it copies of a camera file (IPTC data with its digest, the EXIF
// tags that libtiff reads with other types: the EXIF image size,
// GainControl) reads without a warning in libtiff, ImageMagick and ExifTool.
TEST_F(image_save, copied_tags_read_without_warnings_in_a_file_of_its_own_time)
{
    QString const target = path("camera.jpg");
    ASSERT_TRUE(QFile::copy("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg", target));
    ASSERT_TRUE(tw_test::exiftool_write(target,
        { "-Keywords=beach", "-By-line=Someone", "-IPTCDigest=new", "-FileModifyDate=2001:02:03 04:05:06" }));
    image_fi const image(target, false, false, true);
    ASSERT_EQ(image.exif_tags.at("GainControl"), "Low gain up");
    ASSERT_TRUE(image.exif_tags.count("IPTCDigest"));
    ASSERT_TRUE(image.exif_tags.at("FileModifyDate").startsWith("2001"));

    qint64 const before = QDateTime::currentSecsSinceEpoch() - 2;
    for (char const* suffix : { "tif", "jpg", "png" }) {
        SCOPED_TRACE(suffix);
        QString const saved = path(QString("graded.") + suffix);
        ASSERT_TRUE(image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false));
        EXPECT_GE(QFileInfo(saved).lastModified().toSecsSinceEpoch(), before);
        QString const read = QString::fromUtf8(tw_test::exiftool_output({ "-a", "-s", "-Warning", "-Keywords", saved }));
        EXPECT_FALSE(read.contains("Warning")) << read.toStdString();
        EXPECT_TRUE(read.contains("beach")) << read.toStdString();
        EXPECT_EQ(complaints("identify", { saved }), "");
        if (std::string(suffix) == "tif") {
            EXPECT_EQ(complaints("tiffinfo", { saved }), "");
            EXPECT_TRUE(tw_test::exiftool_output({ "-s3", "-XMP-exif:GainControl", saved }).startsWith("Low gain up"));
        }
    }
}

// A camera JPEG saved graded as TIFF keeps its EXIF tags, its GPS position
// and its Photoshop block as a TIFF must hold them: no EXIF tag the camera
// file lacks, none that belongs to JPEG's compressed data, the Photoshop
// block of the type TIFF gives it. ExifTool's validation then finds nothing
// the save caused, at most a tag the TIFF rules require that the camera file
// itself lacks; the JPEG saved beside it warns of no more than the camera
// file; libtiff and ImageMagick read the TIFF without a word.
TEST_F(image_save, camera_tags_in_a_tiff_follow_the_tiff_rules)
{
    struct source {
        char const* name;
        QStringList added;
    };
    // The second file also holds the JPEG-only tags a camera may write.
    for (source const& s : { source { "camera", {} },
             source { "camera-dcf", { "-ComponentsConfiguration=1 2 3 0", "-InteropIndex=R98" } } }) {
        SCOPED_TRACE(s.name);
        QString const camera = path(QString(s.name) + ".jpg");
        ASSERT_TRUE(QFile::copy("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg", camera));
        if (!s.added.isEmpty()) {
            ASSERT_TRUE(tw_test::exiftool_write(camera, s.added));
        }
        QSet<QString> const camera_tags = tag_names(camera);
        QSet<QString> const camera_exif = tag_names(camera, { "ExifIFD", "GPS", "InteropIFD" });
        ASSERT_TRUE(camera_exif.contains("CompressedBitsPerPixel"));
        ASSERT_TRUE(camera_exif.contains("GPSLatitude"));
        ASSERT_TRUE(camera_tags.contains("GlobalAngle"));

        image_fi const image(camera, false, false, true);
        QString const tiff = path(QString(s.name) + "-graded.tif");
        QString const jpeg = path(QString(s.name) + "-graded.jpg");
        ASSERT_TRUE(image.save(tiff, "", -1, hv::save_libraries::freeimage, true, true, false));
        ASSERT_TRUE(image.save(jpeg, "", -1, hv::save_libraries::freeimage, true, true, false));

        QSet<QString> const saved_exif = tag_names(tiff, { "ExifIFD", "GPS", "InteropIFD" });
        EXPECT_TRUE(saved_exif.contains("ExposureTime"));
        EXPECT_TRUE(saved_exif.contains("GPSLatitude"));
        for (QString const& name : saved_exif)
            EXPECT_TRUE(camera_exif.contains(name)) << "added: " << name.toStdString();
        for (char const* name :
            { "ComponentsConfiguration", "CompressedBitsPerPixel", "InteropIndex", "InteropVersion" })
            EXPECT_FALSE(saved_exif.contains(name)) << name;
        EXPECT_EQ(tw_test::exiftool_output({ "-s3", "-Photoshop:GlobalAngle", tiff }).trimmed(), "30");

        QRegularExpression const lacking("^Missing required TIFF \\S+ tag 0x[0-9a-f]{4} (\\w+)$");
        for (QString const& warning : tw_test::validation_warnings(tiff)) {
            QRegularExpressionMatch const match = lacking.match(warning);
            EXPECT_TRUE(match.hasMatch() && !camera_tags.contains(match.captured(1))) << warning.toStdString();
        }
        QStringList const camera_warnings = tw_test::validation_warnings(camera);
        for (QString const& warning : tw_test::validation_warnings(jpeg))
            EXPECT_TRUE(camera_warnings.contains(warning)) << warning.toStdString();
        EXPECT_EQ(complaints("tiffinfo", { tiff }), "");
        EXPECT_EQ(complaints("identify", { tiff }), "");
    }
}

// A picture with transparency saved into a type without it shows what an
// image editor shows: the picture laid over white, never the colours the file
// keeps under its transparent pixels. Read back by a plain decoder.
TEST_F(image_save, transparency_is_laid_over_white_in_a_type_without_it)
{
    QString const rose = "/usr/share/gocode/src/golang.org/x/image/testdata/yellow_rose.png";
    FIBITMAP* const source = decode(rose);
    ASSERT_NE(source, nullptr);
    image_fi const image(rose, false, false, true);
    QString const file = path("rose.jpg");
    ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));
    FIBITMAP* const saved = decode(file);
    ASSERT_NE(saved, nullptr);
    int const w = int(FreeImage_GetWidth(source));
    int const h = int(FreeImage_GetHeight(source));
    ASSERT_EQ(int(FreeImage_GetWidth(saved)), w);
    ASSERT_EQ(int(FreeImage_GetHeight(saved)), h);
    auto const at = [](FIBITMAP* bitmap, int x, int y) {
        return hv::pixel_argb(reinterpret_cast<uint32_t const*>(FreeImage_GetScanLine(bitmap, y))[x]);
    };
    // Whether the pixels around lie fully on one side of the edge, away
    // from where JPEG's shared chroma mixes both sides.
    auto const inside = [&](int x, int y, int alpha) {
        for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v)
            for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u)
                if (at(source, u, v).a() != alpha)
                    return false;
        return true;
    };
    // Summed errors, counts and the worst error of transparent, opaque and
    // partly transparent pixels; JPEG's error is small on average but
    // reaches tens of levels at fine detail.
    struct tally {
        double sum = 0;
        int count = 0;
        int worst = 0;
        void add(int error)
        {
            sum += error;
            ++count;
            worst = std::max(worst, error);
        }
        double mean() const { return sum / std::max(count, 1); }
    } transparent, opaque, partial;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            hv::pixel_argb const want = shown(at(source, x, y), false);
            hv::pixel_argb const got = at(saved, x, y);
            int const error = std::max(
                { std::abs(got.r() - want.r()), std::abs(got.g() - want.g()), std::abs(got.b() - want.b()) });
            int const alpha = at(source, x, y).a();
            if (alpha == 0 && inside(x, y, 0))
                transparent.add(error);
            else if (alpha == 255 && inside(x, y, 255))
                opaque.add(error);
            else if (alpha != 0 && alpha != 255)
                partial.add(error);
        }
    FreeImage_Unload(saved);
    FreeImage_Unload(source);
    ASSERT_GT(transparent.count, 10000);
    ASSERT_GT(opaque.count, 10000);
    ASSERT_GT(partial.count, 1000);
    EXPECT_LE(transparent.mean(), 1);
    EXPECT_LE(transparent.worst, 16);
    EXPECT_LE(opaque.mean(), 4);
    EXPECT_LE(partial.mean(), 16);
}

// Common readers of BMP ignore the fourth byte of a 32-bit pixel: a BMP that
// kept it would show them the colours under the transparent pixels. Qt's
// reader sees the picture laid over white, as for a picture saved through Qt.
TEST_F(image_save, a_bmp_shows_the_picture_laid_over_white)
{
    image_fi image = test_image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 5; ++x)
            image.impl.get(x, y) = hv::pixel_argb(0, 255, 0, 40);
    QString const file = path("flat.bmp");
    ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));
    QImage const read(file, "BMP");
    ASSERT_EQ(read.size(), QSize(image.width(), image.height()));
    EXPECT_FALSE(read.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            hv::pixel_argb const want = shown(image.impl.get(x, y), false);
            ASSERT_EQ(read.pixel(x, y), qRgb(want.r(), want.g(), want.b())) << x << "," << y;
        }
}

// A 16-bit picture with transparency keeps it in every type that holds
// alpha: all 16 bits where the writer takes them, else 8; a type without
// alpha shows it laid over white. Narrowed to 8 bits, every level is the
// nearest one (within half a level of the exact value). Read back by ffmpeg.
TEST_F(image_save, sixteen_bit_transparency_is_kept_where_the_type_holds_it)
{
    struct format {
        char const* suffix;
        bool alpha;
        bool sixteen_bits;
        // In 8-bit levels, for the files of 8 bits.
        double tolerance;
    };
    image_fi const image = deep_test_image();
    image_fi const before = image;
    for (format f : { format { "png", true, true, 0 }, format { "tif", true, true, 0 }, format { "jp2", true, true, 0 },
             format { "j2k", true, true, 0 }, format { "tga", true, false, 0.5 }, format { "bmp", false, false, 0.5 },
             format { "ppm", false, false, 0.5 }, format { "jpg", false, false, 20 } }) {
        SCOPED_TRACE(f.suffix);
        QString const file = path(QString("deep.") + f.suffix);
        ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));
        EXPECT_TRUE(same_pixels(image, before));
        std::vector<uint16_t> const read = ffmpeg_rgba16(file, f.sixteen_bits);
        ASSERT_EQ(read.size(), size_t(image.width()) * size_t(image.height()) * 4);
        double worst = 0;
        for (int y = 0; y < image.height(); ++y) {
            auto const* words = reinterpret_cast<uint16_t const*>(image.row(y));
            for (int x = 0; x < image.width(); ++x, words += 4) {
                uint16_t const* got = &read[(size_t(y) * size_t(image.width()) + size_t(x)) * 4];
                if (f.sixteen_bits) {
                    ASSERT_EQ((std::vector<int> { got[0], got[1], got[2], got[3] }),
                        (std::vector<int> { words[0], words[1], words[2], words[3] }))
                        << x << "," << y;
                    continue;
                }
                double const alpha = words[3] / 65535.0;
                for (int c = 0; c < 3; ++c) {
                    double const want = f.alpha ? words[c] / 257.0 : (words[c] * alpha + 65535 * (1 - alpha)) / 257.0;
                    worst = std::max(worst, std::abs(got[c] / 257.0 - want));
                }
                worst = std::max(worst, std::abs(got[3] / 257.0 - (f.alpha ? words[3] / 257.0 : 255)));
            }
        }
        EXPECT_LE(worst, f.tolerance);
    }
}

// ExifTool writes no BMP, Targa or bare JPEG 2000 code stream: a save into
// one asks it for nothing and prints nothing, and the types it writes get
// their tags, on the FreeImage road, in 16 bits and on Qt's road alike.
TEST_F(image_save, tags_go_only_to_the_types_exiftool_writes)
{
    image_fi const image = test_image();
    image_fi const deep = deep_test_image();
    hv::image_unified<hv::image_simple<4, unsigned char>> plain(8, 8, true);
    plain.exif_tags = image.exif_tags;
    struct row {
        char const* name;
        image_fi const* store;
        bool tagged;
    };
    for (row const& r : { row { "a.jpg", &image, true }, row { "a.png", &image, true }, row { "a.tif", &image, true },
             row { "a.webp", &image, true }, row { "a.bmp", &image, false }, row { "a.tga", &image, false },
             row { "a.tagra", &image, false }, row { "deep.png", &deep, true }, row { "deep.jp2", &deep, true },
             row { "deep.j2k", &deep, false }, row { "deep.bmp", &deep, false }, row { "deep.tga", &deep, false },
             row { "qt.jpg", nullptr, true }, row { "qt.png", nullptr, true }, row { "qt.bmp", nullptr, false } }) {
        SCOPED_TRACE(r.name);
        QString const file = path(r.name);
        hv::save_result result;
        bool saved = false;
        std::string const said = console_while([&] {
            saved = r.store ? r.store->save(file, "", -1, hv::save_libraries::freeimage, true, true, false, &result)
                            : plain.save(file, "", -1, hv::save_libraries::freeimage, true, true, false, &result);
        });
        ASSERT_TRUE(saved);
        EXPECT_EQ(said, "");
        EXPECT_EQ(result.metadata_written, r.tagged);
        if (r.tagged) {
            EXPECT_EQ(exiftool_tags(file)["Artist"], "Jane Roe");
        }
    }
}

// Tags copied from a source file must not steer the write: ExifTool's
// pseudo-tags would move, rename or link the saved file.
TEST_F(image_save, copied_tags_cannot_move_or_link_the_file)
{
    image_fi image = test_image();
    QTemporaryDir elsewhere;
    image.exif_tags[QStringLiteral("FileName")] = QStringLiteral("renamed.jpg");
    image.exif_tags[QStringLiteral("Directory")] = elsewhere.path();
    image.exif_tags[QStringLiteral("filename")] = QStringLiteral("lower.jpg");
    image.exif_tags[QStringLiteral("SymLink")] = elsewhere.filePath("link.jpg");
    image.exif_tags[QStringLiteral("HardLink")] = elsewhere.filePath("hard.jpg");
    QString const file = path("stays.jpg");
    ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(exiftool_tags(file)["Artist"], "Jane Roe");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "stays.jpg" });
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::System).isEmpty());
}

// Saved and loaded again through the program's own loader: upright pixels,
// the copied tags back with a normal orientation, and the embedded profile
// chosen wherever the format holds one.
TEST_F(image_save, loads_back_through_the_loader)
{
    struct format {
        char const* suffix;
        int tolerance;
        bool alpha;
        bool holds_tags;
        bool profile_read_back;
    };
    for (format f : { format { "jpg", 12, false, true, true }, format { "png", 0, true, true, true },
             format { "tif", 0, true, true, true }, format { "bmp", 0, false, false, false },
             format { "tga", 0, true, false, false } }) {
        SCOPED_TRACE(f.suffix);
        image_fi const image = test_image();
        QString const file = path(QString("loop.") + f.suffix);
        ASSERT_TRUE(image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false));

        testing::internal::CaptureStdout();
        image_fi const back(file, false, false, true);
        std::string const said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(back.width(), 40);
        ASSERT_EQ(back.height(), 30);
        ASSERT_EQ(back.bytes_per_pixel(), 4);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                hv::pixel_argb const a = shown(image.impl.get(x, y), f.alpha);
                hv::pixel_argb const b = back.impl.get(x, y);
                worst = std::max({ worst, std::abs(a.r() - b.r()), std::abs(a.g() - b.g()), std::abs(a.b() - b.b()) });
            }
        EXPECT_LE(worst, f.tolerance);
        if (f.profile_read_back) {
            EXPECT_NE(said.find("has embedded ICC profile"), std::string::npos) << said;
            EXPECT_EQ(tw_test::icc_blob(back.impl), tw_test::icc_blob(image.impl));
        }
        if (f.holds_tags) {
            EXPECT_EQ(back.exif_tags.at("Artist"), "Jane Roe");
            EXPECT_EQ(back.exif_tags.at("Orientation"), "Horizontal (normal)");
        }
    }
}

// A device behind the name (/dev/full, where every write fails) is never
// written to or replaced: the save fails on every road, and the link and the
// device stay.
TEST_F(image_save, a_device_behind_the_name_is_a_failure)
{
    image_fi const image = test_image();
    hv::image_unified<hv::image_simple<4, unsigned char>> plain(8, 8, true);
    struct road {
        char const* name;
        std::function<bool(QString const&)> save;
    };
    std::vector<road> const roads = {
        { "x.jpg",
            [&](QString const& p) { return image.save(p, "", -1, hv::save_libraries::freeimage, true, true, false); } },
        { "x.tif",
            [&](QString const& p) { return image.save(p, "", -1, hv::save_libraries::freeimage, true, true, false); } },
        { "x.png",
            [&](QString const& p) { return image.save(p, "", -1, hv::save_libraries::fpng, true, true, false); } },
        { "y.png",
            [&](QString const& p) { return plain.save(p, "", -1, hv::save_libraries::freeimage, true, true, false); } },
    };
    for (road const& r : roads) {
        QString const link = path(r.name);
        ASSERT_TRUE(QFile::link("/dev/full", link));
        EXPECT_FALSE(r.save(link)) << r.name;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << r.name;
    }
    EXPECT_TRUE(QFileInfo::exists("/dev/full"));
}

namespace {

// The three targets of a graded save: a plain RGB file, a portrait JPEG
// stored on its side (5 x 3, "Rotate 90 CW"), and a 16-bit grey TIFF. Each
// carries the layout tags of its own file.
std::vector<QString> layout_targets(QString const& folder)
{
    QString const plain = folder + "/plain.png";
    QImage rgb(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            rgb.setPixel(x, y, qRgb(40 * x, 60 * y, 90));
    EXPECT_TRUE(rgb.save(plain));

    QString const portrait = folder + "/portrait.jpg";
    FIBITMAP* side = FreeImage_Allocate(5, 3, 24);
    for (unsigned y = 0; y < 3; ++y) {
        BYTE* row = FreeImage_GetScanLine(side, int(y));
        for (unsigned x = 0; x < 5; ++x, row += 3) {
            row[FI_RGBA_RED] = BYTE(50 * x);
            row[FI_RGBA_GREEN] = BYTE(100 * y);
            row[FI_RGBA_BLUE] = 120;
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_JPEG, side, portrait.toUtf8().constData(), 100));
    FreeImage_Unload(side);
    EXPECT_TRUE(tw_test::exiftool_write(portrait, { "-Orientation#=6", "-Artist=Jane Roe" }));

    QString const grey = folder + "/grey16.tif";
    FIBITMAP* words = FreeImage_AllocateT(FIT_UINT16, 7, 5);
    for (unsigned y = 0; y < 5; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(words, int(y)));
        for (unsigned x = 0; x < 7; ++x)
            row[x] = uint16_t(9000 * x + 1000 * y);
    }
    EXPECT_TRUE(FreeImage_Save(FIF_TIFF, words, grey.toUtf8().constData(), TIFF_NONE));
    FreeImage_Unload(words);
    return { plain, portrait, grey };
}

// Every width and height ExifTool finds in the file, in any group.
QStringList sizes_in(QString const& path)
{
    QStringList sizes;
    for (QString const& line :
        QString::fromUtf8(tw_test::exiftool_output({ "-a", "-G1", "-n", "-s", "-ImageWidth", "-ImageHeight", path }))
            .split('\n', Qt::SkipEmptyParts))
        sizes << line.section(':', -1).trimmed();
    return sizes;
}

} // namespace

// A graded save copies the target's tags but none that describe its pixel
// layout: every saved file decodes at the saved size with the saved pixels,
// for FreeImage, for libtiff's own reader and for ExifTool.
TEST_F(image_save, copied_tags_leave_the_layout_to_the_new_file)
{
    for (QString const& target : layout_targets(dir.path())) {
        image_fi const image(target, false, false, true);
        ASSERT_FALSE(image.empty()) << target.toStdString();
        ASSERT_EQ(image.bytes_per_pixel(), 4);
        ASSERT_TRUE(image.exif_tags.count("ImageWidth")) << target.toStdString();
        QString const w = QString::number(image.width());
        QString const h = QString::number(image.height());
        for (char const* suffix : { "tif", "jpg", "png" }) {
            QString const saved = path(QFileInfo(target).completeBaseName() + "-graded." + suffix);
            SCOPED_TRACE(saved.toStdString());
            ASSERT_TRUE(image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false));

            image_fi const back(saved, false, false, true);
            ASSERT_EQ(back.width(), image.width());
            ASSERT_EQ(back.height(), image.height());
            int worst = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    hv::pixel_argb const a = image.impl.get(x, y);
                    hv::pixel_argb const b = back.impl.get(x, y);
                    worst = std::max(
                        { worst, std::abs(a.r() - b.r()), std::abs(a.g() - b.g()), std::abs(a.b() - b.b()) });
                }
            EXPECT_LE(worst, std::string(suffix) == "jpg" ? 24 : 0);

            QStringList const sizes = sizes_in(saved);
            EXPECT_GE(sizes.size(), 2);
            for (QString const& size : sizes)
                EXPECT_TRUE(size == w || size == h) << size.toStdString();
            EXPECT_EQ(back.exif_tags.at("ImageWidth"), w);
            EXPECT_EQ(back.exif_tags.at("ImageHeight"), h);

            if (std::string(suffix) == "tif") {
                QProcess tiffinfo;
                tiffinfo.start("tiffinfo", { saved });
                ASSERT_TRUE(tiffinfo.waitForFinished(60000));
                EXPECT_EQ(tiffinfo.exitCode(), 0);
                QString const info = QString::fromUtf8(tiffinfo.readAllStandardOutput());
                EXPECT_TRUE(info.contains("Image Width: " + w + " Image Length: " + h)) << info.toStdString();
                EXPECT_TRUE(info.contains("Bits/Sample: 8")) << info.toStdString();
                EXPECT_TRUE(info.contains("Photometric Interpretation: RGB color")) << info.toStdString();
            }
        }
    }
}

// A source whose compressed text passes the bound saves as graded images are
// saved, at once and small, without the minutes that writing its comment of
// 300 MB would take: it was loaded without its tags, so there are none to
// copy, and FreeImage's reader never gave it the text to write out. The
// saved file holds neither.
TEST_F(image_save, a_png_whose_text_passes_the_bound_saves_at_once)
{
    image_fi const image(TW_TEST_DATA_DIR "/images/png-ztxt-300mb-comment-valid.png", false, false, true);
    ASSERT_EQ(image.width(), 37);
    EXPECT_TRUE(image.tags_unread);
    for (char const* suffix : { "png", "jpg", "tif" }) {
        SCOPED_TRACE(suffix);
        QString const saved = path(QString("graded.") + suffix);
        tw_test::memory_peak peak;
        ASSERT_TRUE(peak.restart());
        hv::save_result result;
        ASSERT_TRUE(image.save(saved, std::string(), -1, hv::save_libraries::freeimage, true, true, false, &result));
        EXPECT_TRUE(result.metadata_written);
        EXPECT_LT(peak.growth_kb(), 64 * 1024);
        EXPECT_LT(QFileInfo(saved).size(), 64 * 1024);
    }
}

// A photo whose tags were not all read at its load, as its metadata passes
// the bound, saves as it stands: turned where its file stated how, and marked
// upright then only, with the EXIF its JPEG reader kept (a camera's maker note
// as it was, no tag added) and without a pointer to extended XMP the save
// does not hold. A photo whose orientation lay past the bound is saved as
// stored, and not marked upright.
TEST_F(image_save, a_photo_whose_tags_were_not_all_read_saves_as_it_stands)
{
    QByteArray const canon = tw_test::whole_exif_segment(tw_test::exif_of_canon(6));
    std::vector<tw_test::photo_past_the_bound> photos = tw_test::photos_past_the_bound();
    photos.push_back(
        { "canon.jpg", tw_test::detailed_jpeg(false, canon + tw_test::comments_to_the_bound()), true, "Canon" });
    for (tw_test::photo_past_the_bound const& c : photos) {
        SCOPED_TRACE(c.name);
        QString const source = path(c.name);
        tw_test::write_text(source, c.bytes);
        testing::internal::CaptureStdout();
        image_fi const image(source, false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image.tags_unread);
        ASSERT_EQ(image.width() < image.height(), c.turned);
        std::map<QString, QString> const stated
            = tw_test::tags_by_group(source, { "ExposureTime", "FNumber", "Artist", "Copyright" });
        for (char const* suffix : { "jpg", "png", "tif" }) {
            SCOPED_TRACE(suffix);
            QString const saved = path(QStringLiteral("saved.") + suffix);
            hv::save_result result;
            ASSERT_TRUE(image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false, &result));
            EXPECT_TRUE(result.metadata_written);
            std::map<QString, QString> tags = tw_test::tags_by_group(saved,
                { "ImageSize", "IFD0:Orientation", "IFD0:Make", "HasExtendedXMP", "ExposureTime", "FNumber", "Artist",
                    "Copyright" });
            EXPECT_EQ(tags["Composite:ImageSize"], QString("%1 %2").arg(image.width()).arg(image.height()));
            // A TIFF's writer states the order of its rows, which is that
            // of the picture as it was saved.
            bool const stated_upright = c.turned || std::string(suffix) == "tif";
            EXPECT_EQ(
                tags.count("IFD0:Orientation") ? tags["IFD0:Orientation"] : "none", stated_upright ? "1" : "none");
            EXPECT_EQ(tags.count("XMP-xmpNote:HasExtendedXMP"), 0u);
            if (std::string(suffix) == "jpg") {
                EXPECT_EQ(tags["IFD0:Make"], c.make ? c.make : "");
                for (char const* name :
                    { "ExifIFD:ExposureTime", "ExifIFD:FNumber", "Canon:ExposureTime", "Canon:FNumber" })
                    EXPECT_EQ(tags[name], stated.count(name) ? stated.at(name) : "") << name;
            }
            EXPECT_EQ(tags.count("IFD0:Artist") + tags.count("IFD0:Copyright"), 0u);
        }
    }
}

namespace {

// Saves the picture with its tags, ExifTool answering or giving no answer in
// time (its write then comes, if at all, after the save has ended).
bool saved_with_tags(image_fi const& image, QString const& file, bool answers, hv::save_result* result = nullptr)
{
    hv::exiftool::set_command_timeout(answers ? hv::exiftool::command_timeout() : 0);
    bool const ok = image.save(file, "", -1, hv::save_libraries::freeimage, true, true, false, result);
    tw_test::let_exiftool_take_its_time();
    return ok;
}

} // namespace

// A photo turned upright at its load and saved as JPEG or WebP while
// ExifTool gives no answer states the orientation its pixels have, whichever
// way its file stood (mirrored and turned in place, or given a quarter turn,
// which exchanges the X and Y resolution): the EXIF FreeImage's writer puts
// into the file is then all that says how it stands. The camera's tags stay
// in it.
TEST_F(image_save, a_turned_photo_saved_without_exiftool_stands_as_its_pixels)
{
    for (int code = 2; code <= 8; ++code) {
        SCOPED_TRACE(code);
        QString const source = path(QString("photo-%1.jpg").arg(code));
        ASSERT_TRUE(QFile::copy(TW_TEST_DATA_DIR "/images/jpeg-orientation6-small.jpg", source));
        ASSERT_TRUE(tw_test::exiftool_write(
            source, { QString("-Orientation#=%1").arg(code), "-IFD0:XResolution=300", "-IFD0:YResolution=600" }));
        testing::internal::CaptureStdout();
        image_fi const image(source, false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(image.tags_unread);
        ASSERT_EQ(image.width(), code >= 5 ? 80 : 120);
        for (char const* suffix : { "jpg", "webp" }) {
            SCOPED_TRACE(suffix);
            QString const saved = path(QString("saved-%1.%2").arg(code).arg(suffix));
            hv::save_result result;
            ASSERT_TRUE(saved_with_tags(image, saved, false, &result));
            ASSERT_FALSE(result.metadata_written);
            std::map<QString, QString> tags = tw_test::tags_by_group(
                saved, { "ImageSize", "IFD0:Orientation", "IFD0:XResolution", "IFD0:YResolution", "IFD0:Make" });
            EXPECT_EQ(tags["Composite:ImageSize"], QString("%1 %2").arg(image.width()).arg(image.height()));
            EXPECT_EQ(tags["IFD0:Orientation"], "1");
            EXPECT_EQ(tags["IFD0:XResolution"], code >= 5 ? "600" : "300");
            EXPECT_EQ(tags["IFD0:YResolution"], code >= 5 ? "300" : "600");
            EXPECT_EQ(tags["IFD0:Make"], "ProbeCam");
        }
    }
    hv::exiftool::shutdown();
}

// A phone's photo turned upright keeps no thumbnail that stands as the file
// stood, whether ExifTool answers the save (it edits the EXIF FreeImage's
// writer put into the file) or not: a thumbnail it carries stands upright too.
TEST_F(image_save, a_turned_photo_keeps_no_thumbnail_on_its_side)
{
    testing::internal::CaptureStdout();
    image_fi const image(TW_TEST_DATA_DIR "/images/jpeg-orientation6-camera-thumbnail.jpg", false, false, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(image.width(), 480);
    ASSERT_EQ(image.height(), 640);
    for (bool const answers : { true, false }) {
        for (char const* suffix : { "jpg", "webp" }) {
            SCOPED_TRACE(std::string(suffix) + (answers ? ", ExifTool answering" : ", ExifTool silent"));
            QString const saved = path(QString("phone-%1.%2").arg(answers).arg(suffix));
            hv::save_result result;
            ASSERT_TRUE(saved_with_tags(image, saved, answers, &result));
            ASSERT_EQ(result.metadata_written, answers);
            std::map<QString, QString> tags
                = tw_test::tags_by_group(saved, { "ImageSize", "IFD0:Orientation", "IFD0:Make" });
            EXPECT_EQ(tags["Composite:ImageSize"], "480 640");
            EXPECT_EQ(tags["IFD0:Orientation"], "1");
            EXPECT_EQ(tags["IFD0:Make"], "Apple");
            QByteArray const thumbnail = tw_test::exiftool_output({ "-b", "-ThumbnailImage", saved });
            if (!thumbnail.isEmpty()) {
                QImage const shown = QImage::fromData(thumbnail);
                EXPECT_LT(shown.width(), shown.height()) << shown.width() << " x " << shown.height();
            }
        }
    }
    hv::exiftool::shutdown();
}

// A picture given a quarter turn at its load has its X and Y resolution
// exchanged with its sides, and a save states them so, whether ExifTool
// answers it or not.
TEST_F(image_save, a_quarter_turn_exchanges_the_resolution)
{
    testing::internal::CaptureStdout();
    image_fi const image(TW_TEST_DATA_DIR "/images/tiff-orientation6-resolution-300x600dpi.tif", false, false, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(image.width(), 40);
    ASSERT_EQ(image.height(), 60);
    FIBITMAP* const bitmap = image.impl.get_bitmap();
    EXPECT_EQ(std::lround(FreeImage_GetDotsPerMeterX(bitmap) * 0.0254), 600);
    EXPECT_EQ(std::lround(FreeImage_GetDotsPerMeterY(bitmap) * 0.0254), 300);
    for (bool const answers : { true, false }) {
        for (char const* suffix : { "tif", "jpg", "png" }) {
            SCOPED_TRACE(std::string(suffix) + (answers ? ", ExifTool answering" : ", ExifTool silent"));
            QString const saved = path(QString("turned-%1.%2").arg(answers).arg(suffix));
            ASSERT_TRUE(saved_with_tags(image, saved, answers));
            std::map<QString, QString> const stated
                = tw_test::tags_by_group(saved, { "XResolution", "YResolution", "PixelsPerUnitX", "PixelsPerUnitY" });
            ASSERT_FALSE(stated.empty());
            std::map<QString, QString> const turned { { "XResolution", "600" }, { "YResolution", "300" },
                { "PixelsPerUnitX", "23622" }, { "PixelsPerUnitY", "11811" } };
            for (auto const& [name, value] : stated)
                EXPECT_EQ(value, turned.at(name.section(':', -1))) << name.toStdString();
        }
    }
    hv::exiftool::shutdown();
}

namespace {

// The files found to trouble loading or saving, beside the valid files of
// every format.
QStringList const troubling_files { "be-rgba16-lzw-exiftool-tags.tif", "grey-alpha8-associated.tif",
    "grey16-with-camera-make.tif", "kodak-exif-save-as-tiff.jpg", "raw-odd-size-37x23.dng",
    "rgb-trns-with-background.png" };

} // namespace

// Every file of the test data, loaded once with its tags, saves as TIFF, JPEG
// and PNG with them without a word on the console: the save completes, and
// its file loads again at the picture's size with the tags ExifTool wrote (a
// normal orientation, the source's camera maker and artist), or it fails and
// leaves nothing behind.
TEST_F(image_save, every_test_file_saves_with_its_tags)
{
    QStringList files;
    QDir const valid(TW_TEST_DATA_DIR "/images/valid");
    for (QString const& name : valid.entryList(QDir::Files))
        files << valid.filePath(name);
    for (QString const& name : troubling_files)
        files << TW_TEST_DATA_DIR "/images/" + name;
    int loaded = 0;
    for (QString const& file : files) {
        SCOPED_TRACE(file.toStdString());
        testing::internal::CaptureStdout();
        image_fi const image(file, false, false, true);
        testing::internal::GetCapturedStdout();
        if (image.empty()) {
            EXPECT_FALSE(troubling_files.contains(QFileInfo(file).fileName()));
            continue;
        }
        ++loaded;
        for (char const* suffix : { "tif", "jpg", "png" }) {
            SCOPED_TRACE(suffix);
            QString const saved = path(QStringLiteral("saved.") + suffix);
            hv::save_result result;
            bool ok = false;
            std::string const said = console_while(
                [&] { ok = image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false, &result); });
            EXPECT_EQ(said, "");
            QStringList const left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            if (!ok) {
                EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
                continue;
            }
            EXPECT_EQ(left, QStringList { QFileInfo(saved).fileName() });
            EXPECT_TRUE(result.metadata_written);
            hv::exif_tag_map const back = hv::exiftool::read_specific_tags(
                saved, { "ImageWidth", "ImageHeight", "Orientation", "Make", "Artist" });
            auto const tag = [](hv::exif_tag_map const& tags, char const* name) {
                auto const found = tags.find(name);
                return found == tags.end() ? QString() : found->second;
            };
            EXPECT_EQ(tag(back, "ImageWidth"), QString::number(image.width()));
            EXPECT_EQ(tag(back, "ImageHeight"), QString::number(image.height()));
            EXPECT_EQ(tag(back, "Orientation"), "Horizontal (normal)");
            for (char const* name : { "Make", "Artist" })
                EXPECT_EQ(tag(back, name), tag(image.exif_tags, name)) << name;
            QFile::remove(saved);
        }
    }
    EXPECT_GE(loaded, 190);
}

// A big-endian 16-bit RGBA TIFF, LZW with a predictor, with EXIF, GPS,
// interoperability, IPTC and XMP tags written by ExifTool (such a file once
// crashed the program): it loads with the pixels ffmpeg reads and with its
// tags, and saves with both as TIFF and PNG, with its tags as JPEG.
TEST_F(image_save, a_big_endian_deep_tiff_with_tags_of_every_kind_loads_and_saves)
{
    QString const source = TW_TEST_DATA_DIR "/images/be-rgba16-lzw-exiftool-tags.tif";
    image_fi const image(source, false, false, true);
    ASSERT_EQ(image.width(), 37);
    ASSERT_EQ(image.height(), 23);
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    std::vector<uint16_t> const pixels = ffmpeg_rgba16(source, true);
    ASSERT_EQ(pixels.size(), size_t(37 * 23 * 4));
    for (int y = 0; y < 23; ++y)
        ASSERT_EQ(std::memcmp(image.row(y), &pixels[size_t(y) * 37 * 4], 37 * 8), 0) << y;
    std::map<QString, QString> const tags { { "Artist", "A. Tester" }, { "Keywords", "alpha, beta" },
        { "Title", "xmp title" }, { "UserComment", "user comment" }, { "GPSLatitudeRef", "North" },
        { "InteropIndex", "R98 - DCF basic file (sRGB)" } };
    for (auto const& [name, value] : tags)
        EXPECT_EQ(image.exif_tags.count(name) ? image.exif_tags.at(name) : "", value) << name.toStdString();

    for (char const* suffix : { "tif", "png", "jpg" }) {
        SCOPED_TRACE(suffix);
        QString const saved = path(QStringLiteral("deep.") + suffix);
        hv::save_result result;
        ASSERT_TRUE(image.save(saved, "", -1, hv::save_libraries::freeimage, true, true, false, &result));
        EXPECT_TRUE(result.metadata_written);
        if (std::string(suffix) != "jpg") {
            EXPECT_EQ(ffmpeg_rgba16(saved, true), pixels);
        }
        hv::exif_tag_map const back = hv::exiftool::read_tags(saved, false, false);
        for (char const* name : { "Artist", "Keywords", "Title", "UserComment", "GPSLatitudeRef" })
            EXPECT_EQ(back.count(name) ? back.at(name) : "", tags.at(name)) << name;
    }
}
