// The plain and QImage stores read files through Qt's image readers, with the
// FreeImage road's tags, flags and orientation but no colour profile.
#include "hv/core/qstring_stream.h"
#include "hv/image/image_unified.h"
#include "hv/image/shared_qimage.h"
#include "support/exiftool_files.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// Registered before any test runs, so the ExifTool helpers used by exiftool_write and by the
// loaders' tag reading are ready; gtest owns and deletes the environment.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// 3 x 2: white, pure red, half-transparent blue; then a green row.
QImage sample()
{
    // ARGB32 keeps the alpha of the third pixel, so stores that keep alpha can be told apart from
    // those that drop it.
    QImage img(3, 2, QImage::Format_ARGB32);
    img.setPixel(0, 0, 0xFFFFFFFF);
    img.setPixel(1, 0, 0xFFFF0000);
    img.setPixel(2, 0, 0x800000FF);
    for (int x = 0; x < 3; ++x)
        img.setPixel(x, 1, 0xFF00FF00);
    return img;
}

class image_load_qimage : public testing::Test {
protected:
    // Each test gets its own temporary directory and PNG; the ASSERT ends the test before any load
    // if Qt cannot write the file.
    void SetUp() override
    {
        png = dir.filePath("sample.png");
        ASSERT_TRUE(sample().save(png));
    }
    QTemporaryDir dir;
    QString png;
};

TEST_F(image_load_qimage, pixel_transfer_by_store)
{
    hv::image_unified<hv::image_simple<1>> grey;
    ASSERT_TRUE(grey.load(png, false, false, true));
    EXPECT_EQ(grey.width(), 3);
    EXPECT_EQ(grey.height(), 2);
    // White gives 255. Red and green both give 85, which matches an equal mean of the channels:
    // (255 + 0 + 0) / 3.
    EXPECT_EQ(grey.impl.data[0], 255);
    EXPECT_EQ(grey.impl.data[1], 85);
    // Index 3 is pixel (0, 1), so one-byte rows are packed 3 bytes long with no padding.
    EXPECT_EQ(grey.impl.data[3], 85);

    hv::image_unified<hv::image_simple<3>> rgb;
    ASSERT_TRUE(rgb.load(png, false, false, true));
    // Bytes 3 to 5 are pixel (1, 0), stored as R, G, B.
    EXPECT_EQ(rgb.impl.data[3], 255); // red first
    EXPECT_EQ(rgb.impl.data[4], 0);
    // Byte 8 is the blue of the half-transparent pixel: the alpha is dropped and blue stays 255,
    // not scaled by alpha.
    EXPECT_EQ(rgb.impl.data[8], 255); // blue last

    hv::image_unified<hv::image_simple<4>> argb;
    ASSERT_TRUE(argb.load(png, false, false, true));
    // The four-byte store keeps the ARGB word whole, alpha 0x80 included.
    EXPECT_EQ(reinterpret_cast<hv::pixel_argb*>(argb.impl.data)[2], hv::pixel_argb(0x800000FF));

    hv::image_unified<hv::image_crossbreed> display;
    ASSERT_TRUE(display.load(png, false, false, true));
    EXPECT_EQ(display.get(2, 0), hv::pixel_argb(0x800000FF));
    EXPECT_EQ(display.get(1, 1), hv::pixel_argb(0xFF00FF00));
    // A PNG sets none of the format flags.
    EXPECT_FALSE(display.is_jpeg || display.is_tiff || display.is_raw);
    // An Orientation entry exists even though the PNG was given no orientation.
    EXPECT_EQ(display.exif_tags.count("Orientation"), 1u);
}

TEST_F(image_load_qimage, blanks_around_the_path_and_missing_files)
{
    QString padded = "  " + png + " \t";
    hv::image_unified<hv::image_simple<4>> plain;
    // The first flag is the direct road. There the plain store loads a path with blanks around it,
    // but the display store refuses it and leaves its image null.
    EXPECT_TRUE(plain.load(padded, true, false, true));
    hv::image_unified<hv::image_crossbreed> display;
    EXPECT_FALSE(display.load(padded, true, false, true));
    EXPECT_TRUE(display.impl.isNull());

    hv::image_unified<hv::image_simple<1>> missing;
    EXPECT_FALSE(missing.load(dir.filePath("none.png"), false, false, true));
    // A missing file leaves the store with no pixels.
    EXPECT_EQ(missing.impl.count, 0);
}

TEST_F(image_load_qimage, tiff_files_stay_as_stored)
{
    // Qt reads by content and its own plugins hold no TIFF reader: a PNG
    // named .tif stands for a TIFF file, which the suffix alone decides.
    QString tif = dir.filePath("turned.tif");
    QString turned_png = dir.filePath("turned.png");
    ASSERT_TRUE(sample().save(turned_png));
    // Orientation 6 is written to the PNG before the copy, so the .tif carries the same tag.
    ASSERT_TRUE(tw_test::exiftool_write(turned_png, { "-Orientation#=6" }));
    ASSERT_TRUE(QFile::copy(turned_png, tif));

    hv::image_unified<hv::image_crossbreed> stored;
    ASSERT_TRUE(stored.load(tif, false, false, true));
    EXPECT_TRUE(stored.is_tiff);
    EXPECT_EQ(stored.exif_tags["Orientation"], "Rotate 90 CW");
    // The tag is read as "Rotate 90 CW", but a store flagged as TIFF is not turned: it stays 3
    // wide.
    EXPECT_EQ(stored.width(), 3);

    hv::image_unified<hv::image_simple<4>> turned;
    ASSERT_TRUE(turned.load(turned_png, false, false, true));
    // The same bytes under .png are turned, so 3 x 2 becomes 2 x 3.
    EXPECT_EQ(turned.width(), 2);
    EXPECT_EQ(turned.height(), 3);
    // Turned clockwise: the stored bottom-left pixel (green) is the top-left one.
    EXPECT_EQ(reinterpret_cast<hv::pixel_argb*>(turned.impl.data)[0], hv::pixel_argb(0xFF00FF00));
}

TEST_F(image_load_qimage, raw_suffix_in_a_three_byte_store_only_reports)
{
    QString raw = dir.filePath("sample.raw");
    ASSERT_TRUE(sample().save(raw, "PNG"));
    hv::image_unified<hv::image_simple<3>> rgb;
    // Stdout is captured around the load alone, so it holds only the tone steps' messages.
    testing::internal::CaptureStdout();
    bool loaded = rgb.load(raw, false, false, true);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    // The .raw suffix alone marks the file RAW, whatever its content.
    EXPECT_TRUE(rgb.is_raw);
    EXPECT_NE(out.find("gamma does not support images with 3 bytes per pixel"), std::string::npos) << out;
    EXPECT_NE(out.find("adjust_black_white does not support images with 3 bytes per pixel"), std::string::npos);
    // The tone steps skip the three-byte pixels, so red stays 255.
    EXPECT_EQ(rgb.impl.data[3], 255);
}

TEST(shared_qimage, handles_share_one_image)
{
    hv::shared_qimage empty;
    EXPECT_EQ(empty.width(), 0);
    EXPECT_TRUE(empty.image().isNull());

    hv::shared_qimage canvas(QSize(4, 3), QImage::Format_ARGB32);
    // A new canvas starts with every pixel 0.
    EXPECT_EQ(canvas.image().pixel(3, 2), 0u);
    hv::shared_qimage same = canvas;
    // The right and bottom edge values are excluded; what lies outside stays out.
    same.fill(QRect(-2, 0, 5, 3), 0xFF123456);
    EXPECT_EQ(canvas.image().pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(canvas.image().pixel(1, 1), 0xFF123456u);
    EXPECT_EQ(canvas.image().pixel(2, 0), 0u);
    EXPECT_EQ(canvas.image().pixel(0, 2), 0u);

    // Conversion returns a new image and leaves the shared source in ARGB32.
    hv::shared_qimage grey = canvas.convert_to_format(QImage::Format_Grayscale8, Qt::AutoColor);
    EXPECT_EQ(grey.image().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(canvas.image().format(), QImage::Format_ARGB32);
}

} // namespace
