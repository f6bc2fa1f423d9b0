/*
 * Checks that correct_orientation moves every pixel where each orientation code says, on every
 * image store. destination is the reference mapping, pattern gives each pixel distinct bytes, and
 * expect_rule compares every source pixel with the pixel at its destination after the call.
 * check_all_codes runs this over several sizes and the codes -1 to 9, and also checks that EXIF
 * tags and the format flags come through unchanged. Further tests cover inverse pairs of codes and
 * FreeImage metadata (ICC profile, background colour, resolution). They also cover reuse of kept
 * large blocks, empty images, and real JPEGs whose ExifTool orientation text is turned into a code
 * and compared with the upright file.
 */
#include "hv/core/large_blocks.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"
#include "support/icc_bytes.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QImage>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Directory read by the real-JPEG test; file names are appended straight to it, so it has to end
// with a slash.
QString const testdata = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";

// A pixel coordinate in the turned image.
struct position {
    int x;
    int y;
};

// Where the pixel at (x, y) of a w x h image goes, as the orientation table
// states each rule.
position destination(int code, int x, int y, int w, int h)
{
    // Codes 5 to 8 transpose, so the output width is the input height: a 3 x 2 image becomes 2 x
    // 3. Codes 6 and 7 use out_h, and codes 7 and 8 use out_w.
    int const out_w = code >= 5 ? h : w;
    int const out_h = code >= 5 ? w : h;
    // Any code outside 2 to 8, including -1, 0, 1 and 9, reaches default and leaves the pixel in
    // place, which check_all_codes expects for those codes.
    switch (code) {
    case 2:
        return { w - 1 - x, y };
    case 3:
        return { w - 1 - x, h - 1 - y };
    case 4:
        return { x, h - 1 - y };
    case 5:
        return { y, x };
    case 6:
        // For a 3 x 2 image out_h is 3, so pixel (2, 0) goes to (0, 3 - 1 - 2) = (0, 0).
        // the_documented_corners checks exactly this.
        return { y, out_h - 1 - x };
    case 7:
        return { out_w - 1 - y, out_h - 1 - x };
    case 8:
        return { out_w - 1 - y, x };
    default:
        return { x, y };
    }
}

// Byte k of the pixel at (x, y): distinct for every pixel of the test sizes.
unsigned char pattern(int x, int y, int k) { return static_cast<unsigned char>(x * 5 + y * 197 + k * 61 + 1); }

// Only the row start comes from the store, so padded rows work as long as the pixels inside a row
// are contiguous.
template <typename Impl> unsigned char* pixel_at(hv::image_unified<Impl>& img, int x, int y)
{
    return img.row(y) + x * img.bytes_per_pixel();
}

template <typename Impl> void fill_pattern(hv::image_unified<Impl>& img)
{
    // Writing every byte of every pixel means a misplaced pixel, or one moved with the wrong size,
    // shows up in the byte comparison.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            for (int k = 0; k < img.bytes_per_pixel(); ++k)
                pixel_at(img, x, y)[k] = pattern(x, y, k);
}

// Every source pixel sits where the rule sends it, and the size is swapped
// for the codes that transpose.
template <typename Impl>
void expect_rule(hv::image_unified<Impl> const& before, hv::image_unified<Impl>& after, int code)
{
    int const w = before.width();
    int const h = before.height();
    // Only codes 5 to 8 swap the sides; every other code must keep the size.
    bool const turns = code >= 5 && code <= 8;
    ASSERT_EQ(after.width(), turns ? h : w);
    ASSERT_EQ(after.height(), turns ? w : h);
    ASSERT_EQ(after.bytes_per_pixel(), before.bytes_per_pixel());
    int const size = before.bytes_per_pixel();
    // Mismatches are counted rather than failing on the first one, so a single message gives the
    // code and the size.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            position const to = destination(code, x, y, w, h);
            // The source pixel is read through row() because pixel_at needs a non-const image.
            mismatches += std::memcmp(pixel_at(after, to.x, to.y), before.row(y) + x * size, size_t(size)) != 0;
        }
    EXPECT_EQ(mismatches, 0) << "code " << code << ", " << w << " x " << h;
}

template <typename Impl> void check_all_codes(std::function<hv::image_unified<Impl>(int, int)> const& make)
{
    // The sizes include a single pixel, a single column, odd sizes and a larger image.
    for (auto [w, h] :
        { std::pair { 3, 2 }, std::pair { 37, 23 }, std::pair { 1, 1 }, std::pair { 1, 5 }, std::pair { 441, 301 } })
        for (int code : { -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }) {
            hv::image_unified<Impl> img = make(w, h);
            fill_pattern(img);
            // The tag, is_jpeg and is_raw are given values that a reset would change, so the
            // checks below show the turn keeps them; the tag text stays even though the pixels are
            // already turned.
            img.exif_tags["Orientation"] = "Rotate 90 CW";
            img.is_jpeg = true;
            img.is_raw = true;
            // A copy taken before the call, used as the reference for both pixels and metadata.
            hv::image_unified<Impl> const before = img;
            img.correct_orientation(code);
            expect_rule(before, img, code);
            EXPECT_EQ(img.exif_tags, before.exif_tags);
            EXPECT_TRUE(img.is_jpeg && !img.is_tiff && img.is_raw);
        }
}

// Wraps a FreeImage bitmap of any type in a unified image, so the tests can build 8-bit grey and
// 64-bit RGBA16 stores.
hv::image_unified<hv::image_freeimage> freeimage_of(FIBITMAP* bitmap)
{
    hv::image_unified<hv::image_freeimage> img;
    img.impl.replace_bitmap(bitmap);
    return img;
}

} // namespace

TEST(image_orientation, plain_stores_follow_every_rule)
{
    check_all_codes<hv::image_simple<1, unsigned char>>(
        [](int w, int h) { return hv::image_unified<hv::image_simple<1, unsigned char>>(w, h, false); });
    check_all_codes<hv::image_simple<3, unsigned char>>(
        [](int w, int h) { return hv::image_unified<hv::image_simple<3, unsigned char>>(w, h, false); });
    check_all_codes<hv::image_simple<4, unsigned char>>(
        [](int w, int h) { return hv::image_unified<hv::image_simple<4, unsigned char>>(w, h, false); });
    check_all_codes<hv::image_crossbreed>(
        [](int w, int h) { return hv::image_unified<hv::image_crossbreed>(w, h, false); });
}

// 4-byte pixels, and also grey (rows padded to 4 bytes) and 16 bits per
// channel, each moved by its real size.
TEST(image_orientation, freeimage_store_follows_every_rule_at_every_depth)
{
    // The default 4-byte store, then 8-bit grey and RGBA16 at 8 bytes per pixel, each through
    // every rule.
    check_all_codes<hv::image_freeimage>(
        [](int w, int h) { return hv::image_unified<hv::image_freeimage>(w, h, false); });
    check_all_codes<hv::image_freeimage>(
        [](int w, int h) { return freeimage_of(FreeImage_AllocateT(FIT_BITMAP, w, h, 8)); });
    check_all_codes<hv::image_freeimage>(
        [](int w, int h) { return freeimage_of(FreeImage_AllocateT(FIT_RGBA16, w, h, 64)); });

    // A quarter turn must keep the RGBA16 type and its 8-byte pixels.
    hv::image_unified<hv::image_freeimage> wide = freeimage_of(FreeImage_AllocateT(FIT_RGBA16, 4, 2, 64));
    wide.correct_orientation(6);
    EXPECT_EQ(FreeImage_GetImageType(wide.impl.get_bitmap()), FIT_RGBA16);
    EXPECT_EQ(wide.bytes_per_pixel(), 8);
}

TEST(image_orientation, the_documented_corners)
{
    hv::image_unified<hv::image_simple<4, unsigned char>> img(3, 2, false);
    fill_pattern(img);
    auto turned = img;
    turned.correct_orientation(6);
    ASSERT_EQ(turned.width(), 2);
    ASSERT_EQ(turned.height(), 3);
    // Code 6 puts the top-right source pixel (2, 0) at (0, 0), as traced in destination.
    EXPECT_EQ(std::memcmp(turned.row(0), img.row(0) + 2 * 4, 4), 0);
    turned = img;
    turned.correct_orientation(8);
    // Code 8 sends (0, 0) to (out_w - 1, 0) = (1, 0).
    EXPECT_EQ(std::memcmp(turned.row(0) + 1 * 4, img.row(0), 4), 0);
}

TEST(image_orientation, inverse_codes_give_the_image_back)
{
    hv::image_unified<hv::image_simple<3, unsigned char>> img(37, 23, false);
    fill_pattern(img);
    // Mirrors, the half turn and the transposes 5 and 7 undo themselves, while 6 and 8 undo each
    // other.
    for (auto [first, second] : { std::pair { 2, 2 }, std::pair { 3, 3 }, std::pair { 4, 4 }, std::pair { 5, 5 },
             std::pair { 7, 7 }, std::pair { 6, 8 }, std::pair { 8, 6 } }) {
        auto copy = img;
        copy.correct_orientation(first);
        copy.correct_orientation(second);
        ASSERT_EQ(copy.width(), img.width());
        ASSERT_EQ(copy.height(), img.height());
        // A single memcmp over w * h * 3 bytes works only because the image_simple rows are packed
        // with no padding.
        EXPECT_EQ(std::memcmp(copy.row(0), img.row(0), size_t(img.width() * img.height() * 3)), 0)
            << first << " then " << second;
    }
}

TEST(image_orientation, freeimage_store_keeps_its_profile)
{
    hv::image_unified<hv::image_freeimage> img(5, 3, false);
    fill_pattern(img);
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    // The lcms handle is closed right after it is handed over, so the profile compared below has
    // to be the one the store holds.
    img.impl.set_icc_profile(static_cast<void*>(srgb));
    cmsCloseProfile(srgb);
    std::vector<unsigned char> const profile = tw_test::icc_blob(img.impl);
    ASSERT_FALSE(profile.empty());

    // Codes 0, 1 and 9 leave the image as it is, so even the transform pointer must stay the same
    // object.
    void* const transform = img.impl.get_icc_profile_transform();
    for (int code : { 0, 1, 9 }) {
        img.correct_orientation(code);
        EXPECT_EQ(img.impl.get_icc_profile_transform(), transform);
        EXPECT_EQ(tw_test::icc_blob(img.impl), profile);
    }
    // A real quarter turn must keep the same profile bytes and still provide a handle and
    // transforms in both directions.
    img.correct_orientation(6);
    EXPECT_EQ(tw_test::icc_blob(img.impl), profile);
    EXPECT_NE(img.impl.get_icc_profile_handle(), nullptr);
    EXPECT_NE(img.impl.get_icc_profile_transform(), nullptr);
    EXPECT_NE(img.impl.get_icc_profile_transform_reverse(), nullptr);
}

// Every turn keeps the picture's background colour; a quarter turn
// exchanges its X and Y resolution, as it does its sides.
TEST(image_orientation, freeimage_store_keeps_its_background_and_turns_its_resolution)
{
    for (int code = 2; code <= 8; ++code) {
        SCOPED_TRACE(code);
        hv::image_unified<hv::image_freeimage> img(5, 3, false);
        fill_pattern(img);
        FIBITMAP* const before = img.impl.get_bitmap();
        RGBQUAD background { 10, 20, 30, 0 };
        ASSERT_TRUE(FreeImage_SetBackgroundColor(before, &background));
        // The two resolutions differ, so a swap is visible.
        FreeImage_SetDotsPerMeterX(before, 11811);
        FreeImage_SetDotsPerMeterY(before, 23622);
        img.correct_orientation(code);
        FIBITMAP* const after = img.impl.get_bitmap();
        RGBQUAD kept {};
        ASSERT_TRUE(FreeImage_GetBackgroundColor(after, &kept));
        EXPECT_EQ(std::memcmp(&kept, &background, sizeof kept), 0);
        // Codes 5 to 8 are quarter turns, and these swap the X and Y resolution.
        bool const quarter = code >= 5;
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(after), quarter ? 23622u : 11811u);
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(after), quarter ? 11811u : 23622u);
    }
}

// A quarter turn writes every pixel of its new bitmap: a large one comes
// from the blocks kept for reuse, and the old one goes back there.
TEST(image_orientation, quarter_turns_of_large_stores_reuse_kept_memory)
{
    for (int bytes : { 4, 8 }) {
        SCOPED_TRACE(bytes);
        // Emptying the kept blocks first makes the block count after the turn exact.
        hv::large_blocks::trim();
        hv::image_unified<hv::image_freeimage> img;
        // The store is left unfilled, so only fill_pattern writes the first buffer.
        img.impl = hv::image_freeimage::unfilled(1024, 768, bytes);
        fill_pattern(img);
        unsigned char const* const first = img.row(0);
        img.correct_orientation(6);
        // The bitmap replaced by the quarter turn is now the one held block.
        EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
        img.correct_orientation(8);
        // Code 8 undoes code 6, and getting the first row address back shows the new bitmap took
        // the block the first turn gave back.
        EXPECT_EQ(img.row(0), first);
        EXPECT_EQ(img.width(), 1024);
        EXPECT_EQ(img.bytes_per_pixel(), bytes);
    }
    // Trims again, so later tests start with no held blocks.
    hv::large_blocks::trim();
}

TEST(image_orientation, empty_images_stay_empty)
{
    hv::image_unified<hv::image_freeimage> none;
    // An image with no bitmap gets no bitmap from a turn.
    none.correct_orientation(6);
    EXPECT_FALSE(static_cast<bool>(none.impl));
    hv::image_unified<hv::image_simple<4, unsigned char>> zero(0, 4, false);
    // A zero-width image keeps 0 x 4 even under the transposing code 8.
    zero.correct_orientation(8);
    EXPECT_EQ(zero.width(), 0);
    EXPECT_EQ(zero.height(), 4);
}

namespace {

// The orientation code the loading road derives from ExifTool's text.
int code_of(QString const& orientation)
{
    // "Mirror horizontal" is a prefix of the texts for codes 5 and 7, so it must come last.
    // QString::contains is case-sensitive, so "Rotate 270 CW" does not match the lowercase "rotate
    // 270 CW" inside code 5's text.
    std::pair<char const*, int> const texts[] = { { "Rotate 180", 3 }, { "Mirror vertical", 4 },
        { "Mirror horizontal and rotate 270 CW", 5 }, { "Rotate 270 CW", 6 },
        { "Mirror horizontal and rotate 90 CW", 7 }, { "Rotate 90 CW", 8 }, { "Mirror horizontal", 2 } };
    for (auto const& [text, code] : texts)
        if (orientation.contains(QLatin1String(text)))
            return code;
    // Any other text, or none, gives 0, which leaves the image as it is.
    return 0;
}

// The JPEG's stored pixels, top row first, without any turn.
hv::image_unified<hv::image_freeimage> decode(QString const& path)
{
    hv::image_unified<hv::image_freeimage> img(1, 1, false);
    FIBITMAP* const raw = FreeImage_Load(FIF_JPEG, path.toUtf8().constData(), JPEG_ACCURATE);
    // Conversion gives 4 bytes per pixel as difference expects; the returned bitmap is a separate
    // one, so the loaded bitmap is freed right away.
    FIBITMAP* const pixels = FreeImage_ConvertTo32Bits(raw);
    FreeImage_Unload(raw);
    FreeImage_FlipVertical(pixels);
    img.impl.replace_bitmap(pixels);
    return img;
}

// Mean absolute difference of the colour channels of two 4-byte images of
// one size (255 for a size mismatch).
template <typename A, typename B> double difference(hv::image_unified<A> const& a, hv::image_unified<B> const& b)
{
    // 255 is the largest possible mean, so a size mismatch always fails the EXPECT_LT and passes
    // the EXPECT_GT below.
    if (a.width() != b.width() || a.height() != b.height())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 3; ++k)
                sum += std::abs(int(a.row(y)[x * 4 + k]) - int(b.row(y)[x * 4 + k]));
    // The mean is over the three colour channels of every pixel; alpha is not compared.
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// Every EXIF orientation of a real camera-style JPEG comes out upright: the
// same picture as the file stored upright, up to JPEG noise, and far from
// every other turn of it.
TEST(image_orientation, all_eight_orientations_of_real_jpegs_come_out_upright)
{
    hv::image_unified<hv::image_freeimage> const upright = decode(testdata + "orientation_1.jpg");
    // Checks the reference file was really read before any turn is judged against it.
    ASSERT_EQ(upright.width(), 50);
    ASSERT_EQ(upright.height(), 70);
    for (int exif = 1; exif <= 8; ++exif) {
        QString const path = testdata + QStringLiteral("orientation_%1.jpg").arg(exif);
        SCOPED_TRACE(path.toStdString());
        int const code = code_of(hv::exiftool::read_tags(path, false, false)["Orientation"]);
        // EXIF values 6 and 8 map to codes 8 and 6, and 1 maps to 0; every other value keeps its
        // number.
        EXPECT_EQ(code, (std::array { 0, 0, 2, 3, 4, 5, 8, 7, 6 }[size_t(exif)]));

        hv::image_unified<hv::image_freeimage> stored = decode(path);
        auto img = stored;
        img.correct_orientation(code);
        // Below 4 allows for JPEG noise. Each wrong turn must be above 20, and a transposing turn
        // of the wrong shape gives 255 through the size check.
        EXPECT_LT(difference(img, upright), 4.0);
        for (int other = 2; other <= 8; ++other) {
            if (other == code)
                continue;
            auto wrong = stored;
            wrong.correct_orientation(other);
            EXPECT_GT(difference(wrong, upright), 20.0) << "code " << other;
        }

        // The same file decoded through QImage into the crossbreed store must need the same code.
        hv::image_unified<hv::image_crossbreed> display { QImage(path) };
        display.correct_orientation(code);
        EXPECT_LT(difference(display, upright), 4.0);
    }
}
