// Loading real files of every kind the FreeImage road meets, made here with
// FreeImage, Qt and ExifTool: size, pixel size, first pixel and the profile
// the loader chose.
#include "hv/core/large_blocks.h"
#include "hv/core/qstring_stream.h"
#include "hv/image/image_unified.h"
#include "hv/io/image_load.h"
#include "hv/io/monitor_profile_helper.h"
#include "hv/io/png_chunks.h"
#include "support/address_space.h"
#include "support/camera_metadata.h"
#include "support/core_count.h"
#include "support/exiftool_files.h"
#include "support/freeimage_reading.h"
#include "support/gif_files.h"
#include "support/handmade_images.h"
#include "support/icc_bytes.h"
#include "support/image_values.h"
#include "support/jpeg_segments.h"
#include "support/png_chunks.h"
#include "support/sanitizer.h"
#include "support/synthetic_dng.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"
#include "support/tiff_files.h"

#include <FreeImage.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <limits>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

using freeimage = hv::image_unified<hv::image_freeimage>;

testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// FreeImage keeps rows bottom-up: the top-left pixel is in the last scan line.
BYTE* top_left(FIBITMAP* dib) { return FreeImage_GetScanLine(dib, int(FreeImage_GetHeight(dib)) - 1); }

bool save(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, QString const& path, int flags = 0)
{
    bool ok = FreeImage_Save(fif, dib, path.toUtf8().constData(), flags);
    FreeImage_Unload(dib);
    return ok;
}

FIBITMAP* bitmap_24(int w, int h, BYTE r, BYTE g, BYTE b)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = FreeImage_GetScanLine(dib, y) + 3 * x;
            p[FI_RGBA_RED] = r;
            p[FI_RGBA_GREEN] = g;
            p[FI_RGBA_BLUE] = b;
        }
    return dib;
}

std::string profile_description(freeimage const& img)
{
    return hv::monitor_profile_helper::get_profile_description(img.impl.get_icc_profile_handle()).toStdString();
}

struct output {
    std::string out;
    std::string err;
};

// The largest resident size the process has had, in kB.
long peak_memory_kb()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

output load_capturing(freeimage& img, QString const& path, bool& result, bool direct = false)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = img.load(path, direct, false, true);
    return { testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr() };
}

// Whether a load stopped no decoder session: a file refused by the checks or
// by its reader's own answer, at once. A session that crashed, spun to the
// end of its processor time or overran its deadline is stopped, and the
// refusal names the image decoder's failure.
bool no_session_stopped(output const& printed) { return printed.err.find("image decoder") == std::string::npos; }

// Whether the checks refused the file as damaged before a decoder read it:
// the refusal then names no failure of the image decoder, and no reader
// spoke.
bool refused_by_the_checks(output const& printed, QString const& file)
{
    return printed.err == ("Can't load " + file + ": damaged\n").toStdString();
}

class image_load : public testing::Test {
protected:
    QString path(QString const& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

struct file_case {
    const char* name;
    std::function<bool(QString const&)> write;
    int width;
    int height;
    int bytes_per_pixel;
    std::function<void(freeimage const&)> first_pixel;
    const char* profile;
};

void expect_words(freeimage const& img, int r, int g, int b, int a)
{
    auto const* w = reinterpret_cast<const uint16_t*>(img.row(0));
    EXPECT_EQ(w[0], r);
    EXPECT_EQ(w[1], g);
    EXPECT_EQ(w[2], b);
    EXPECT_EQ(w[3], a);
}

const char* const srgb = "sRGB built-in";

TEST_F(image_load, table_of_real_files)
{
    const file_case cases[] = {
        { "grey8.png",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_Allocate(5, 3, 8);
                RGBQUAD* pal = FreeImage_GetPalette(dib);
                for (int i = 0; i < 256; ++i)
                    pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
                top_left(dib)[0] = 200;
                return save(dib, FIF_PNG, p);
            },
            5, 3, 4, [](freeimage const& img) { EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0xFFC8C8C8)); }, srgb },
        { "palette.gif",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_Allocate(4, 4, 8);
                RGBQUAD* pal = FreeImage_GetPalette(dib);
                pal[1] = RGBQUAD { 30, 20, 10, 0 };
                top_left(dib)[0] = 1;
                return save(dib, FIF_GIF, p);
            },
            4, 4, 4, [](freeimage const& img) { EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0xFF0A141E)); }, srgb },
        { "rgb24.bmp", [](QString const& p) { return save(bitmap_24(6, 2, 1, 2, 3), FIF_BMP, p); }, 6, 2, 4,
            [](freeimage const& img) { EXPECT_EQ(img.get(5, 1), hv::pixel_argb(0xFF010203)); }, srgb },
        { "rgba32.png",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_Allocate(3, 3, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
                BYTE* px = top_left(dib);
                px[FI_RGBA_RED] = 0x11;
                px[FI_RGBA_GREEN] = 0x22;
                px[FI_RGBA_BLUE] = 0x33;
                px[FI_RGBA_ALPHA] = 0x80;
                return save(dib, FIF_PNG, p);
            },
            3, 3, 4, [](freeimage const& img) { EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0x80112233)); }, srgb },
        { "rgb48.png",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, 2, 2);
                auto* px = reinterpret_cast<FIRGB16*>(top_left(dib));
                *px = FIRGB16 { 1000, 2000, 3000 };
                return save(dib, FIF_PNG, p);
            },
            2, 2, 8, [](freeimage const& img) { expect_words(img, 1000, 2000, 3000, 65535); }, srgb },
        { "rgba64.tif",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBA16, 2, 3);
                *reinterpret_cast<FIRGBA16*>(top_left(dib)) = FIRGBA16 { 1, 2, 3, 4 };
                return save(dib, FIF_TIFF, p);
            },
            2, 3, 8, [](freeimage const& img) { expect_words(img, 1, 2, 3, 4); }, srgb },
        // HDR values above 1 are white, negative ones black.
        { "float.tif",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBF, 3, 2);
                *reinterpret_cast<FIRGBF*>(top_left(dib)) = FIRGBF { 1.0f, 0.5f, -3.0f };
                reinterpret_cast<FIRGBF*>(top_left(dib))[1] = FIRGBF { 7.5f, 0.25f, 1e30f };
                return save(dib, FIF_TIFF, p);
            },
            3, 2, 8,
            [](freeimage const& img) {
                expect_words(img, 65535, 32767, 0, 65535);
                auto const* second = reinterpret_cast<const uint16_t*>(img.row(0)) + 4;
                EXPECT_EQ(second[0], 65535);
                EXPECT_EQ(second[1], 16383);
                EXPECT_EQ(second[2], 65535);
            },
            srgb },
        { "nan.exr",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBAF, 2, 2);
                *reinterpret_cast<FIRGBAF*>(top_left(dib))
                    = FIRGBAF { std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.5f, 1.0f };
                return save(dib, FIF_EXR, p, EXR_FLOAT);
            },
            2, 2, 8, [](freeimage const& img) { expect_words(img, 0, 65535, 32767, 65535); }, srgb },
        // Signed pixels are scaled into 8 bits between their extremes.
        { "signed16.tif",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_INT16, 4, 2);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 4; ++x)
                        reinterpret_cast<short*>(FreeImage_GetScanLine(dib, y))[x] = short(-100 + 20 * x);
                reinterpret_cast<short*>(top_left(dib))[0] = 300;
                return save(dib, FIF_TIFF, p);
            },
            4, 2, 4,
            [](freeimage const& img) {
                EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0xFFFFFFFF));
                EXPECT_EQ(img.get(0, 1), hv::pixel_argb(0xFF000000));
            },
            srgb },
        { "complex.tif",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_COMPLEX, 2, 2);
                reinterpret_cast<FICOMPLEX*>(top_left(dib))[0] = FICOMPLEX { 3.0, 4.0 };
                return save(dib, FIF_TIFF, p);
            },
            2, 2, 4, [](freeimage const& img) { EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0xFFFFFFFF)); }, srgb },
        // Radiance files count as RAW: linear 16 bits, then the tone steps.
        { "float.hdr",
            [](QString const& p) {
                FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBF, 4, 4);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(dib, y))[x]
                            = FIRGBF { 0.1f * x, 0.2f * y, 3.0f };
                return save(dib, FIF_HDR, p);
            },
            4, 4, 8,
            [](freeimage const& img) {
                EXPECT_TRUE(img.is_raw);
                expect_words(img, 0, 65535, 65535, 65535);
            },
            srgb },
        { "adobe.jpg",
            [](QString const& p) {
                FIBITMAP* dib = bitmap_24(8, 8, 0, 200, 0);
                QByteArray adobe = tw_test::file_contents(":/data/icc/AdobeRGB1998.icc");
                FreeImage_CreateICCProfile(dib, adobe.data(), adobe.size());
                return save(dib, FIF_JPEG, p, JPEG_QUALITYSUPERB);
            },
            8, 8, 4, [](freeimage const& img) { EXPECT_NEAR(img.get(0, 0).g(), 200, 2); }, "Adobe RGB (1998)" },
        // The option file of a camera in Adobe RGB mode: no profile, only tags.
        { "uncalibrated_r03.jpg",
            [](QString const& p) {
                return save(bitmap_24(4, 4, 90, 90, 90), FIF_JPEG, p)
                    && tw_test::exiftool_write(p, { "-ColorSpace=Uncalibrated", "-InteropIndex=R03" });
            },
            4, 4, 4, [](freeimage const& img) { EXPECT_NEAR(img.get(0, 0).r(), 90, 2); }, "Adobe RGB (1998)" },
        { "srgb_tag.jpg",
            [](QString const& p) {
                return save(bitmap_24(4, 4, 90, 90, 90), FIF_JPEG, p)
                    && tw_test::exiftool_write(p, { "-ColorSpace=sRGB" });
            },
            4, 4, 4, [](freeimage const&) {}, srgb },
        { "content_is_png.jpg", [](QString const& p) { return save(bitmap_24(7, 1, 9, 8, 7), FIF_PNG, p); }, 7, 1, 4,
            [](freeimage const& img) { EXPECT_EQ(img.get(0, 0), hv::pixel_argb(0xFF090807)); }, srgb },
        // Camera RAW: LibRaw's linear 16 bits, then the display tone steps.
        { "synthetic.dng", [](QString const& p) { return tw_test::write_synthetic_dng(p); }, 64, 48, 8,
            [](freeimage const& img) {
                auto const* w = reinterpret_cast<const uint16_t*>(img.row(4)) + 4 * 4;
                EXPECT_GT(w[0], 2 * w[1]);
                EXPECT_GT(w[0], 2 * w[2]);
                EXPECT_EQ(w[3], 65535);
            },
            srgb },
        // Pixels three times as wide as high, which LibRaw stretches to
        // square ones.
        { "wide_pixels.dng",
            [](QString const& p) {
                tw_test::dng_options wide;
                wide.pixel_aspect = 3;
                return tw_test::write_synthetic_dng(p, wide);
            },
            192, 48, 8, [](freeimage const&) {}, srgb },
    };

    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        QString file = path(c.name);
        ASSERT_TRUE(c.write(file));
        freeimage img;
        bool loaded = false;
        output o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.out << o.err;
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(img.height(), c.height);
        EXPECT_EQ(img.bytes_per_pixel(), c.bytes_per_pixel);
        c.first_pixel(img);
        EXPECT_EQ(profile_description(img), c.profile) << o.out;
        EXPECT_NE(img.impl.get_icc_profile_transform(), nullptr);
        EXPECT_NE(img.impl.get_icc_profile_transform_reverse(), nullptr);
    }
}

TEST_F(image_load, files_that_do_not_decode)
{
    QString truncated = path("truncated.png");
    ASSERT_TRUE(save(bitmap_24(64, 64, 1, 2, 3), FIF_PNG, truncated));
    QByteArray bytes = tw_test::file_contents(truncated);
    {
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.left(60));
    }
    QFile(path("empty.jpg")).open(QIODevice::WriteOnly);
    QString noise = path("noise.png");
    {
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, '\x37'));
    }

    for (QString const& file : { truncated, path("empty.jpg"), noise, path("missing.png") }) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        bool loaded = true;
        load_capturing(img, file, loaded);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(img.impl);
        EXPECT_EQ(img.impl.get_icc_profile_transform(), nullptr);
    }

    QString one_bit = path("one_bit.tif");
    ASSERT_TRUE(save(FreeImage_Allocate(8, 8, 1), FIF_TIFF, one_bit));
    freeimage img;
    bool loaded = true;
    output o = load_capturing(img, one_bit, loaded);
    EXPECT_FALSE(loaded);
    EXPECT_NE(o.err.find("Can't load " + one_bit.toStdString() + ". Unsupported bits per pixel 0\n"), std::string::npos)
        << o.err;
    EXPECT_EQ(img.impl.get_icc_profile_handle(), nullptr);
}

TEST_F(image_load, profile_messages_and_embedded_blob)
{
    QString adobe = path("adobe.tif");
    FIBITMAP* dib = bitmap_24(4, 4, 10, 20, 30);
    QByteArray profile = tw_test::file_contents(":/data/icc/AdobeRGB1998.icc");
    FreeImage_CreateICCProfile(dib, profile.data(), profile.size());
    ASSERT_TRUE(save(dib, FIF_TIFF, adobe));
    freeimage img;
    bool loaded = false;
    output o = load_capturing(img, adobe, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_NE(o.out.find(adobe.toStdString() + " has embedded ICC profile. Description: Adobe RGB (1998)\n"),
        std::string::npos)
        << o.out;
    // The 24-bit pixels became 32-bit ones; the blob is still the file's own.
    EXPECT_EQ(img.bytes_per_pixel(), 4);
    FIICCPROFILE* kept = img.impl.get_icc_profile();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(kept->data), int(kept->size)), profile);

    struct message_case {
        QStringList tags;
        const char* line;
    } cases[] = {
        { { "-ColorSpace=Uncalibrated" }, "Trying EXIF... Can't figure out color profile via EXIF! Assuming sRGB\n" },
        { { "-ColorSpace=Uncalibrated", "-InteropIndex=R03" }, "Trying EXIF... AdobeRGB profile detected\n" },
        { { "-ColorSpace=sRGB" }, "Trying EXIF... sRGB profile detected\n" },
        { {}, "Trying EXIF... EXIF profile detection failed or not available. Assuming sRGB\n" },
    };
    int n = 0;
    for (auto const& c : cases) {
        QString file = path(QStringLiteral("tags%1.jpg").arg(n++));
        ASSERT_TRUE(save(bitmap_24(2, 2, 5, 5, 5), FIF_JPEG, file));
        if (!c.tags.isEmpty()) {
            ASSERT_TRUE(tw_test::exiftool_write(file, c.tags));
        }
        freeimage tagged;
        output out = load_capturing(tagged, file, loaded);
        EXPECT_NE(out.out.find(file.toStdString() + " has no embedded ICC profile. " + c.line), std::string::npos)
            << out.out;
    }
}

// A 24-bit bitmap whose every pixel differs, so that a shift, flip or
// swapped channel shows.
FIBITMAP* gradient_24(int w, int h)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = FreeImage_GetScanLine(dib, h - 1 - y) + 3 * x;
            p[FI_RGBA_RED] = BYTE(5 * x);
            p[FI_RGBA_GREEN] = BYTE(7 * y);
            p[FI_RGBA_BLUE] = BYTE(200 - x - y);
        }
    return dib;
}

void expect_gradient(freeimage const& img, int w, int h)
{
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), h);
    ASSERT_EQ(img.bytes_per_pixel(), 4);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += img.get(x, y) != hv::pixel_argb(255, uint8_t(5 * x), uint8_t(7 * y), uint8_t(200 - x - y));
    EXPECT_EQ(wrong, 0);
}

QByteArray blob_of(hv::image_freeimage const& store)
{
    std::vector<unsigned char> const blob = tw_test::icc_blob(store);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()));
}

// An uncompressed RGB TIFF laid out by hand, in either byte order, classic
// or BigTIFF: the first directory holds an ICC profile and points to an EXIF
// directory, as a camera's file does. Pixels as gradient_24.
QByteArray handmade_tiff(bool big_endian, bool big, QByteArray const& profile, int w, int h)
{
    QByteArray out;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char(v >> (8 * (big_endian ? bytes - 1 - i : i))));
    };
    int const offset_bytes = big ? 8 : 4;
    out.append(big_endian ? "MM" : "II");
    put(big ? 43 : 42, 2);
    if (big) {
        put(8, 2);
        put(0, 2);
    }
    int const ifd0_pointer = out.size();
    put(0, offset_bytes);

    int const pixels = out.size();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.append(char(5 * x)).append(char(7 * y)).append(char(200 - x - y));
    int const icc = out.size();
    out.append(profile);
    int const bits = out.size();
    put(8, 2), put(8, 2), put(8, 2);

    struct entry {
        uint16_t tag;
        uint16_t type;
        uint64_t count;
        uint64_t value; // every element when they fit in the field, else their offset
    };
    auto directory = [&](std::vector<entry> const& entries) {
        int const at = out.size();
        put(entries.size(), big ? 8 : 2);
        for (entry const& e : entries) {
            put(e.tag, 2);
            put(e.type, 2);
            put(e.count, offset_bytes);
            // Values that fit sit left-aligned in the value field; others
            // are elsewhere in the file, at the offset given.
            int const size = e.type == 3 ? 2 : e.type == 4 ? 4 : 1;
            if (e.count * size <= uint64_t(offset_bytes)) {
                for (uint64_t i = 0; i < e.count; ++i)
                    put(e.value, size);
                put(0, offset_bytes - size * int(e.count));
            } else {
                put(e.value, offset_bytes);
            }
        }
        put(0, offset_bytes);
        return at;
    };
    int const exif = directory({ { 0xA002, 4, 1, uint64_t(w) }, { 0xA003, 4, 1, uint64_t(h) } });
    int const ifd0 = directory({
        { 256, 4, 1, uint64_t(w) },
        { 257, 4, 1, uint64_t(h) },
        { 258, 3, 3, big ? 8u : uint64_t(bits) },
        { 259, 3, 1, 1 },
        { 262, 3, 1, 2 },
        { 273, 4, 1, uint64_t(pixels) },
        { 277, 3, 1, 3 },
        { 278, 4, 1, uint64_t(h) },
        { 279, 4, 1, uint64_t(3 * w * h) },
        { 284, 3, 1, 1 },
        { 0x8769, 4, 1, uint64_t(exif) },
        { 0x8773, 7, uint64_t(profile.size()), uint64_t(icc) },
    });
    QByteArray pointer;
    std::swap(out, pointer);
    put(uint64_t(ifd0), offset_bytes);
    std::swap(out, pointer);
    out.replace(ifd0_pointer, offset_bytes, pointer);
    return out;
}

// FreeImage's TIFF reader copies the ICC profile after reading the EXIF
// directory, which frees it: every TIFF with both must still come with its
// own profile and pixels, and the file itself stays as it was.
TEST_F(image_load, tiff_with_profile_and_exif_directory)
{
    QByteArray const adobe = tw_test::file_contents("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());

    QString const written = path("exiftool.tif");
    ASSERT_TRUE(save(gradient_24(40, 30), FIF_TIFF, written, TIFF_NONE));
    ASSERT_TRUE(tw_test::exiftool_write(written, { "-ICC_Profile<=/usr/share/color/icc/colord/AdobeRGB1998.icc" }));
    ASSERT_TRUE(tw_test::exiftool_write(written, { "-ExifImageWidth=40", "-Artist=Jane Roe" }));

    struct tiff_case {
        const char* name;
        bool big_endian;
        bool big;
    };
    for (tiff_case c : { tiff_case { "exiftool.tif", false, false }, tiff_case { "motorola.tif", true, false },
             tiff_case { "big.tif", false, true }, tiff_case { "big_motorola.tif", true, true } }) {
        SCOPED_TRACE(c.name);
        QString const file = path(c.name);
        if (file != written) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(handmade_tiff(c.big_endian, c.big, adobe, 40, 30));
        }
        QByteArray const before = tw_test::file_contents(file);

        freeimage img;
        bool loaded = false;
        output o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.err;
        EXPECT_NE(o.out.find(" has embedded ICC profile."), std::string::npos) << o.out;
        EXPECT_EQ(blob_of(img.impl), adobe);
        EXPECT_NE(img.impl.get_icc_profile_transform(), nullptr);
        expect_gradient(img, 40, 30);
        EXPECT_EQ(img.exif_tags["ExifImageWidth"], "40");
        EXPECT_EQ(tw_test::file_contents(file), before);
    }

    hv::image_freeimage store;
    testing::internal::CaptureStdout();
    store.loadFromData(tw_test::file_contents(written), {});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(blob_of(store), adobe);
}

// FreeImage's PNG reader drops the iCCP chunk; the profile in it still comes
// first, before the EXIF tags.
TEST_F(image_load, png_with_embedded_profile)
{
    QByteArray const adobe = tw_test::file_contents("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    QString const file = path("adobe.png");
    ASSERT_TRUE(save(gradient_24(40, 30), FIF_PNG, file));
    ASSERT_TRUE(tw_test::exiftool_write(
        file, { "-ICC_Profile<=/usr/share/color/icc/colord/AdobeRGB1998.icc", "-ColorSpace=sRGB" }));

    freeimage img;
    bool loaded = false;
    output o = load_capturing(img, file, loaded);
    ASSERT_TRUE(loaded) << o.err;
    EXPECT_EQ(img.exif_tags["ColorSpace"], "sRGB");
    EXPECT_NE(o.out.find(file.toStdString() + " has embedded ICC profile. Description: "), std::string::npos) << o.out;
    EXPECT_EQ(blob_of(img.impl), adobe);
    expect_gradient(img, 40, 30);

    // The colours reach sRGB as Adobe RGB ones: (200, 100, 50) is
    // (227, 100, 42) there (lcms2's transicc).
    ASSERT_NE(img.impl.get_icc_profile_transform(), nullptr);
    const uint8_t adobe_bgra[4] = { 50, 100, 200, 255 };
    uint8_t srgb_bgra[4] = {};
    cmsDoTransform(img.impl.get_icc_profile_transform(), adobe_bgra, srgb_bgra, 1);
    EXPECT_NEAR(srgb_bgra[2], 227, 1);
    EXPECT_NEAR(srgb_bgra[1], 100, 1);
    EXPECT_NEAR(srgb_bgra[0], 42, 1);

    hv::image_freeimage store;
    testing::internal::CaptureStdout();
    store.loadFromData(tw_test::file_contents(file), {});
    std::string const said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Image has embedded ICC profile."), std::string::npos) << said;
    EXPECT_EQ(blob_of(store), adobe);
}

TEST_F(image_load, tags_flags_and_the_direct_road)
{
    QString file = path("photo.JPG");
    ASSERT_TRUE(save(bitmap_24(4, 2, 1, 1, 1), FIF_JPEG, file));
    ASSERT_TRUE(tw_test::exiftool_write(file, { "-Make=Halvern", "-ColorSpace=Uncalibrated", "-InteropIndex=R03" }));

    freeimage img(file, false, false, true);
    EXPECT_TRUE(img.is_jpeg);
    EXPECT_FALSE(img.is_tiff);
    EXPECT_FALSE(img.is_raw);
    EXPECT_EQ(img.exif_tags["Make"], "Halvern");
    ASSERT_EQ(img.exif_tags.count("Orientation"), 1u);
    EXPECT_EQ(img.exif_tags["Orientation"], "");

    // Direct: no ExifTool, so no tags to derive a profile from.
    freeimage direct;
    bool loaded = false;
    output o = load_capturing(direct, file, loaded, true);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(direct.exif_tags.empty());
    EXPECT_NE(o.out.find("EXIF profile detection failed or not available. Assuming sRGB"), std::string::npos);
    EXPECT_EQ(profile_description(direct), srgb);

    // A camera RAW suffix in capitals is RAW: the tone steps run.
    QString nef = path("SENSOR.NEF");
    ASSERT_TRUE(tw_test::write_synthetic_dng(nef));
    freeimage raw;
    o = load_capturing(raw, nef, loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(raw.is_raw);
    EXPECT_NE(o.out.find("<- gamma"), std::string::npos);
    EXPECT_NE(o.out.find("<- adjust_black_white"), std::string::npos);
    EXPECT_EQ(raw.exif_tags["Make"], "Halvern");
}

// A lossless image stored sideways comes out turned clockwise, rows top-down.
TEST_F(image_load, orientation_six_turns_clockwise)
{
    for (const char* name : { "turned.png", "turned.tif", "turned.dng" }) {
        SCOPED_TRACE(name);
        QString file = path(name);
        if (QString(name).endsWith("dng")) {
            tw_test::dng_options options;
            options.orientation = 6;
            ASSERT_TRUE(tw_test::write_synthetic_dng(file, options));
        } else {
            FIBITMAP* dib = bitmap_24(3, 2, 0, 0, 0);
            BYTE* bottom_left = FreeImage_GetScanLine(dib, 0);
            bottom_left[FI_RGBA_RED] = 255;
            BYTE* top_left_pixel = top_left(dib);
            top_left_pixel[FI_RGBA_GREEN] = 255;
            ASSERT_TRUE(save(dib, QString(name).endsWith("png") ? FIF_PNG : FIF_TIFF, file));
            ASSERT_TRUE(tw_test::exiftool_write(file, { "-Orientation#=6" }));
        }
        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(img.exif_tags["Orientation"], "Rotate 90 CW");
        if (QString(name).endsWith("dng")) {
            // Turned once: the red quadrant (top left as stored) is top right.
            EXPECT_EQ(img.width(), 48);
            EXPECT_EQ(img.height(), 64);
            auto const* top_right = reinterpret_cast<const uint16_t*>(img.row(8)) + 4 * 40;
            EXPECT_GT(top_right[0], 2 * top_right[2]);
            continue;
        }
        ASSERT_EQ(img.width(), 2);
        ASSERT_EQ(img.height(), 3);
        EXPECT_EQ(img.get(0, 0).r(), 255); // stored bottom left
        EXPECT_EQ(img.get(1, 0).g(), 255); // stored top left
    }
}

TEST_F(image_load, non_d50_profiles_are_converted_unless_ignored)
{
    std::vector<unsigned char> odd = tw_test::d65_srgb_bytes();

    QString file = path("d65.tif");
    FIBITMAP* dib = bitmap_24(2, 2, 40, 80, 120);
    FreeImage_CreateICCProfile(dib, odd.data(), long(odd.size()));
    ASSERT_TRUE(save(dib, FIF_TIFF, file));

    struct fallback_case {
        int fallback;
        const char* out;
        const char* err;
        const char* description;
    } cases[] = {
        { 0, "Profile does NOT have a D50 illuminant. Converting to sRGB.\n", "", srgb },
        { 1, "Profile does NOT have a D50 illuminant. Converting to AdobeRGB.\n", "", "Adobe RGB (1998)" },
        { 7, "Profile does NOT have a D50 illuminant. ", "Unknown fallback profile selected. Fallback to sRGB!!!\n",
            srgb },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fallback);
        hv::image_freeimage::non_d50_profile_fallback = c.fallback;
        freeimage img;
        bool loaded = false;
        output o = load_capturing(img, file, loaded);
        EXPECT_TRUE(loaded);
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        EXPECT_EQ(profile_description(img), c.description);
        EXPECT_TRUE(img.impl.profile_is_d50());
    }
    hv::image_freeimage::non_d50_profile_fallback = 0;

    hv::image_freeimage::ignore_non_d50_profile = true;
    freeimage kept;
    bool loaded = false;
    output o = load_capturing(kept, file, loaded);
    hv::image_freeimage::ignore_non_d50_profile = false;
    EXPECT_EQ(o.out.find("D50"), std::string::npos);
    EXPECT_FALSE(kept.impl.profile_is_d50());
    EXPECT_EQ(kept.get(0, 0), hv::pixel_argb(0xFF285078));
}

// The loading road and the working-space transform run in bands on all
// workers; they must give the bytes one worker gives. Real 8- and 16-bit
// files in every EXIF orientation, large enough to be split among the
// workers; the transform is also checked against one Little CMS call over the
// whole image.
TEST_F(image_load, all_workers_give_the_bytes_of_one)
{
    int const w = 400, h = 300;
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    std::vector<unsigned char> const srgb_bytes = tw_test::profile_bytes(srgb);
    cmsCloseProfile(srgb);
    FIBITMAP* eight = FreeImage_Allocate(w, h, 24);
    FIBITMAP* sixteen = FreeImage_AllocateT(FIT_RGB16, w, h);
    uint32_t noise = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            BYTE* p = FreeImage_GetScanLine(eight, y) + 3 * x;
            p[FI_RGBA_RED] = BYTE(x * 255 / w);
            p[FI_RGBA_GREEN] = BYTE(y * 255 / h);
            p[FI_RGBA_BLUE] = BYTE(noise >> 24);
            FIRGB16* q = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(sixteen, y)) + x;
            *q = { WORD(x * 65535 / w), WORD(y * 65535 / h), WORD(noise >> 16) };
        }
    FreeImage_CreateICCProfile(eight, const_cast<unsigned char*>(srgb_bytes.data()), long(srgb_bytes.size()));
    FreeImage_CreateICCProfile(sixteen, const_cast<unsigned char*>(srgb_bytes.data()), long(srgb_bytes.size()));
    ASSERT_TRUE(save(eight, FIF_JPEG, path("eight.jpg"), 90));
    ASSERT_TRUE(save(sixteen, FIF_TIFF, path("sixteen.tif")));

    // One ExifTool run writes every file's orientation.
    std::vector<QString> files;
    QStringList writes;
    for (QString const base : { "eight.jpg", "sixteen.tif" })
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QString const file = path(QString::number(orientation) + base);
            ASSERT_TRUE(QFile::copy(path(base), file));
            if (!writes.empty())
                writes << "-execute";
            writes << "-overwrite_original"
                   << "-q"
                   << "-Orientation#=" + QString::number(orientation) << file;
            files.push_back(file);
        }
    tw_test::exiftool_output(writes);

    cmsHPROFILE const adobe = hv::load_adobe_rgb_profile();
    // The loaded image in the working space, and the same pixels taken there
    // by one transform call.
    auto const road = [adobe](QString const& file, std::vector<unsigned char>* single) {
        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        EXPECT_TRUE(loaded) << file.toStdString();
        img.impl.create_transform(adobe);
        int const bytes = img.width() * img.bytes_per_pixel();
        if (single) {
            freeimage copy = img;
            copy.impl.create_transform(adobe);
            cmsDoTransformLineStride(copy.impl.get_icc_profile_transform(), copy.impl.data_ptr(), copy.impl.data_ptr(),
                cmsUInt32Number(copy.width()), cmsUInt32Number(copy.height()), cmsUInt32Number(copy.bytes_per_line()),
                cmsUInt32Number(copy.bytes_per_line()), 0, 0);
            for (int y = 0; y < copy.height(); ++y)
                single->insert(single->end(), copy.row(y), copy.row(y) + bytes);
        }
        hv::apply_transform_in_place(img.impl.get_icc_profile_transform(), img.impl.data_ptr(), img.width(),
            img.height(), img.bytes_per_line(), 0);
        std::vector<unsigned char> pixels;
        for (int y = 0; y < img.height(); ++y)
            pixels.insert(pixels.end(), img.row(y), img.row(y) + bytes);
        return std::make_pair(img.bytes_per_pixel() * 10000 + img.width(), pixels);
    };

    std::vector<std::pair<int, std::vector<unsigned char>>> all_workers;
    for (QString const& file : files) {
        std::vector<unsigned char> single;
        all_workers.push_back(road(file, &single));
        EXPECT_TRUE(all_workers.back().second == single) << file.toStdString();
    }
    EXPECT_EQ(all_workers[0].first, 40000 + w);
    EXPECT_EQ(all_workers[5].first, 40000 + h);
    EXPECT_EQ(all_workers[8].first, 80000 + w);
    EXPECT_EQ(all_workers[15].first, 80000 + h);

    tw_test::core_count one(1);
    for (std::size_t k = 0; k < files.size(); ++k)
        EXPECT_TRUE(road(files[k], nullptr) == all_workers[k]) << files[k].toStdString();
    cmsCloseProfile(adobe);
}

// 24-bit pictures are widened into kept memory by the loader itself: the
// pixels and metadata are those of FreeImage's own widening, in every format
// that decodes to 24 bits.
TEST_F(image_load, widened_24_bit_pixels_are_freeimage_own)
{
    for (auto const& [name, format] : { std::pair<char const*, FREE_IMAGE_FORMAT> { "wide.png", FIF_PNG },
             { "wide.tif", FIF_TIFF }, { "wide.bmp", FIF_BMP }, { "wide.ppm", FIF_PPMRAW } }) {
        SCOPED_TRACE(name);
        QString const file = path(name);
        FIBITMAP* const written = gradient_24(37, 11);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, written, "Comment", "widened");
        ASSERT_TRUE(save(written, format, file));
        FIBITMAP* reference = FreeImage_Load(format, file.toUtf8().constData());
        ASSERT_EQ(FreeImage_GetBPP(reference), 24u);
        FreeImage_FlipVertical(reference);
        FIBITMAP* const wide = FreeImage_ConvertTo32Bits(reference);
        FreeImage_Unload(reference);

        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(img.bytes_per_pixel(), 4);
        for (int y = 0; y < 11; ++y)
            EXPECT_EQ(std::memcmp(img.row(y), FreeImage_GetScanLine(wide, y), 37 * 4), 0) << "row " << y;
        // The metadata FreeImage's writers would save travels with the pixels.
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, img.impl.get_bitmap()),
            FreeImage_GetMetadataCount(FIMD_COMMENTS, wide));
        FreeImage_Unload(wide);
    }
}

// 16-bit TIFFs, as RAW converters hand them on, load as FreeImage's reader
// decoded them, upright and widened to 16-bit RGBA by FreeImage, then turned
// by their orientation: with and without a profile (which survives the EXIF
// directory ExifTool adds), with and without alpha, in every orientation,
// keeping the tags and resolution FreeImage's reader reads.
TEST_F(image_load, sixteen_bit_tiffs_load_as_freeimage_decodes_them)
{
    QByteArray const adobe = tw_test::file_contents("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    int const w = 203, h = 97;
    struct base {
        char const* name;
        FREE_IMAGE_TYPE type;
        bool profile;
        int flags;
    };
    std::vector<std::pair<base, std::vector<unsigned char>>> bases;
    QStringList writes;
    for (base const& b :
        { base { "rgb_profile.tif", FIT_RGB16, true, TIFF_NONE }, base { "rgb.tif", FIT_RGB16, false, TIFF_LZW },
            base { "rgba_profile.tif", FIT_RGBA16, true, TIFF_DEFLATE },
            base { "rgba.tif", FIT_RGBA16, false, TIFF_NONE } }) {
        FIBITMAP* dib = tw_test::textured_16(b.type, w, h, unsigned(bases.size()));
        FreeImage_SetDotsPerMeterX(dib, 11811);
        FreeImage_SetDotsPerMeterY(dib, 11811);
        if (b.profile)
            FreeImage_CreateICCProfile(dib, const_cast<char*>(adobe.constData()), long(adobe.size()));
        ASSERT_TRUE(save(dib, FIF_TIFF, path(b.name), b.flags));
        // The reference is read before ExifTool adds the EXIF directory, which
        // FreeImage's reader cannot take together with a profile.
        FIBITMAP* const wide = tw_test::freeimage_reading(tw_test::file_contents(path(b.name))).pixels;
        ASSERT_NE(wide, nullptr);
        std::vector<unsigned char> words;
        for (int y = 0; y < h; ++y)
            words.insert(words.end(), FreeImage_GetScanLine(wide, y), FreeImage_GetScanLine(wide, y) + w * 8);
        FreeImage_Unload(wide);
        bases.emplace_back(b, words);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QString const file = path(QString::number(orientation) + b.name);
            ASSERT_TRUE(QFile::copy(path(b.name), file));
            if (!writes.empty())
                writes << "-execute";
            writes << "-overwrite_original"
                   << "-q"
                   << "-Orientation#=" + QString::number(orientation) << "-Artist=Jane Roe"
                   << "-ExposureTime=1/250" << file;
        }
    }
    tw_test::exiftool_output(writes);

    for (auto const& [b, words] : bases)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(QString::number(orientation).toStdString() + b.name);
            freeimage reference;
            reference.impl.replace_bitmap(FreeImage_AllocateT(FIT_RGBA16, w, h));
            for (int y = 0; y < h; ++y)
                std::memcpy(reference.row(y), words.data() + std::size_t(y) * w * 8, std::size_t(w) * 8);
            // The EXIF values 6 and 8 name the turns correct_orientation calls 8 and 6.
            reference.correct_orientation(orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);

            freeimage img;
            bool loaded = false;
            output const o = load_capturing(img, path(QString::number(orientation) + b.name), loaded);
            ASSERT_TRUE(loaded) << o.err;
            ASSERT_EQ(FreeImage_GetImageType(img.impl.get_bitmap()), FIT_RGBA16);
            ASSERT_EQ(img.width(), reference.width());
            EXPECT_TRUE(tw_test::bytes_of(img) == tw_test::bytes_of(reference));
            if (b.profile)
                EXPECT_EQ(blob_of(img.impl), adobe);
            else
                EXPECT_EQ(profile_description(img), srgb);
            EXPECT_NE(img.impl.get_icc_profile_transform(), nullptr);
            if (orientation <= 4) {
                // A turned store is a new bitmap, which has none of them.
                FITAG* artist = nullptr;
                EXPECT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, img.impl.get_bitmap(), "Artist", &artist));
                EXPECT_STREQ(artist ? FreeImage_TagToString(FIMD_EXIF_MAIN, artist) : "", "Jane Roe");
                EXPECT_EQ(FreeImage_GetDotsPerMeterX(img.impl.get_bitmap()), 11811u);
            }
        }
}

// The file's bytes (read in stretches on the workers, this one in more than
// one) and the decoded words are kept for reuse: opening the next file of the
// size touches no fresh memory for either.
TEST_F(image_load, a_sixteen_bit_tiff_is_read_and_decoded_into_kept_memory)
{
    int const w = 2400, h = 1250;
    QString const file = path("large.tif");
    ASSERT_TRUE(save(tw_test::textured_16(FIT_RGB16, w, h), FIF_TIFF, file, TIFF_NONE));
    FIBITMAP* const reference = FreeImage_Load(FIF_TIFF, file.toUtf8().constData());
    ASSERT_NE(reference, nullptr);
    hv::large_blocks::trim();
    unsigned char const* first = nullptr;
    {
        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
        first = img.row(0);
        int wrong_pixels = 0;
        for (int y = 0; y < h; ++y) {
            auto const* words = reinterpret_cast<FIRGB16 const*>(FreeImage_GetScanLine(reference, h - 1 - y));
            auto const* loaded_words = reinterpret_cast<uint16_t const*>(img.row(y));
            for (int x = 0; x < w; ++x, loaded_words += 4)
                wrong_pixels += loaded_words[0] != words[x].red || loaded_words[1] != words[x].green
                    || loaded_words[2] != words[x].blue;
        }
        EXPECT_EQ(wrong_pixels, 0);
    }
    FreeImage_Unload(reference);
    EXPECT_EQ(hv::large_blocks::held().blocks, 2u);
    freeimage again;
    bool loaded = false;
    load_capturing(again, file, loaded);
    EXPECT_EQ(again.row(0), first);
    hv::large_blocks::trim();
}

// A file larger than the memory the process can still have is refused as
// too large for it, instead of the failed allocation escaping the loader.
TEST_F(image_load, a_file_memory_cannot_hold_is_refused_as_too_large)
{
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "a limited address space leaves no room for the sanitizer's shadow memory";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QString const file = path("large.tif");
    tw_test::write_text(file, QByteArray(64 << 20, 'I'));
    auto const starved = [&file] {
        hv::image_freeimage::init();
        rlimit const limit { rlim_t(tw_test::mapped_bytes() + (16 << 20)), RLIM_INFINITY };
        setrlimit(RLIMIT_AS, &limit);
        try {
            hv::image_freeimage const store(file, false, {});
            std::_Exit(store.load_refusal() == hv::image_refusal::too_large ? 0 : 2);
        } catch (...) {
            std::_Exit(1);
        }
    };
    EXPECT_EXIT(starved(), testing::ExitedWithCode(0), "");
}

TEST_F(image_load, from_memory)
{
    QString file = path("memory.png");
    ASSERT_TRUE(save(bitmap_24(3, 3, 7, 8, 9), FIF_PNG, file));
    hv::image_freeimage store;
    testing::internal::CaptureStdout();
    store.loadFromData(tw_test::file_contents(file), {});
    store.loadFromData(tw_test::file_contents(file), { { "ColorSpace", "sRGB" } });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(store);
    EXPECT_EQ(store.get(0, 0), hv::pixel_argb(0xFF070809));
    EXPECT_NE(out.find("Image has no embedded ICC profile. Trying EXIF... sRGB profile detected"), std::string::npos);

    for (QByteArray const& bytes : { QByteArray(), QByteArray(100, 'x') }) {
        hv::image_freeimage empty;
        empty.loadFromData(tw_test::file_contents(file), {});
        empty.loadFromData(bytes, {});
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get_icc_profile_handle(), nullptr);
    }
}

TEST(image_load_format_guess, by_extension)
{
    struct guess {
        const char* path;
        int id;
    } cases[] = {
        { "/a/b.JPG", 2 },
        { "x.jfif", 2 },
        { "x.tif", 18 },
        { "x.tiff", 18 },
        { "x.hdr", 26 },
        { "x.exr", 29 },
        { "x.jpg2", 31 },
        { "x.raw", 34 },
        { "x.wdp", 36 },
        { "x.nef", -1 },
        { "noextension", -1 },
        { "dir.png/x", -1 },
    };
    testing::internal::CaptureStdout();
    for (auto const& c : cases)
        EXPECT_EQ(hv::FreeImage_get_file_type(c.path), c.id) << c.path;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ending: jpg (int)ret: -1 \n"), std::string::npos) << out;
}

// The files fuzzing and attacks found, which make FreeImage's readers spin,
// crash, write past their blocks or fill memory with a picture the file does
// not hold, are refused like any file that does not decode, also under a
// name that says JPEG, at once and without a large allocation: by the checks,
// or by the reader's own answer, never by a session stopped for crashing or
// spinning. A file that states a picture larger than it holds is refused as
// well with zeros after its end, which hold no picture; those are read
// without their tags, the checks alone standing between them and the
// decoder.
TEST_F(image_load, hostile_files_are_refused_before_decoding)
{
    QStringList const names = QDir(TW_TEST_DATA_DIR "/fuzz/image_memory").entryList({ "hostile-*" });
    EXPECT_GE(names.size(), 49);
    struct variant {
        QString file;
        QByteArray bytes;
        bool direct;
    };
    for (QString const& name : names) {
        QByteArray const content = tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/" + name);
        std::vector<variant> variants { { path(name), content, false }, { path(name + ".jpg"), content, false } };
        if (name.startsWith("hostile-stated-"))
            variants.push_back({ path("padded-" + name), content + QByteArray(800000, '\0'), true });
        for (variant const& v : variants) {
            SCOPED_TRACE(v.file.toStdString());
            tw_test::write_text(v.file, v.bytes);
            tw_test::memory_peak peak;
            ASSERT_TRUE(peak.restart());
            freeimage img;
            bool loaded = true;
            output const printed = load_capturing(img, v.file, loaded, v.direct);
            long const growth = peak.growth_kb();
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(img.impl);
            EXPECT_NE(img.impl.load_refusal(), hv::image_refusal::none);
            EXPECT_TRUE(no_session_stopped(printed)) << printed.err;
            if (v.direct) {
                EXPECT_TRUE(refused_by_the_checks(printed, v.file)) << printed.err;
            }
            // A few times the file, above the first use of the readers' code
            // and buffers: LibRaw's decoder, made for a file its detection
            // takes for a camera's, is about 2 MB before it reads a byte.
            EXPECT_LT(growth, 4 * 1024 + 4 * v.bytes.size() / 1024);
        }
    }
    QString const exr = path("sound.exr");
    ASSERT_TRUE(save(FreeImage_AllocateT(FIT_RGBAF, 3, 2), FIF_EXR, exr, EXR_NONE));
    QString const tga = path("sound.tga");
    ASSERT_TRUE(save(bitmap_24(3, 2, 1, 2, 3), FIF_TARGA, tga, TARGA_SAVE_RLE));
    QString const hdr = path("sound.hdr");
    ASSERT_TRUE(save(FreeImage_AllocateT(FIT_RGBF, 3, 2), FIF_HDR, hdr));
    for (QString const& file : { exr, tga, hdr }) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(img.width(), 3);
        EXPECT_EQ(img.impl.load_refusal(), hv::image_refusal::none);
    }
    // A file as video tools write it, without the pixel aspect ratio.
    freeimage no_aspect;
    bool loaded = false;
    load_capturing(no_aspect, TW_TEST_DATA_DIR "/images/exr_without_pixel_ratio.exr", loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(no_aspect.width(), 37);
    EXPECT_EQ(no_aspect.height(), 23);
}

// While the checks read a file, the program holds the file and at most 64 MB
// beside it: a JNG whose JPEG data, in chunks of 1 MB, is a flood of comments
// is refused without its chunks being joined.
TEST_F(image_load, the_checks_hold_the_file_and_64_mb_at_most)
{
    QString const file = path("comments.jng");
    qint64 size = 0;
    {
        QByteArray const bytes = tw_test::jng_with(tw_test::jpeg_segment(0xFE, {}).repeated(24 << 20), {}, 1 << 20);
        tw_test::write_text(file, bytes);
        size = bytes.size();
    }
    tw_test::memory_peak peak;
    ASSERT_TRUE(peak.restart());
    freeimage img;
    bool loaded = true;
    output const printed = load_capturing(img, file, loaded, true);
    long const growth = peak.growth_kb();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(refused_by_the_checks(printed, file)) << printed.err;
    EXPECT_LT(growth, size / 1024 + 64 * 1024);
}

// Why a file was refused: its content decides, never its name alone; only
// regular files are read, and no more of them than their size.
TEST_F(image_load, refusals_name_their_reason)
{
    ASSERT_EQ(mkfifo(path("fifo.jpg").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.jpg")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    QFile(path("empty.png")).open(QIODevice::WriteOnly);
    tw_test::write_text(path("text.jpg"), "This is a note, not a picture.\n");
    tw_test::write_text(path("zeros.pict"), QByteArray(18, '\0'));
    ASSERT_TRUE(save(bitmap_24(9, 9, 1, 2, 3), FIF_PNG, path("png.tga")));
    ASSERT_TRUE(save(gradient_24(64, 64), FIF_JPEG, path("whole.jpg")));
    QByteArray const jpeg = tw_test::file_contents(path("whole.jpg"));
    tw_test::write_text(path("truncated.jpg"), jpeg.left(jpeg.size() * 2 / 3));
    tw_test::write_text(path("wbmp.wbmp"), QByteArray("\0\0\x08\x02\xff\xff", 6));

    struct row {
        char const* name;
        hv::image_refusal refusal;
    };
    for (row const& r : { row { "fifo.jpg", hv::image_refusal::unreadable }, row { "zero.jpg", hv::image_refusal::unreadable },
             row { "folder.png", hv::image_refusal::unreadable }, row { "missing.png", hv::image_refusal::unreadable },
             row { "empty.png", hv::image_refusal::empty }, row { "text.jpg", hv::image_refusal::not_an_image },
             row { "zeros.pict", hv::image_refusal::damaged }, row { "wbmp.wbmp", hv::image_refusal::unsupported },
             row { "truncated.jpg", hv::image_refusal::damaged }, row { "whole.jpg", hv::image_refusal::none },
             row { "png.tga", hv::image_refusal::none } }) {
        SCOPED_TRACE(r.name);
        QElapsedTimer clock;
        clock.start();
        freeimage img;
        bool loaded = false;
        load_capturing(img, path(r.name), loaded);
        EXPECT_EQ(loaded, r.refusal == hv::image_refusal::none);
        EXPECT_EQ(img.impl.load_refusal(), r.refusal);
        // A pipe without a writer or an endless device would hold the
        // loader for ever; a busy machine with the sanitizers takes a second.
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

// The checks made before the image library reads a file let a sound file of
// every supported format through: those FreeImage writes and those laid out
// by hand.
TEST_F(image_load, a_sound_file_of_every_supported_format_loads)
{
    struct written {
        char const* name;
        FREE_IMAGE_FORMAT format;
        FREE_IMAGE_TYPE type;
        int bits;
    };
    for (written const& w : { written { "a.gif", FIF_GIF, FIT_BITMAP, 8 }, written { "a.ico", FIF_ICO, FIT_BITMAP, 24 },
             written { "a.psd", FIF_PSD, FIT_BITMAP, 24 }, written { "a.ppm", FIF_PPM, FIT_BITMAP, 24 },
             written { "a.pgm", FIF_PGMRAW, FIT_BITMAP, 8 }, written { "a.xpm", FIF_XPM, FIT_BITMAP, 24 },
             written { "a.j2k", FIF_J2K, FIT_BITMAP, 24 }, written { "a.jp2", FIF_JP2, FIT_BITMAP, 24 },
             written { "a.webp", FIF_WEBP, FIT_BITMAP, 24 },
             written { "a.jng", FIF_JNG, FIT_BITMAP, 24 }, written { "a.pfm", FIF_PFM, FIT_RGBF, 96 },
             written { "a.tga", FIF_TARGA, FIT_BITMAP, 24 }, written { "a.bmp", FIF_BMP, FIT_BITMAP, 8 } }) {
        SCOPED_TRACE(w.name);
        FIBITMAP* dib = FreeImage_AllocateT(w.type, 64, 64, w.bits);
        if (w.bits == 8) {
            RGBQUAD* palette = FreeImage_GetPalette(dib);
            for (int i = 0; i < 256; ++i)
                palette[i] = RGBQUAD { BYTE(i), BYTE(i), BYTE(i), 0 };
        }
        ASSERT_TRUE(save(dib, w.format, path(w.name)));
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, path(w.name), loaded);
        EXPECT_TRUE(loaded) << o.err;
        EXPECT_EQ(img.width(), 64);
        EXPECT_EQ(img.height(), 64);
    }
    for (tw_test::handmade_image const& h : tw_test::handmade_images()) {
        SCOPED_TRACE(h.name.toStdString());
        tw_test::write_text(path(h.name), h.bytes);
        freeimage img;
        bool loaded = !h.decodes;
        output const o = load_capturing(img, path(h.name), loaded);
        EXPECT_EQ(loaded, h.decodes) << o.err;
        if (h.decodes) {
            EXPECT_EQ(img.width(), 8);
            EXPECT_EQ(img.height(), 6);
        }
    }
}

// The alpha FreeImage's reader makes up for a TIFF that leaves out its
// samples per pixel, in its 32-bit reading, made opaque as the loader loads
// it (tiffs_without_extra_samples_load_opaque).
void opaque_where_alpha_is_made_up(QString const& name, FIBITMAP* reading)
{
    if (name != "tiff-pil-palette-deflate.tif" || FreeImage_GetBPP(reading) != 32)
        return;
    for (unsigned y = 0; y < FreeImage_GetHeight(reading); ++y)
        for (unsigned x = 0; x < FreeImage_GetWidth(reading); ++x)
            FreeImage_GetScanLine(reading, int(y))[4 * x + FI_RGBA_ALPHA] = 0xFF;
}

// The loaded pixels are those of FreeImage's own reading, row by row.
void expect_pixels_of(FIBITMAP* loaded, FIBITMAP* reference)
{
    unsigned const height = FreeImage_GetHeight(reference);
    EXPECT_EQ(FreeImage_GetWidth(loaded), FreeImage_GetWidth(reference));
    EXPECT_EQ(FreeImage_GetHeight(loaded), height);
    EXPECT_EQ(FreeImage_GetBPP(loaded), FreeImage_GetBPP(reference));
    bool const comparable
        = FreeImage_GetHeight(loaded) == height && FreeImage_GetLine(loaded) == FreeImage_GetLine(reference);
    int differing = 0;
    for (unsigned y = 0; comparable && y < height; ++y)
        differing += std::memcmp(FreeImage_GetScanLine(loaded, int(y)), FreeImage_GetScanLine(reference, int(y)),
                         FreeImage_GetLine(loaded))
            != 0;
    EXPECT_EQ(differing, 0);
}

// The pre-check held to the image library's readers: valid files of every
// format the loader accepts, written by every independent writer there is for
// it (tools/valid_images), load with the size and pixels FreeImage itself
// reads from the same bytes, save for the alpha its TIFF reader makes up. What
// FreeImage does not read is refused, and pictures below 8 bits are refused
// as such once FreeImage has read them. BMPs, whose headers and codings
// FreeImage's reader refuses or misreads, are held to ImageMagick
// (bmp_decode_test.cpp).
TEST_F(image_load, valid_files_load_as_the_image_library_reads_them)
{
    QDir const folder(TW_TEST_DATA_DIR "/images/valid");
    QStringList const names = folder.entryList(QDir::Files);
    EXPECT_GE(names.size(), 216);
    for (QString const& name : names) {
        if (name.startsWith("bmp-"))
            continue;
        SCOPED_TRACE(name.toStdString());
        QString const file = folder.filePath(name);
        tw_test::freeimage_read const reference = tw_test::freeimage_reading(tw_test::file_contents(file), name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        hv::image_freeimage const store(file.toStdString());
        testing::internal::GetCapturedStdout();
        std::string const err = testing::internal::GetCapturedStderr();
        if (!reference.pixels) {
            EXPECT_FALSE(store);
            continue;
        }
        if (reference.bits < 8) {
            EXPECT_FALSE(store);
            EXPECT_EQ(store.load_refusal(), hv::image_refusal::unsupported);
        } else if (!store) {
            ADD_FAILURE() << "refused: " << err;
        } else {
            opaque_where_alpha_is_made_up(name, reference.pixels);
            expect_pixels_of(store.get_bitmap(), reference.pixels);
        }
        FreeImage_Unload(reference.pixels);
    }
}

// A file refused for this reason at once: no session stopped for it.
void expect_refused_at_once(QString const& file, hv::image_refusal refusal)
{
    freeimage img;
    bool loaded = true;
    output const printed = load_capturing(img, file, loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(img.impl.load_refusal(), refusal);
    EXPECT_TRUE(no_session_stopped(printed)) << printed.err;
}

// Well-formed files of layouts no reader here takes are not supported: SGI
// files of 16-bit channels (FreeImage's reader takes 8-bit ones, RGBA among
// them) and portable arbitrary maps (FreeImage has no reader). The same
// files cut short are damaged.
TEST_F(image_load, layouts_no_reader_takes_are_unsupported_unless_cut_short)
{
    for (char const* name : { "sgi-ffmpeg-rgb16.sgi", "sgi-ffmpeg-rgba16.sgi", "sgi-imagemagick-rgba16.sgi",
             "pam-imagemagick-rgba.pam", "pam-netpbm-rgb.pam" }) {
        SCOPED_TRACE(name);
        QByteArray const bytes = tw_test::file_contents(TW_TEST_DATA_DIR "/images/valid/" + QString(name));
        tw_test::write_text(path(name), bytes);
        expect_refused_at_once(path(name), hv::image_refusal::unsupported);
        tw_test::write_text(path(name), bytes.chopped(3));
        expect_refused_at_once(path(name), hv::image_refusal::damaged);
    }
}

// PICT files load as the image library reads them, by their signature or,
// for version 1, by their name; a file that would make its reader write past
// a buffer, read past the end or go round in circles is refused at once.
TEST_F(image_load, pict_files_load_when_sound_and_are_refused_otherwise)
{
    tw_test::pict_layout const indexed;
    tw_test::pict_layout direct;
    direct.direct = true;
    tw_test::pict_layout wide;
    wide.width = 300;
    wide.height = 3;
    tw_test::pict_layout region;
    region.region = true;
    for (tw_test::pict_layout const& layout : { indexed, direct, wide, region }) {
        SCOPED_TRACE(testing::Message() << layout.width << (layout.direct ? " direct" : " indexed")
                                        << (layout.region ? " region" : ""));
        tw_test::write_text(path("sound.pict"), tw_test::pict_file(layout));
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, path("sound.pict"), loaded);
        ASSERT_TRUE(loaded) << o.err;
        ASSERT_EQ(img.width(), layout.width);
        ASSERT_EQ(img.height(), layout.height);
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
                ASSERT_EQ(img.get(x, y), hv::pixel_argb(tw_test::pict_colour(layout, x, y))) << x << ", " << y;
    }

    // Version 1 has no signature: a 1-bit PackBitsRect 64 pixels wide, after
    // a short comment; FreeImage gives its bits two tones.
    QByteArray version_1 = QByteArray(512, '\0')
        + QByteArray::fromHex("0000 0000000000020040 1101 a00082 98 0008"
                              "0000000000020040 0000000000020040 0000000000020040 0000"
                              "09 07f00faa55ff00817e 02 f9ff ff");
    tw_test::write_text(path("version_1.pict"), version_1);
    freeimage bits;
    bool loaded = false;
    output const o = load_capturing(bits, path("version_1.pict"), loaded);
    ASSERT_TRUE(loaded) << o.err;
    EXPECT_EQ(bits.width(), 64);
    EXPECT_EQ(bits.height(), 2);
    hv::pixel_argb const set = bits.get(0, 0);
    hv::pixel_argb const clear = bits.get(4, 0);
    EXPECT_NE(set, clear);
    for (int x : { 1, 2, 3, 12, 13, 14, 15, 63 })
        EXPECT_EQ(bits.get(x, 1), set) << x;
    for (int x : { 5, 6, 7, 8, 9, 10, 11, 40 })
        EXPECT_EQ(bits.get(x, 0), clear) << x;

    tw_test::pict_layout table;
    table.colours = 300;
    tw_test::pict_layout long_row;
    long_row.rows.assign(6, QByteArray::fromHex("07 0101010101010101 8102"));
    tw_test::pict_layout beyond_file;
    beyond_file.width = 2000;
    beyond_file.missing_rows = 2000;
    // One whole row of 2000 direct pixels in run packets, then empty rows that
    // repeat it: 12 MB of pixels stated in 4 kB.
    tw_test::pict_layout empty_rows;
    empty_rows.direct = true;
    empty_rows.width = empty_rows.height = 2000;
    empty_rows.rows.assign(2000, QByteArray());
    for (int packet = 0; packet < 46; ++packet)
        empty_rows.rows[0] += QByteArray::fromHex("8100");
    empty_rows.rows[0] += QByteArray::fromHex("9100");
    // Opcodes start after the preamble, the frame and the version header:
    // a short comment, then an opcode whose 32-bit length leads back to it.
    QByteArray const sound = tw_test::pict_file(indexed);
    QByteArray const backwards = sound.left(552) + QByteArray::fromHex("00a00000 8100fffffff6") + sound.mid(552);
    QString const fixtures = TW_TEST_DATA_DIR "/fuzz/image_memory/";
    struct hostile {
        char const* name;
        QByteArray bytes;
    };
    for (hostile const& h :
        { hostile { "heap-overflow.pict", tw_test::file_contents(fixtures + "hostile-pict-heap-overflow.pict") },
            hostile { "zeros.pict", tw_test::file_contents(fixtures + "hostile-zeros-hang.pict") },
            hostile { "table-of-300.pict", tw_test::pict_file(table) },
            hostile { "long-row.pict", tw_test::pict_file(long_row) },
            hostile { "bounds-beyond-file.pict", tw_test::pict_file(beyond_file) },
            hostile { "empty-rows.pict", tw_test::pict_file(empty_rows) },
            hostile { "length-backwards.pict", backwards } }) {
        SCOPED_TRACE(h.name);
        tw_test::write_text(path(h.name), h.bytes);
        expect_refused_at_once(path(h.name), hv::image_refusal::damaged);
    }
}

QByteArray iff_chunk(char const* kind, QByteArray const& data)
{
    return kind + tw_test::be32(uint32_t(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray iff_form(char const* type, QByteArray const& chunks)
{
    return "FORM" + tw_test::be32(uint32_t(4 + chunks.size())) + type + chunks;
}

// A bitmap header of 8 x 2 pixels.
QByteArray iff_header(int planes, int masking, int compression)
{
    return tw_test::be16(8) + tw_test::be16(2) + QByteArray(4, '\0') + char(planes) + char(masking) + char(compression)
        + QByteArray(7, '\0') + tw_test::be16(8) + tw_test::be16(2);
}

// IFF files load when the image library's reader can walk them to their
// body and decode every row within it; a chunk beyond its FORM or the file
// (which sends the reader round for good), a second bitmap header, a packet
// past its row (which the reader writes past its bitmap) or a body that ends
// early (where it can spin) is refused at once.
TEST_F(image_load, iff_files_load_when_sound_and_are_refused_otherwise)
{
    QByteArray const header = iff_chunk("BMHD", iff_header(8, 0, 1));
    QByteArray const palette = iff_chunk("CMAP", QByteArray(48, '\x40'));
    QByteArray const row = QByteArray::fromHex("07 0001020304050607");
    QByteArray const body = iff_chunk("BODY", row + row);
    QByteArray const sound = iff_form("PBM ", header + palette + body);
    // Two planes and a mask plane of 16 bits each per row, raw or packed.
    QByteArray const planes = QByteArray::fromHex("f000 0ff0 ff00");
    QByteArray const planar
        = iff_form("ILBM", iff_chunk("BMHD", iff_header(2, 1, 0)) + palette + iff_chunk("BODY", planes + planes));
    QByteArray const packed_planes = QByteArray::fromHex("05 f0000ff0ff00");
    QByteArray const packed_planar = iff_form(
        "ILBM", iff_chunk("BMHD", iff_header(2, 1, 1)) + palette + iff_chunk("BODY", packed_planes + packed_planes));
    for (QByteArray const& bytes : { sound, planar, packed_planar }) {
        tw_test::write_text(path("sound.iff"), bytes);
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, path("sound.iff"), loaded);
        EXPECT_TRUE(loaded) << o.err;
        EXPECT_EQ(img.width(), 8);
        EXPECT_EQ(img.height(), 2);
    }

    QByteArray form_beyond_file = sound;
    form_beyond_file.replace(4, 4, tw_test::be32(uint32_t(sound.size())));
    QByteArray chunk_beyond_form = sound;
    chunk_beyond_form.replace(16, 4, tw_test::be32(0x01000000));
    struct hostile {
        char const* name;
        QByteArray bytes;
        hv::image_refusal refusal;
    };
    for (hostile const& h :
        { hostile { "chunk-size-hang.iff",
              tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-iff-chunk-size-hang.iff"),
              hv::image_refusal::damaged },
            hostile { "chunk-beyond-form.iff", chunk_beyond_form, hv::image_refusal::damaged },
            hostile { "form-beyond-file.iff", form_beyond_file, hv::image_refusal::damaged },
            hostile { "no-body.iff", iff_form("PBM ", header + palette), hv::image_refusal::damaged },
            hostile {
                "two-headers.iff", iff_form("PBM ", header + header + palette + body), hv::image_refusal::damaged },
            hostile { "palette-first.iff", iff_form("PBM ", palette + header + body), hv::image_refusal::damaged },
            hostile { "short-header.iff",
                iff_form("PBM ", iff_chunk("BMHD", iff_header(8, 0, 1).left(16)) + palette + body),
                hv::image_refusal::damaged },
            hostile { "packet-past-row.iff",
                iff_form("PBM ",
                    header + palette + iff_chunk("BODY", QByteArray(1, '\x7f') + QByteArray(128, '\x01') + row)),
                hv::image_refusal::damaged },
            hostile { "ends-in-no-op.iff",
                iff_form("PBM ", header + palette + iff_chunk("BODY", row + QByteArray(1, '\x80'))),
                hv::image_refusal::damaged },
            hostile { "planar-packet-past-row.iff",
                iff_form("ILBM",
                    iff_chunk("BMHD", iff_header(2, 1, 1)) + palette
                        + iff_chunk("BODY", QByteArray::fromHex("07 f0000ff0ff000000") + packed_planes)),
                hv::image_refusal::damaged },
            hostile { "nine-planes.iff", iff_form("ILBM", iff_chunk("BMHD", iff_header(8, 1, 0)) + palette + body),
                hv::image_refusal::unsupported },
            hostile { "other-coding.iff", iff_form("PBM ", iff_chunk("BMHD", iff_header(8, 0, 2)) + palette + body),
                hv::image_refusal::unsupported } }) {
        SCOPED_TRACE(h.name);
        tw_test::write_text(path(h.name), h.bytes);
        expect_refused_at_once(path(h.name), h.refusal);
    }
}

// ImageMagick's PICT of an RGBA picture 61 pixels wide counts its rows' bytes
// in words, where the image library's reader takes a byte: the reader makes of
// it an empty row and a whole one by turns, and shows its line buffer for the
// empty rows, the first time before anything was written there. The picture
// loads as the reader reads it, with that first row cleared.
TEST_F(image_load, an_rgba_pict_loads_as_the_image_library_reads_it)
{
    QString const file = TW_TEST_DATA_DIR "/images/pict-rgba-valid.pict";
    tw_test::freeimage_read const read = tw_test::freeimage_reading(tw_test::file_contents(file), file);
    ASSERT_NE(read.pixels, nullptr);
    freeimage img;
    bool loaded = false;
    output const o = load_capturing(img, file, loaded);
    ASSERT_TRUE(loaded) << o.err;
    ASSERT_EQ(img.width(), 61);
    ASSERT_EQ(img.height(), 45);
    ASSERT_EQ(img.bytes_per_pixel(), 4);
    EXPECT_EQ(std::count(img.row(0), img.row(0) + 61 * 4, 0), 61 * 4);
    for (int y = 1; y < 45; ++y)
        EXPECT_EQ(std::memcmp(img.row(y), FreeImage_GetScanLine(read.pixels, y), 61 * 4), 0) << "row " << y;
    // Rows 1 and 2 are the file's first row, with its alpha ramp.
    EXPECT_EQ(std::memcmp(img.row(1), img.row(2), 61 * 4), 0);
    EXPECT_EQ(img.get(0, 1).a(), 0);
    EXPECT_EQ(img.get(1, 1).a(), 4);
    FreeImage_Unload(read.pixels);
}

// An image whose stated size does not fit in memory is refused before it is
// decoded, whatever its format; a TIFF also by the size of its stored samples.
TEST_F(image_load, a_stated_size_beyond_memory_is_refused)
{
    QString const file = path("sixteen.png");
    ASSERT_TRUE(save(bitmap_24(16, 16, 1, 2, 3), FIF_PNG, file));
    uint64_t const memory = hv::largest_image_bytes();
    EXPECT_GT(memory, uint64_t(1) << 28);
    // 256 pixels of 3 bytes as decoded and 8 as working pixels: 2816 bytes.
    for (auto const& [limit, loads] : { std::pair<uint64_t, bool> { 2815, false }, { 2816, true } }) {
        hv::set_largest_image_bytes(limit);
        freeimage img;
        bool loaded = !loads;
        load_capturing(img, file, loaded);
        EXPECT_EQ(loaded, loads) << limit;
    }
    hv::set_largest_image_bytes(memory);

    // A TIFF counts by its samples as stored: 45576 x 6 pixels of 8001
    // 16-bit samples, which FreeImage would read into strips of gigabytes, in
    // 270 bytes; the same with the samples tag repeated, where the first one
    // counts. A sound 16-bit RGBA TIFF still loads under the same limit.
    QString const rgba16 = path("rgba16.tif");
    ASSERT_TRUE(save(FreeImage_AllocateT(FIT_RGBA16, 64, 48), FIF_TIFF, rgba16));
    hv::set_largest_image_bytes(uint64_t(1) << 26);
    for (auto const& [file, loads] : { std::pair<QString, bool> { TW_TEST_DATA_DIR "/images/many_samples.tif", false },
             { TW_TEST_DATA_DIR "/images/many_samples_repeated_tag.tif", false },
             { rgba16, true } }) {
        SCOPED_TRACE(file.toStdString());
        long const peak_before = peak_memory_kb();
        freeimage img;
        bool loaded = !loads;
        load_capturing(img, file, loaded);
        EXPECT_EQ(loaded, loads);
        EXPECT_LT(peak_memory_kb() - peak_before, 256 * 1024);
    }
    hv::set_largest_image_bytes(memory);

    EXPECT_TRUE(hv::stated_size_fits(4000, 4000, 32));
    EXPECT_FALSE(hv::stated_size_fits(uint64_t(1) << 31, 1, 8));
    EXPECT_FALSE(hv::stated_size_fits(1 << 20, 1 << 20, 8));
    EXPECT_TRUE(hv::stated_size_fits(0, 0, 128));
}

// The JPEG whose first EXIF directory states 65535 entries in a segment of
// 116 bytes loads without FreeImage's copy of that segment, with the pixels
// a plain libjpeg decode gives, and ExifTool still reads what it can of its
// tags.
TEST_F(image_load, a_jpeg_with_a_wild_exif_directory_loads_without_it)
{
    QString const file = TW_TEST_DATA_DIR "/images/exif-wild-read.jpg";
    freeimage img;
    bool loaded = false;
    output const o = load_capturing(img, file, loaded);
    ASSERT_TRUE(loaded) << o.err;
    ASSERT_EQ(img.width(), 61);
    ASSERT_EQ(img.height(), 45);
    for (FREE_IMAGE_MDMODEL model : { FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_MAKERNOTE, FIMD_EXIF_RAW })
        EXPECT_EQ(FreeImage_GetMetadataCount(model, img.impl.get_bitmap()), 0u) << model;
    EXPECT_EQ(img.exif_tags["ExifByteOrder"], "Big-endian (Motorola, MM)");

    QByteArray const bytes = tw_test::file_contents(file);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(
        &cinfo, reinterpret_cast<unsigned char const*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(std::size_t(cinfo.output_width) * 4);
    int wrong = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        int const y = int(cinfo.output_scanline);
        JSAMPROW rows[] = { row.data() };
        jpeg_read_scanlines(&cinfo, rows, 1);
        wrong += std::memcmp(img.row(y), row.data(), row.size()) != 0;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_EQ(wrong, 0);
}

struct bound_case {
    char const* name;
    QByteArray bytes;
    bool loads;
};

// A load of the bytes written as the file, with what it printed and how much
// the process grew meanwhile.
struct measured_load {
    bool loaded = false;
    output printed;
    long growth_kb = 0;
};

measured_load load_measured(freeimage& img, QString const& file, QByteArray const& bytes)
{
    tw_test::write_text(file, bytes);
    measured_load m;
    tw_test::memory_peak peak;
    EXPECT_TRUE(peak.restart());
    m.printed = load_capturing(img, file, m.loaded);
    m.growth_kb = peak.growth_kb();
    return m;
}

// Each file, written in turn under the one name, loads or is refused as
// damaged by the checks, before a decoder reads it, and without a large
// allocation.
void expect_held_to_bounds(QString const& file, std::initializer_list<bound_case> cases)
{
    for (bound_case const& c : cases) {
        SCOPED_TRACE(c.name);
        freeimage img;
        measured_load const m = load_measured(img, file, c.bytes);
        EXPECT_EQ(m.loaded, c.loads);
        EXPECT_EQ(img.impl.load_refusal(), c.loads ? hv::image_refusal::none : hv::image_refusal::damaged);
        if (!c.loads) {
            EXPECT_TRUE(refused_by_the_checks(m.printed, file)) << m.printed.err;
        }
        EXPECT_LT(m.growth_kb, 16 * 1024);
    }
}

// The JPEG bound counts the entropy-coded data of the scans alone, and a
// file with more scans than a sound one holds is refused at once; sound
// files padded the same ways still load.
TEST_F(image_load, jpeg_bounds_count_the_scans_and_their_data)
{
    QByteArray const stated
        = tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-stated-16000x16000.jpg");
    QByteArray const sound = tw_test::detailed_jpeg(false);
    QByteArray comments;
    for (int i = 0; i < 8; ++i)
        comments += tw_test::jpeg_segment(0xFE, QByteArray(65000, 'c'));
    QByteArray const progressive = tw_test::detailed_jpeg(false, {}, JPEG_PROGRESSIVE | 90);
    ASSERT_EQ(progressive.count("\xFF\xDA"), 10);
    // The last scan, with its table, repeated until the file has `scans`.
    auto const scans = [&progressive](int count) {
        int const scan = progressive.lastIndexOf("\xFF\xDA");
        int const table = progressive.lastIndexOf("\xFF\xC4", scan);
        QByteArray const last = progressive.mid(table, progressive.size() - 2 - table);
        return progressive.chopped(2) + last.repeated(count - 10) + progressive.right(2);
    };
    expect_held_to_bounds(path("bound.jpg"),
        { bound_case { "stated 16000 x 16000, zeros after its end", stated + QByteArray(500000, '\0'), false },
            bound_case { "sound, zeros after its end", sound + QByteArray(500000, '\0'), true },
            bound_case { "sound, comments before its frame", sound.left(2) + comments + sound.mid(2), true },
            bound_case { "100 scans", scans(100), true }, bound_case { "101 scans", scans(101), false } });
}

// A PNG's chunks are held to the file, in an icon too, and only its image data
// counts against its stated size: what follows the end chunk holds no
// picture. Such files are refused by the checks; sound ones so laid out load.
TEST_F(image_load, png_chunks_are_held_to_the_file)
{
    QString const hostile = TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-png-";
    QByteArray const past_end = tw_test::file_contents(hostile + "chunk-length-past-end.png");
    QByteArray const stated = tw_test::file_contents(hostile + "stated-16000-for-padding.png");
    QByteArray const sound = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const zeros(800000, '\0');
    expect_held_to_bounds(path("bound.png"),
        { bound_case { "chunk past the end, in an icon", tw_test::png_in_icon(past_end), false },
            bound_case { "stated 16000 x 16000, zeros after its end", stated + zeros, false },
            bound_case { "sound, zeros after its end", sound + zeros, true },
            bound_case { "sound, in an icon", tw_test::png_in_icon(sound), true } });
}

// A sound picture whose metadata passes the bound, inflated or in a flood of
// small text chunks, loads small and without the stall of inflating or
// keeping it all (25 s for the 300 MB comment, a minute for the flood), as
// the window loads it: FreeImage's reader is handed it without the text past
// the bound, and ExifTool, which would inflate or keep all of it first, is
// not asked for its tags. Metadata within the bound is kept and its tags are
// read.
TEST_F(image_load, png_metadata_past_the_bound_is_left_out)
{
    QByteArray const sound = tw_test::flat_picture(16, FIF_PNG);
    // Each within the most libpng inflates of one chunk; together far more.
    QByteArray const stream = qCompress(QByteArray(7900000, 'x'), 9).mid(4);
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += tw_test::png_chunk("zTXt", "Comment" + QByteArray::number(i) + QByteArray(2, '\0') + stream);
    QByteArray const profile = tw_test::png_chunk(
        "iCCP", "icc" + QByteArray(2, '\0') + qCompress(QByteArray(int(hv::png_metadata_bound) + 1, '\0')).mid(4));
    // A million text chunks of ten bytes: ExifTool keeps each as a tag.
    QByteArray const text_flood
        = tw_test::png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + "ab").repeated(1000000);
    struct file_case {
        char const* name;
        QByteArray bytes;
        int width;
        // The text FreeImage keeps: the first comment within the bound;
        // none of the fixture's, whose two dates follow its comment, past
        // the bound.
        unsigned comments;
        bool tags_read;
    };
    for (file_case const& c :
        { file_case { "comment-300mb.png",
              tw_test::file_contents(TW_TEST_DATA_DIR "/images/png-ztxt-300mb-comment-valid.png"), 37, 0, false },
            file_case { "many-comments.png", tw_test::png_with_chunks(sound, many), 16, 1, false },
            file_case { "profile.png", tw_test::png_with_chunks(sound, profile), 16, 0, false },
            file_case { "text-flood.png", tw_test::png_with_chunks(sound, text_flood), 16, 1, false },
            file_case { "comment.png",
                tw_test::png_with_chunks(sound, tw_test::png_compressed_text("Comment", "a note")), 16, 1, true } }) {
        SCOPED_TRACE(c.name);
        freeimage img;
        measured_load const m = load_measured(img, path(c.name), c.bytes);
        ASSERT_TRUE(m.loaded) << m.printed.err;
        EXPECT_LT(m.growth_kb, 64 * 1024);
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, img.impl.get_bitmap()), c.comments);
        EXPECT_EQ(img.tags_unread, !c.tags_read);
        EXPECT_EQ(img.exif_tags.count("FileType"), c.tags_read ? 1u : 0u);
        if (c.tags_read) {
            EXPECT_EQ(img.exif_tags["Comment"], "a note");
        } else {
            EXPECT_NE(m.printed.out.find("its tags are not read"), std::string::npos) << m.printed.out;
        }
    }
}

// A file of many tiny parts, in each format whose metadata is bounded, loads
// the picture of the file without them, without those past the bound (the
// last JPEG comment FreeImage keeps is the last within it, a GIF's comments
// as many as a file may have, the transparency of a GIF's graphic control
// extension past it kept) and without ExifTool's tags, which would take it
// seconds or minutes. A file of a few parts keeps them all, and its tags are
// read; so are those of an animation of 50,000 frames as ffmpeg writes it,
// a GIF's control extension or a PNG's control chunk before every frame, as
// ExifTool walks each frame with its control in about a second.
TEST_F(image_load, files_of_many_tiny_parts_load_without_them)
{
    int const most = int(hv::png_metadata_most_parts);
    auto const comments = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += tw_test::jpeg_segment(0xFE, "comment " + QByteArray::number(i));
        return out;
    };
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const empty_data = tw_test::png_chunk("IDAT", {});
    QByteArray const gif_comment = tw_test::gif_extension(0xFE, "c");
    QByteArray const transparent = tw_test::gif_transparent_zero();
    struct file_case {
        char const* name;
        QByteArray bytes;
        QByteArray plain;
        // FreeImage's comments: how many, and the first one's value.
        unsigned comments;
        char const* comment;
        bool tags_read;
    };
    for (file_case const& c : {
             file_case { "comments.jpg", tw_test::detailed_jpeg(false, comments(6000)), tw_test::detailed_jpeg(false),
                 1, "comment 4095", false },
             file_case { "few-comments.jpg", tw_test::detailed_jpeg(false, comments(10)), tw_test::detailed_jpeg(false),
                 1, "comment 9", true },
             file_case { "private-chunks.png",
                 tw_test::png_with_chunks(png, tw_test::png_chunk("tiNy", {}).repeated(800000)), png, 0, nullptr,
                 false },
             file_case { "empty-data.png", png.chopped(12) + empty_data.repeated(800000) + png.right(12), png, 0,
                 nullptr, false },
             file_case { "comments.gif", tw_test::gif_with_blocks(gif_comment.repeated(6000) + transparent),
                 tw_test::gif_with_blocks(transparent), unsigned(most), "c", false },
             file_case { "few-comments.gif", tw_test::gif_with_blocks(gif_comment.repeated(10) + transparent),
                 tw_test::gif_with_blocks(transparent), 10, "c", true },
             file_case { "animation.gif", tw_test::gif_animation(50000), tw_test::gif_animation(1), 0, nullptr, true },
             file_case { "animation.png", tw_test::png_animation(png, 50000), png, 0, nullptr, true },
         }) {
        SCOPED_TRACE(c.name);
        freeimage plain;
        bool plain_loaded = false;
        tw_test::write_text(path("plain"), c.plain);
        load_capturing(plain, path("plain"), plain_loaded, true);
        ASSERT_TRUE(plain_loaded);
        freeimage img;
        bool loaded = false;
        tw_test::write_text(path(c.name), c.bytes);
        output const printed = load_capturing(img, path(c.name), loaded);
        ASSERT_TRUE(loaded) << printed.err;
        ASSERT_EQ(img.width(), plain.width());
        ASSERT_EQ(img.height(), plain.height());
        EXPECT_EQ(std::memcmp(img.row(0), plain.row(0), std::size_t(plain.width()) * 4), 0);
        FIBITMAP* const bitmap = img.impl.get_bitmap();
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, bitmap), c.comments);
        if (c.comment) {
            FITAG* tag = nullptr;
            FIMETADATA* const first = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
            ASSERT_NE(first, nullptr);
            FreeImage_FindCloseMetadata(first);
            EXPECT_STREQ(static_cast<char const*>(FreeImage_GetTagValue(tag)), c.comment);
        }
        EXPECT_EQ(img.tags_unread, !c.tags_read);
        EXPECT_EQ(img.exif_tags.count("FileType"), c.tags_read ? 1u : 0u);
        EXPECT_EQ(printed.out.find("its tags are not read") == std::string::npos, c.tags_read) << printed.out;
    }
}

// A 40 x 24 PNG of FreeImage's with a different colour in every column and
// row, and `chunks` after its header.
QByteArray detailed_png(QByteArray const& chunks)
{
    FIBITMAP* dib = FreeImage_Allocate(40, 24, 24);
    for (int y = 0; y < 24; ++y)
        for (unsigned x = 0; x < FreeImage_GetLine(dib); ++x)
            FreeImage_GetScanLine(dib, y)[x] = BYTE(x * 7 + y * 13);
    return tw_test::png_with_chunks(tw_test::saved_and_unloaded(dib, FIF_PNG, 0), chunks);
}

// A photo whose metadata passes the bound, whose tags ExifTool is therefore
// not asked for, still stands as its file says: turned clockwise by the
// orientation of its EXIF, which FreeImage's reader was given (a JPEG's
// first segment) or the loader read (a PNG's eXIf), with the EXIF the reader
// kept. Its tags stay unread, and the console says which the photo keeps:
// those its reader was given, before the bound. An orientation past the bound,
// which no reader is given, is not known: that photo stays as stored.
TEST_F(image_load, past_the_metadata_bound_a_photo_stands_as_its_file_states)
{
    QByteArray const exif = tw_test::exif_of_camera("ProbeCam", 6);
    QByteArray const texts = tw_test::png_chunk("tEXt", QByteArray("Comment\0n", 9)).repeated(5000);
    std::vector<tw_test::photo_past_the_bound> photos = tw_test::photos_past_the_bound();
    photos.push_back({ "text.png", detailed_png(tw_test::png_chunk("eXIf", exif) + texts), true, nullptr });
    std::map<std::string, std::string> const kept { { "fixture.jpg", ", except the EXIF and comments" },
        { "extended-xmp.jpg", ", except the EXIF and XMP" }, { "exif-past-the-bound.jpg", ", except the comments" },
        { "text.png", ", except the comments" } };
    for (tw_test::photo_past_the_bound const& c : photos) {
        SCOPED_TRACE(c.name);
        tw_test::write_text(path(c.name), c.bytes);
        freeimage plain;
        bool loaded = false;
        load_capturing(plain, path(c.name), loaded, true);
        ASSERT_TRUE(loaded);
        freeimage img;
        output const printed = load_capturing(img, path(c.name), loaded);
        ASSERT_TRUE(loaded) << printed.err;
        std::string const line = (path(c.name)
                                     + ": its metadata passes 8 MB or 4096 parts, or its parts are more "
                                       "than ExifTool walks in time; its tags are not read")
                                     .toStdString()
            + kept.at(c.name) + " its decoder read before the bound, which the picture keeps.\n";
        EXPECT_NE(printed.out.find(line), std::string::npos) << printed.out;
        EXPECT_TRUE(img.tags_unread);
        EXPECT_EQ(img.exif_tags["Orientation"], c.turned ? "Rotate 90 CW" : "");
        int const w = plain.width();
        int const h = plain.height();
        ASSERT_EQ(img.width(), c.turned ? h : w);
        ASSERT_EQ(img.height(), c.turned ? w : h);
        // Turned clockwise, the stored bottom-left pixel is the top-left one.
        EXPECT_EQ(std::memcmp(img.row(0), plain.row(c.turned ? h - 1 : 0), 4), 0);
        FITAG* make = nullptr;
        FreeImage_GetMetadata(FIMD_EXIF_MAIN, img.impl.get_bitmap(), "Make", &make);
        std::string const kept = make ? static_cast<char const*>(FreeImage_GetTagValue(make)) : "";
        EXPECT_EQ(kept, c.make ? c.make : "");
    }
}

// A PNG of 3 x 2 black pixels of the given depth and colour type, with
// `chunks` before its image data, after a palette of two entries (#102030,
// #A0B0C0) where the colour type has one.
QByteArray png_of(int depth, int colour_type, QByteArray const& chunks)
{
    int const samples[] = { 1, 0, 3, 1, 2, 0, 4 };
    int const row_bytes = (3 * samples[colour_type] * depth + 7) / 8;
    char const header[] = { 0, 0, 0, 3, 0, 0, 0, 2, char(depth), char(colour_type), 0, 0, 0 };
    QByteArray const palette
        = colour_type == 3 ? tw_test::png_chunk("PLTE", QByteArray("\x10\x20\x30\xA0\xB0\xC0", 6)) : QByteArray();
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + tw_test::png_chunk("IHDR", QByteArray(header, 13)) + palette + chunks
        + tw_test::png_chunk("IDAT", qCompress(QByteArray(2 * (1 + row_bytes), '\0')).mid(4))
        + tw_test::png_chunk("IEND", {});
}

// A PNG's background colour loads in 8-bit levels whatever the picture's
// depth: a grey level below 8 bits scaled to 8 (FreeImage's reader gives it
// as it is), a 16-bit level narrowed to the nearest (that reader gives none),
// a palette entry as that reader looks it up. A chunk libpng leaves out
// states none.
TEST_F(image_load, a_png_background_colour_loads_in_eight_bit_levels)
{
    auto const background
        = [](char const* levels, int size) { return tw_test::png_chunk("bKGD", QByteArray(levels, size)); };
    auto const fixture
        = [](char const* name) { return tw_test::file_contents(TW_TEST_DATA_DIR "/images/" + QString(name)); };
    // Nearer to 0x13 than to its high byte.
    QByteArray const grey16 = background("\x12\xFF", 2);
    QByteArray broken_sum = background("\0\x40\0\x50\0\x60", 6);
    broken_sum[broken_sum.size() - 1] = char(broken_sum.back() ^ 1);
    struct background_case {
        char const* name;
        QByteArray bytes;
        // 0xRRGGBB; -1 for none.
        long colour;
    };
    for (background_case const& c :
        { background_case { "grey, 2 bits, level 1", fixture("png-grey2-background-1.png"), 0x555555 },
            background_case { "RGB, 16 bits", fixture("png-rgb16-background.png"), 0x123456 },
            background_case { "RGB, 8 bits, with tRNS", fixture("rgb-trns-with-background.png"), 0xFFFFFF },
            background_case { "grey, 8 bits", png_of(8, 0, background("\0\x80", 2)), 0x808080 },
            background_case { "grey, 16 bits", png_of(16, 0, grey16), 0x131313 },
            background_case { "grey and alpha, 16 bits", png_of(16, 4, grey16), 0x131313 },
            background_case { "RGBA, 16 bits", png_of(16, 6, background("\x00\x7F\x80\x80\xFF\xFF", 6)), 0x0080FF },
            background_case { "palette, entry 1", png_of(8, 3, background("\x01", 1)), 0xA0B0C0 },
            background_case { "grey, 2 bits, level 4", png_of(2, 0, background("\0\x04", 2)), -1 },
            background_case { "RGB, 8 bits, a level past 255", png_of(8, 2, background("\x01\0\0\0\0\0", 6)), -1 },
            background_case { "RGB, 8 bits, a broken checksum", png_of(8, 2, broken_sum), -1 },
            background_case { "RGB, 8 bits, after a broken one",
                png_of(8, 2, broken_sum + background("\0\x40\0\x50\0\x61", 6)), 0x405061 },
            background_case { "grey, 16 bits, none", png_of(16, 0, {}), -1 } }) {
        SCOPED_TRACE(c.name);
        QString const file = path("background.png");
        tw_test::write_text(file, c.bytes);
        freeimage img;
        bool loaded = false;
        load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded);
        RGBQUAD stated {};
        long colour = -1;
        if (FreeImage_GetBackgroundColor(img.impl.get_bitmap(), &stated))
            colour = long(stated.rgbRed) << 16 | long(stated.rgbGreen) << 8 | stated.rgbBlue;
        EXPECT_EQ(colour, c.colour) << std::hex << colour;
    }
}

// A grey TIFF with alpha as its one extra sample of the given kind, written
// by libtiff uncompressed: in strips of 4 rows or tiles of 16 x 16, the grey
// and the alpha interleaved or plane by plane, black or white at zero.
struct grey_alpha_tiff {
    int bits;
    uint16_t alpha;
    bool tiled;
    bool planes;
    bool white_is_zero;
};

// Sample c (0 grey, 1 alpha) of pixel (x, y): every 8-bit value in turn,
// 16-bit ones spread over all the words; associated grey no more than its
// alpha, as premultiplied colours are.
int grey_alpha_sample(grey_alpha_tiff const& t, int c, int x, int y)
{
    int const max = t.bits == 16 ? 65535 : 255;
    int const alpha = t.bits == 16 ? (x * 2801 + y * 7919) % 65536 : (x * 11 + y * 5) % 256;
    if (c == 1)
        return alpha;
    int grey = t.bits == 16 ? (x * 4099 + y * 1021) % 65536 : (x * 7 + y * 3) % 256;
    if (t.alpha == EXTRASAMPLE_ASSOCALPHA)
        grey = std::min(grey, alpha);
    return t.white_is_zero ? max - grey : grey;
}

bool write_grey_alpha_tiff(QString const& path, grey_alpha_tiff const& t, int w, int h)
{
    TIFF* const tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    int const side = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &t.alpha);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.white_is_zero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (t.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(side));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    }
    int const per_pixel = t.planes ? 1 : 2;
    // The samples of columns x0 .. x0 + width - 1 of row y into a piece.
    auto put_row = [&](std::vector<unsigned char>& piece, std::size_t at, int plane, int x0, int width, int y) {
        for (int x = x0; x < x0 + width; ++x)
            for (int c = t.planes ? plane : 0; c < (t.planes ? plane + 1 : 2); ++c, ++at) {
                auto const v = uint16_t(x < w && y < h ? grey_alpha_sample(t, c, x, y) : 0);
                if (t.bits == 16)
                    std::memcpy(piece.data() + 2 * at, &v, 2);
                else
                    piece[at] = static_cast<unsigned char>(v);
            }
    };
    bool ok = true;
    for (int plane = 0; plane < (t.planes ? 2 : 1); ++plane) {
        if (t.tiled) {
            std::vector<unsigned char> tile(std::size_t(side * side * per_pixel * t.bits / 8));
            for (int y0 = 0; y0 < h; y0 += side)
                for (int x0 = 0; x0 < w; x0 += side) {
                    for (int y = 0; y < side; ++y)
                        put_row(tile, std::size_t(y * side * per_pixel), plane, x0, side, y0 + y);
                    ok &= TIFFWriteTile(tif, tile.data(), uint32_t(x0), uint32_t(y0), 0, uint16_t(plane)) > 0;
                }
        } else {
            std::vector<unsigned char> row(std::size_t(w * per_pixel * t.bits / 8));
            for (int y = 0; y < h; ++y) {
                put_row(row, 0, plane, 0, w, y);
                ok &= TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) == 1;
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

// Sound TIFFs of the roads a TIFF takes: 16-bit RGB strips, and grey with
// alpha in 16-bit strips or 8-bit tiles plane by plane, through libtiff
// straight into the store; 8-bit RGB strips, 16-bit grey strips and 16-bit
// RGB tiles through FreeImage's reader. LZW-coded with a predictor, in strips
// of 8 rows or tiles of 16 x 16; the file names say which.
std::vector<QString> tiffs_of_every_road(QString const& folder)
{
    QString const rgb16 = QDir(folder).filePath("written_rgb16.tif");
    QString const rgb8 = QDir(folder).filePath("written_rgb8.tif");
    QString const grey16 = QDir(folder).filePath("written_grey16.tif");
    QString const grey_alpha8 = QDir(folder).filePath("written_grey_alpha8.tif");
    QString const grey_alpha16 = QDir(folder).filePath("written_grey_alpha16.tif");
    FIBITMAP* const textured = tw_test::textured_16(FIT_RGB16, 64, 48);
    if (!save(FreeImage_ConvertTo24Bits(textured), FIF_TIFF, rgb8, TIFF_NONE)
        || !save(FreeImage_ConvertToUINT16(textured), FIF_TIFF, grey16, TIFF_NONE)
        || !save(textured, FIF_TIFF, rgb16, TIFF_NONE)
        || !write_grey_alpha_tiff(grey_alpha8, { 8, EXTRASAMPLE_UNASSALPHA, false, false, false }, 64, 48)
        || !write_grey_alpha_tiff(grey_alpha16, { 16, EXTRASAMPLE_ASSOCALPHA, false, false, false }, 64, 48))
        return {};
    struct road {
        char const* name;
        QString const& from;
        QStringList layout;
    };
    QStringList const strips { "-c", "lzw:2", "-r", "8" };
    QStringList const tiles { "-c", "lzw:2", "-t", "-w", "16", "-l", "16" };
    QStringList const tiled_planes = tiles + QStringList { "-p", "separate" };
    std::vector<QString> files;
    for (road const& r : { road { "strips_rgb16.tif", rgb16, strips }, road { "strips_rgb8.tif", rgb8, strips },
             road { "strips_grey16.tif", grey16, strips }, road { "tiles_rgb16.tif", rgb16, tiles },
             road { "strips_grey_alpha16.tif", grey_alpha16, strips },
             road { "tiles_planes_grey_alpha8.tif", grey_alpha8, tiled_planes } }) {
        QString const file = QDir(folder).filePath(r.name);
        if (!tw_test::tiffcp(r.layout, r.from, file))
            return {};
        files.push_back(file);
    }
    return files;
}

// A TIFF whose pixels libtiff cannot read in full is refused at once on
// every road, where the image library's strip reader would fill the rest
// with black, transparency or another strip's rows (its tile reader gives
// up): a strip or tile beyond the end, LZW codes overwritten, the
// floating-point predictor on integer samples.
TEST_F(image_load, damaged_tiffs_are_refused_on_every_road)
{
    std::vector<QString> const sound = tiffs_of_every_road(dir.path());
    ASSERT_EQ(sound.size(), 6u);
    for (QString const& file : sound) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, file, loaded);
        EXPECT_TRUE(loaded) << o.err;
        std::vector<tw_test::damaged_tiff> const damaged = tw_test::damaged_tiffs(tw_test::file_contents(file));
        ASSERT_EQ(damaged.size(), 3u);
        for (tw_test::damaged_tiff const& d : damaged) {
            SCOPED_TRACE(d.damage);
            tw_test::write_text(path("damaged.tif"), d.bytes);
            expect_refused_at_once(path("damaged.tif"), hv::image_refusal::damaged);
        }
    }
}

// libtiff's errors about the metadata alone cost no pixels: a TIFF whose
// EXIF directory lies beyond the end loads, on every road, with the pixels
// of the sound file.
TEST_F(image_load, a_tiff_whose_exif_directory_is_lost_loads)
{
    std::vector<QString> const sound = tiffs_of_every_road(dir.path());
    ASSERT_EQ(sound.size(), 6u);
    for (QString const& file : sound) {
        SCOPED_TRACE(file.toStdString());
        freeimage reference;
        bool loaded = false;
        load_capturing(reference, file, loaded);
        ASSERT_TRUE(loaded);

        ASSERT_TRUE(tw_test::exiftool_write(file, { "-ExposureTime=1/250", "-Artist=Jane Roe" }));
        QByteArray lost = tw_test::file_contents(file);
        std::vector<tw_test::tiff_value> const exif = tw_test::tiff_values(lost, TIFFTAG_EXIFIFD);
        ASSERT_EQ(exif.size(), 1u);
        tw_test::set_tiff_value(lost, exif[0], uint32_t(lost.size() + 1000));
        tw_test::write_text(file, lost);

        freeimage img;
        output const o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.err;
        EXPECT_TRUE(tw_test::bytes_of(img) == tw_test::bytes_of(reference));
    }
}

// A 16 x 16 RGBA TIFF written by libtiff in strips of 4 rows or in one tile,
// its alpha of the given kind; pixel (x, y) holds the samples of entry
// (x + y) % 4, 8-bit values times 257 at 16 bits.
bool write_rgba_tiff(QString const& path, int bits, uint16_t alpha, bool tiled, int const (&samples)[4][4])
{
    TIFF* const tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    int const side = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(side));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(side));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(side));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    }
    std::vector<uint16_t> words;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int v : samples[(x + y) % 4])
                words.push_back(uint16_t(bits == 16 ? v * 257 : v));
    std::vector<uint8_t> bytes(words.begin(), words.end());
    auto* const data = bits == 16 ? reinterpret_cast<char*>(words.data()) : reinterpret_cast<char*>(bytes.data());
    tmsize_t const size = tmsize_t(words.size()) * (bits / 8);
    bool ok = true;
    if (tiled)
        ok = TIFFWriteEncodedTile(tif, 0, data, size) == size;
    else
        for (uint32_t strip = 0; strip < 4; ++strip)
            ok &= TIFFWriteEncodedStrip(tif, strip, data + strip * size / 4, size / 4) == size / 4;
    TIFFClose(tif);
    return ok;
}

// R, G, B, A of pixel (x, y) of a 4-byte or 8-byte store.
std::array<int, 4> rgba_at(freeimage const& img, int x, int y)
{
    if (img.bytes_per_pixel() == 8) {
        auto const* w = reinterpret_cast<uint16_t const*>(img.row(y)) + 4 * x;
        return { w[0], w[1], w[2], w[3] };
    }
    unsigned char const* b = img.row(y) + 4 * x;
    return { b[2], b[1], b[0], b[3] };
}

// Associated alpha (premultiplied colours) loads straight on every road, as
// everything after treats alpha: colour = round(colour x max / alpha),
// limited to max, 0 where alpha is 0. Unassociated and unspecified alpha
// stay as stored.
TEST_F(image_load, associated_alpha_loads_straight)
{
    int const stored[4][4] = { { 100, 50, 25, 128 }, { 7, 7, 7, 0 }, { 200, 10, 255, 100 }, { 1, 2, 3, 255 } };
    using rgba = std::array<int, 4>;
    rgba const straight8[4] = { { 199, 100, 50, 128 }, { 0, 0, 0, 0 }, { 255, 26, 255, 100 }, { 1, 2, 3, 255 } };
    rgba const straight16[4]
        = { { 51199, 25600, 12800, 32896 }, { 0, 0, 0, 0 }, { 65535, 6554, 65535, 25700 }, { 257, 514, 771, 65535 } };
    for (int bits : { 8, 16 })
        for (bool tiled : { false, true })
            for (uint16_t alpha : { EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED }) {
                QString const name = QString("%1_%2_%3.tif").arg(bits).arg(tiled ? "tiles" : "strips").arg(alpha);
                SCOPED_TRACE(name.toStdString());
                ASSERT_TRUE(write_rgba_tiff(path(name), bits, alpha, tiled, stored));
                freeimage img;
                bool loaded = false;
                output const o = load_capturing(img, path(name), loaded);
                ASSERT_TRUE(loaded) << o.err;
                ASSERT_EQ(img.bytes_per_pixel(), bits / 2);
                rgba expected[4];
                for (int i = 0; i < 4; ++i) {
                    for (int c = 0; c < 4; ++c)
                        expected[i][size_t(c)] = bits == 16 ? stored[i][c] * 257 : stored[i][c];
                    if (alpha == EXTRASAMPLE_ASSOCALPHA)
                        expected[i] = bits == 16 ? straight16[i] : straight8[i];
                    EXPECT_EQ(rgba_at(img, i, 0), expected[i]) << "entry " << i;
                }
                int wrong_pixels = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        wrong_pixels += rgba_at(img, x, y) != expected[(x + y) % 4];
                EXPECT_EQ(wrong_pixels, 0);
            }
}

// ImageMagick's associated alpha: a half-transparent colour loads as the
// colour it was, within the rounding of its premultiplied samples.
TEST_F(image_load, imagemagick_associated_alpha_loads_as_the_colour_it_was)
{
    for (int bits : { 8, 16 }) {
        SCOPED_TRACE(bits);
        QString const file = path(QString("associated%1.tif").arg(bits));
        QProcess convert;
        convert.start("/usr/bin/convert",
            { "-size", "4x3", "xc:rgba(200,100,50,0.5)", "-depth", QString::number(bits), "-define",
                "tiff:alpha=associated", file });
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0);
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.err;
        int const scale = bits == 16 ? 257 : 1;
        std::array<int, 4> const colour = rgba_at(img, 3, 2);
        EXPECT_NEAR(colour[0], 200 * scale, 2);
        EXPECT_NEAR(colour[1], 100 * scale, 2);
        EXPECT_NEAR(colour[2], 50 * scale, 2);
    }
}

// R, G, B, A of every pixel, rows top first, as ImageMagick reads the file at
// 8 or 16 bits a sample (straight alpha); empty when it does not read it.
std::vector<int> imagemagick_rgba(QString const& file, int bits)
{
    QProcess convert;
    convert.start("/usr/bin/convert", { file, "-depth", QString::number(bits), "-endian", "LSB", "rgba:-" });
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    QByteArray const out = convert.readAllStandardOutput();
    std::vector<int> values(std::size_t(out.size()) / (bits / 8));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i]
            = bits == 16 ? int(uint8_t(out[int(2 * i)]) | uint8_t(out[int(2 * i + 1)]) << 8) : uint8_t(out[int(i)]);
    return values;
}

// The pixels that differ from ImageMagick's reading of the file: alpha
// exactly, colour within `slack`; where associated alpha is 0 the loader's
// colour is 0 (ImageMagick divides by it).
int differing_from_imagemagick(freeimage const& img, QString const& file, int bits, bool associated, int slack)
{
    std::vector<int> const reference = imagemagick_rgba(file, bits);
    if (reference.size() != std::size_t(img.width()) * std::size_t(img.height()) * 4)
        return -1;
    int differing = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            std::array<int, 4> const loaded = rgba_at(img, x, y);
            int const* const expected = &reference[(std::size_t(y) * std::size_t(img.width()) + std::size_t(x)) * 4];
            bool same = loaded[3] == expected[3];
            for (int c = 0; c < 3; ++c)
                same &= associated && expected[3] == 0 ? loaded[size_t(c)] == 0
                                                       : std::abs(loaded[size_t(c)] - expected[c]) <= slack;
            differing += !same;
        }
    return differing;
}

// The file loaded through the loader, which must take it.
bool load_taken(freeimage& img, QString const& file)
{
    bool loaded = false;
    output const o = load_capturing(img, file, loaded);
    if (!loaded)
        ADD_FAILURE() << file.toStdString() << " refused: " << o.err;
    return loaded;
}

// Grey TIFFs with alpha load with the file's own alpha on the working pixels
// (4-byte B, G, R, A from 8-bit files, 16-bit words from 16-bit ones) as
// ImageMagick reads them: straight alpha as stored, associated alpha made
// straight (within ImageMagick's rounding). FreeImage's reader takes the
// 8-bit alpha from a table indexed by grey level and the bytes of 16-bit
// samples for 8-bit colours. The same picture plane by plane, or white at
// zero, loads as it does interleaved: ImageMagick misreads the planes and
// keeps white at zero as black.
TEST_F(image_load, grey_alpha_tiffs_load_with_their_own_alpha)
{
    QString const fixture = TW_TEST_DATA_DIR "/images/grey-alpha8-associated.tif";
    freeimage associated8;
    ASSERT_TRUE(load_taken(associated8, fixture));
    EXPECT_EQ(associated8.bytes_per_pixel(), 4);
    EXPECT_EQ(differing_from_imagemagick(associated8, fixture, 8, true, 1), 0);

    for (int bits : { 8, 16 })
        for (uint16_t alpha : { EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED })
            for (bool tiled : { false, true }) {
                QString const name = QString("grey_alpha%1_%2_%3").arg(bits).arg(alpha).arg(tiled ? "tiles" : "strips");
                SCOPED_TRACE(name.toStdString());
                bool const associated = alpha == EXTRASAMPLE_ASSOCALPHA;
                QString const file = path(name + ".tif");
                ASSERT_TRUE(write_grey_alpha_tiff(file, { bits, alpha, tiled, false, false }, 37, 23));
                freeimage interleaved;
                ASSERT_TRUE(load_taken(interleaved, file));
                ASSERT_EQ(interleaved.width(), 37);
                ASSERT_EQ(interleaved.height(), 23);
                ASSERT_EQ(interleaved.bytes_per_pixel(), bits / 2);
                EXPECT_EQ(differing_from_imagemagick(interleaved, file, bits, associated, associated ? 1 : 0), 0);

                for (bool planes : { true, false }) {
                    QString const twin = path(name + (planes ? "_planes.tif" : "_white_is_zero.tif"));
                    ASSERT_TRUE(write_grey_alpha_tiff(twin, { bits, alpha, tiled, planes, !planes }, 37, 23));
                    freeimage img;
                    ASSERT_TRUE(load_taken(img, twin));
                    EXPECT_TRUE(tw_test::bytes_of(img) == tw_test::bytes_of(interleaved)) << twin.toStdString();
                }
            }
}

// TIFFs in tiles plane by plane, which FreeImage's reader refuses (it reads
// not even their header), load with the pixels of their interleaved twins:
// grey with alpha, and RGB and RGBA, at 8 and 16 bits, RGBA also without its
// ExtraSamples tag; and no line says FreeImage's refusal of them. The profile
// and resolution come with them; the tags, as for every file, from ExifTool.
TEST_F(image_load, tiled_planar_tiffs_load_as_their_interleaved_twins)
{
    struct twins {
        char const* planar;
        char const* interleaved;
        int bytes_per_pixel;
    };
    for (twins const& t : { twins { "tiff-grey-alpha16-tiled-planar.tif", "tiff-grey-alpha16-strips.tif", 8 },
             twins { "tiff-rgb8-tiled-planar.tif", "valid/tiff-imagemagick-lzw.tif", 4 },
             twins { "tiff-rgba8-tiled-planar.tif", "valid/tiff-imagemagick-rgba-zip.tif", 4 },
             twins { "tiff-rgb16-tiled-planar.tif", "valid/tiff-ffmpeg-rgb16-lzw.tif", 8 },
             twins { "tiff-rgba16-tiled-planar.tif", "valid/tiff-imagemagick-rgba16.tif", 8 },
             twins { "tiff-rgba-tiled-planar-no-extrasamples.tif", "tiff-rgba-tiled-no-extrasamples.tif", 4 } }) {
        SCOPED_TRACE(t.planar);
        freeimage planar;
        freeimage interleaved;
        bool loaded = false;
        output const said = load_capturing(planar, TW_TEST_DATA_DIR "/images/" + QString(t.planar), loaded);
        ASSERT_TRUE(loaded) << said.err;
        EXPECT_EQ(said.err.find("FreeImage Error"), std::string::npos) << said.err;
        EXPECT_EQ(said.err.find("not supported"), std::string::npos) << said.err;
        ASSERT_TRUE(load_taken(interleaved, TW_TEST_DATA_DIR "/images/" + QString(t.interleaved)));
        ASSERT_EQ(planar.width(), 37);
        ASSERT_EQ(planar.height(), 23);
        ASSERT_EQ(planar.bytes_per_pixel(), t.bytes_per_pixel);
        EXPECT_TRUE(tw_test::bytes_of(planar) == tw_test::bytes_of(interleaved));
    }

    QString const file = TW_TEST_DATA_DIR "/images/tiff-rgba16-tiled-planar.tif";
    freeimage img;
    bool loaded = false;
    output const o = load_capturing(img, file, loaded);
    ASSERT_TRUE(loaded) << o.err;
    EXPECT_NE(o.out.find(" has embedded ICC profile."), std::string::npos) << o.out;
    EXPECT_EQ(blob_of(img.impl), tw_test::file_contents("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
    // 50 and 40 pixels to the centimetre.
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(img.impl.get_bitmap()), 5000u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(img.impl.get_bitmap()), 4000u);
    EXPECT_EQ(img.exif_tags["ImageWidth"], "37");
}

// A palette TIFF with an alpha sample loads with the file's alpha, where
// FreeImage's reader makes up a transparency table from the pixels: its
// colours through the map as ImageMagick reads them (within the rounding of
// 16-bit map entries to 8 bits), the same plane by plane in tiles, and
// associated alpha made straight from the same colours.
TEST_F(image_load, palette_tiffs_with_alpha_load_the_files_alpha)
{
    QString const unassociated = TW_TEST_DATA_DIR "/images/tiff-palette-alpha-unassociated.tif";
    freeimage straight;
    ASSERT_TRUE(load_taken(straight, unassociated));
    ASSERT_EQ(straight.bytes_per_pixel(), 4);
    std::vector<int> row0;
    for (int x = 0; x < 8; ++x)
        row0.push_back(rgba_at(straight, x, 0)[3]);
    EXPECT_EQ(row0, (std::vector<int> { 0, 0, 1, 1, 127, 128, 254, 255 }));
    EXPECT_EQ(differing_from_imagemagick(straight, unassociated, 8, false, 1), 0);

    freeimage tiled;
    ASSERT_TRUE(load_taken(tiled, TW_TEST_DATA_DIR "/images/tiff-palette-alpha-tiled-planar.tif"));
    EXPECT_TRUE(tw_test::bytes_of(tiled) == tw_test::bytes_of(straight));

    freeimage associated;
    ASSERT_TRUE(load_taken(associated, TW_TEST_DATA_DIR "/images/tiff-palette-alpha-associated.tif"));
    ASSERT_EQ(associated.width(), straight.width());
    ASSERT_EQ(associated.height(), straight.height());
    int wrong_pixels = 0;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            std::array<int, 4> expected = rgba_at(straight, x, y);
            int const alpha = expected[3];
            for (std::size_t c = 0; c < 3; ++c)
                expected[c] = alpha == 0 ? 0 : std::min(255, (expected[c] * 255 + alpha / 2) / alpha);
            wrong_pixels += rgba_at(associated, x, y) != expected;
        }
    EXPECT_EQ(wrong_pixels, 0);
}

// A 16 x 4 palette TIFF of the given depth with an unassociated alpha
// sample, written by libtiff.
bool write_palette_alpha_tiff(QString const& path, int bits)
{
    TIFF* const tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    uint16_t const alpha = EXTRASAMPLE_UNASSALPHA;
    uint32_t const w = 16, h = 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint16_t> map(std::size_t(1) << bits);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = uint16_t(i * 65535 / (map.size() - 1));
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    std::vector<unsigned char> strip(std::size_t(w) * h * 2 * std::size_t(bits) / 8);
    for (std::size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint8_t(i * 37);
    bool const ok = TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())) == tmsize_t(strip.size());
    TIFFClose(tif);
    return ok;
}

// A narrow, tall picture as libtiff writes it uncompressed a row a strip:
// grey or RGB, interleaved or plane by plane; samples differ along the rows,
// the columns and the planes.
struct tall_tiff {
    char const* name;
    uint32_t width;
    uint32_t height;
    uint16_t bits;
    uint16_t samples;
    bool planar;
};

bool write_tall_tiff(QString const& path, tall_tiff const& t)
{
    TIFF* const tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<unsigned char> row(std::size_t(TIFFStripSize(tif)));
    bool ok = true;
    for (uint32_t strip = 0; ok && strip < TIFFNumberOfStrips(tif); ++strip) {
        uint32_t const y = strip % t.height;
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i * 7 + y * 13 + strip / t.height * 101);
        ok = TIFFWriteEncodedStrip(tif, strip, row.data(), tmsize_t(row.size())) == tmsize_t(row.size());
    }
    TIFFClose(tif);
    return ok;
}

// Narrow pictures tens of thousands of rows tall, a row a strip, load as the
// image library reads them: the checks take a strip of a whole row for as
// much picture as a tile of 256 pixels.
TEST_F(image_load, narrow_tall_tiffs_a_row_a_strip_load)
{
    for (tall_tiff const& t : { tall_tiff { "grey_1x200000.tif", 1, 200000, 8, 1, false },
             tall_tiff { "rgb_planar_64x30000.tif", 64, 30000, 8, 3, true },
             tall_tiff { "grey16_64x100000.tif", 64, 100000, 16, 1, false },
             tall_tiff { "rgb_100x150000.tif", 100, 150000, 8, 3, false } }) {
        SCOPED_TRACE(t.name);
        QString const file = path(t.name);
        ASSERT_TRUE(write_tall_tiff(file, t));
        tw_test::freeimage_read const reference = tw_test::freeimage_reading(tw_test::file_contents(file));
        ASSERT_NE(reference.pixels, nullptr);
        hv::image_freeimage const store(file.toStdString());
        EXPECT_TRUE(store);
        if (store)
            expect_pixels_of(store.get_bitmap(), reference.pixels);
        FreeImage_Unload(reference.pixels);
    }
}

// Sound TIFFs of layouts no reader here takes are not supported: signed
// 16-bit and 32-bit RGB, CMYK with alpha, RGB with two extra samples, and
// planar RGB that libtiff's copier recompressed as JPEG (labelled YCbCr,
// plane by plane, which libtiff's RGBA reading refuses; the colour planes it
// wrote hold only part of the picture); the line says which layout, with its
// bits per pixel, and no line gives FreeImage's reason, which for some is a
// failure to find memory. Cut short, or with its compressed data
// overwritten, such a file is damaged.
TEST_F(image_load, tiffs_of_layouts_no_reader_takes_are_not_supported)
{
    auto const expect_unsupported = [this](QString const& file, char const* bits_and_layout) {
        expect_refused_at_once(file, hv::image_refusal::unsupported);
        freeimage img;
        bool loaded = true;
        std::string const said = load_capturing(img, file, loaded).err;
        EXPECT_EQ(said.find("FreeImage Error"), std::string::npos) << said;
        std::string const line
            = "Can't load " + file.toStdString() + ". Unsupported bits per pixel " + bits_and_layout + "\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
    };
    struct layout {
        char const* name;
        char const* said;
    };
    for (layout const& l : { layout { "tiff-unsupported-rgb-signed16.tif", "48 (signed 16-bit RGB)" },
             layout { "tiff-unsupported-rgb32.tif", "96 (32-bit RGB)" },
             layout { "tiff-unsupported-cmyk-alpha.tif", "40 (8-bit CMYK with alpha)" },
             layout { "tiff-unsupported-rgba-extra.tif", "40 (8-bit RGB with 2 extra samples)" },
             layout { "tiff-unsupported-planar-jpeg.tif", "24 (8-bit YCbCr plane by plane)" } }) {
        SCOPED_TRACE(l.name);
        QString const file = TW_TEST_DATA_DIR "/images/" + QString(l.name);
        expect_unsupported(file, l.said);
        QByteArray const sound = tw_test::file_contents(file);
        tw_test::write_text(path("cut.tif"), sound.left(sound.size() / 2));
        expect_refused_at_once(path("cut.tif"), hv::image_refusal::damaged);
    }
    QByteArray garbled = tw_test::file_contents(TW_TEST_DATA_DIR "/images/tiff-unsupported-cmyk-alpha.tif");
    ASSERT_TRUE(tw_test::garble_piece(garbled, TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, 0));
    tw_test::write_text(path("garbled.tif"), garbled);
    expect_refused_at_once(path("garbled.tif"), hv::image_refusal::damaged);

    // Palettes with alpha of other depths, whose alpha FreeImage's reader
    // loses: it takes 4-bit samples for one index.
    for (auto const& [bits, said] :
        { std::pair { 4, "8 (4-bit palette with alpha)" }, std::pair { 16, "32 (16-bit palette with alpha)" } }) {
        SCOPED_TRACE(bits);
        QString const file = path(QString("palette_alpha%1.tif").arg(bits));
        ASSERT_TRUE(write_palette_alpha_tiff(file, bits));
        expect_unsupported(file, said);
    }
}

// A TIFF carrying a camera's EXIF block, whose pixel dimensions are SHORT as
// EXIF allows, opens without libtiff's report of the type it did not expect,
// with its tags.
TEST_F(image_load, a_tiff_with_a_cameras_exif_types_opens_without_a_line)
{
    QString const file = TW_TEST_DATA_DIR "/images/tiff-camera-exif-short-types.tif";
    freeimage img;
    bool loaded = false;
    output const o = load_capturing(img, file, loaded);
    ASSERT_TRUE(loaded) << o.err;
    std::string const said = o.out + o.err;
    EXPECT_EQ(said.find("Wrong data type"), std::string::npos) << said;
    EXPECT_EQ(img.exif_tags["Make"], "EASTMAN KODAK COMPANY");
    EXPECT_FALSE(img.exif_tags["ExifImageWidth"].isEmpty());
}

// A TIFF without extra samples has no alpha: a palette written by PIL, or a
// grey picture, that leaves out its samples per pixel loads opaque as
// ImageMagick reads it (palette colours within the rounding of 16-bit map
// entries to 8 bits), where FreeImage's reader makes up a transparency table.
TEST_F(image_load, tiffs_without_extra_samples_load_opaque)
{
    for (QString const file : { TW_TEST_DATA_DIR "/images/valid/tiff-pil-palette-deflate.tif",
             TW_TEST_DATA_DIR "/images/grey8-without-samples-per-pixel.tif" }) {
        SCOPED_TRACE(file.toStdString());
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.err;
        ASSERT_EQ(img.bytes_per_pixel(), 4);
        EXPECT_EQ(differing_from_imagemagick(img, file, 8, false, 1), 0);
    }
}

// A grey picture that carries a camera's tags, as raw converters export
// them, is no camera RAW: it loads at its own size with the pixels of the
// same picture without those tags.
TEST_F(image_load, a_grey_tiff_with_camera_tags_loads_as_its_picture)
{
    QString const tagged = TW_TEST_DATA_DIR "/images/grey16-with-camera-make.tif";
    QString const plain = path("grey16.tif");
    ASSERT_TRUE(QFile::copy(tagged, plain));
    ASSERT_TRUE(QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(tw_test::exiftool_write(plain, { "-all=", "-Make=" }));

    freeimage loaded[2];
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        output const o = load_capturing(loaded[i], i == 0 ? tagged : plain, done);
        ASSERT_TRUE(done) << o.err;
        ASSERT_EQ(loaded[i].width(), 37);
        ASSERT_EQ(loaded[i].height(), 23);
        ASSERT_EQ(loaded[i].bytes_per_pixel(), 4);
    }
    EXPECT_EQ(loaded[0].exif_tags["Make"], "ProbeCam");
    EXPECT_EQ(loaded[1].exif_tags.count("Make"), 0u);
    for (int y = 0; y < 23; ++y)
        EXPECT_EQ(std::memcmp(loaded[0].row(y), loaded[1].row(y), 37 * 4), 0) << "row " << y;
}

// A camera RAW file too small for LibRaw's wavelet denoise gives the same
// pixels at every load, its whole frame.
TEST_F(image_load, a_small_odd_sized_dng_loads_the_same_pixels_every_time)
{
    QString const file = TW_TEST_DATA_DIR "/images/raw-odd-size-37x23.dng";
    QByteArray first;
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        freeimage img;
        bool loaded = false;
        output const o = load_capturing(img, file, loaded);
        ASSERT_TRUE(loaded) << o.err;
        ASSERT_EQ(img.width(), 37);
        ASSERT_EQ(img.height(), 23);
        ASSERT_EQ(img.bytes_per_pixel(), 8);
        QByteArray pixels;
        for (int y = 0; y < 23; ++y)
            pixels.append(reinterpret_cast<char const*>(img.row(y)), 37 * 8);
        if (load == 0)
            first = pixels;
        EXPECT_EQ(pixels, first);
    }
}

} // namespace
