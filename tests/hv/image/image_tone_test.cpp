/*
 * Checks that gamma and adjust_black_white grade 1-, 4- and 8-byte pixel stores while leaving
 * alpha untouched. Pixel sizes they do not support only get a printed message, and empty images
 * are left as they are. When a crossbreed copy shares its QImage store, only the copy is graded.
 * The helpers fill a 16-bit RGBA FreeImage bitmap with one colour and read its words back pixel by
 * pixel.
 */
#include "hv/image/image_unified.h"

#include <FreeImage.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

using freeimage = hv::image_unified<hv::image_freeimage>;

// Allocates a FIT_RGBA16 bitmap through FreeImage and hands it to the store. It then writes four
// 16-bit words per pixel in r, g, b, a order, so p advances by 4 words for each pixel.
freeimage rgba16(int w, int h, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    freeimage img;
    img.impl.replace_bitmap(FreeImage_AllocateT(FIT_RGBA16, w, h));
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(img.row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return img;
}

// Points at the first of pixel x's four words in row y; the 4 * x step holds only for 8-byte
// pixels such as those rgba16 makes.
const uint16_t* word_at(freeimage const& img, int x, int y)
{
    return reinterpret_cast<const uint16_t*>(img.row(y)) + 4 * x;
}

TEST(image_tone, gamma_tables_at_8_and_16_bits)
{
    // Alpha falls as the channels rise (alpha = 255 - x), so a change to alpha would show at every
    // x.
    freeimage ramp(256, 1, false);
    for (int x = 0; x < 256; ++x)
        ramp.get(x, 0) = hv::pixel_argb(uint8_t(255 - x), uint8_t(x), uint8_t(x), uint8_t(x));
    // Gamma 1 must be an exact identity on every one of the 256 levels.
    freeimage same = ramp;
    same.gamma(1.0f);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(same.get(x, 0), ramp.get(x, 0)) << x;

    freeimage root = ramp;
    root.gamma(0.5f);
    EXPECT_EQ(root.get(64, 0).r(), 128); // sqrt(64/255) * 255 = 127.75
    // Alpha is not put through the gamma table.
    EXPECT_EQ(root.get(64, 0).a(), 255 - 64);
    // Both ends of the range stay fixed under gamma 0.5: 0 maps to 0 and 255 maps to 255.
    EXPECT_EQ(root.get(0, 0).b(), 0);
    EXPECT_EQ(root.get(255, 0).g(), 255);

    freeimage deep = rgba16(3, 2, 1000, 32768, 65535, 1234);
    // At 16 bits gamma 1 must also be exact, including the top word 65535.
    deep.gamma(1.0f);
    EXPECT_EQ(word_at(deep, 2, 1)[0], 1000);
    EXPECT_EQ(word_at(deep, 2, 1)[1], 32768);
    EXPECT_EQ(word_at(deep, 2, 1)[2], 65535);
    deep.gamma(0.5f);
    EXPECT_EQ(word_at(deep, 0, 0)[0], 8095); // sqrt(1000/65535) * 65535 = 8095.4
    // The alpha word 1234 survives gamma 0.5, just as alpha does at 8 bits.
    EXPECT_EQ(word_at(deep, 1, 1)[3], 1234);

    // A single-byte store uses the same table: 64 becomes 128 and 0 stays 0.
    hv::image_unified<hv::image_simple<1>> grey(5, 3, true);
    grey.impl.data[7] = 64;
    grey.gamma(0.5f);
    EXPECT_EQ(grey.impl.data[7], 128);
    EXPECT_EQ(grey.impl.data[0], 0);
}

// Unsupported pixel sizes print a message and leave the pixels unchanged.
TEST(image_tone, unsupported_pixel_sizes_only_report)
{
    freeimage rgb(4, 2, false);
    // Makes the FreeImage store report 3 bytes per pixel, which neither operation supports.
    rgb.impl.set_bytes_per_pixel(3);
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    // A marker byte, checked at the end to show that nothing was written.
    rgb.impl.data_row(1)[5] = 77;
    hv::image_unified<hv::image_simple<1>> grey(2, 2, true);
    hv::image_unified<hv::image_simple<3>> triple(2, 2, false);

    testing::internal::CaptureStdout();
    rgb.gamma(0.5f);
    rgb.adjust_black_white(1.0f);
    grey.adjust_black_white(1.0f);
    triple.gamma(0.5f);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("gamma does not support images with 3 bytes per pixel. Only 1, 4 or 8 bytes per pixel are "
                       "supported.\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("adjust_black_white does not support images with 3 bytes per pixel. Only 4 or 8 bytes per "
                       "pixel are supported.\n"),
        std::string::npos);
    // adjust_black_white also rejects 1-byte pixels, although gamma accepts them.
    EXPECT_NE(out.find("adjust_black_white does not support images with 1 bytes per pixel."), std::string::npos);
    EXPECT_NE(out.find("<- gamma"), std::string::npos) << "the timer reports also after the message";
    EXPECT_EQ(rgb.impl.data_row(1)[5], 77);
}

// One adjust_black_white run. The percent is passed through unchanged, and only the green channel
// of the pixel at probe_pixel is compared with expected.
struct stretch_case {
    const char* name;
    float percent;
    // Pixels as (r, g, b) of a 4-byte image; then a channel value in and the
    // value it must become.
    std::vector<hv::pixel_argb> pixels;
    int probe_pixel;
    int expected;
};

TEST(image_tone, black_and_white_points_of_4_byte_images)
{
    const stretch_case cases[] = {
        // Brightness 300 everywhere: bins 299 and 301, scale about 382.5.
        { "flat grey", 0.1f, { 0xFF646464, 0xFF646464, 0xFF646464, 0xFF646464 }, 0, 127 },
        // Black in bin 0, white in the last bin: 128 stays 128.
        { "black and white", 0.0f, { 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFFEFEFE }, 2, 128 },
        { "black and white, near white", 0.0f, { 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFFEFEFE }, 3, 254 },
        // No bin passes the threshold: black is the top, white is 0, so the
        // image is inverted.
        // (64 - 254.67) * 255 / (0 - 254.67) = 190.9
        { "all of them", 100.0f, { 0xFF000000, 0xFFFFFFFF, 0xFF404040, 0xFFC0C0C0 }, 2, 190 },
        // Black and white meet on one level: nothing to stretch, no change.
        { "one level", 50.0f, { 0xFF212122, 0xFF222222, 0xFF222222, 0xFF212122 }, 1, 0x22 },
    };
    // Each case builds a one-row image holding its pixels.
    for (auto const& c : cases) {
        freeimage img(int(c.pixels.size()), 1, false);
        for (size_t i = 0; i < c.pixels.size(); ++i)
            img.get(int(i), 0) = c.pixels[i];
        // Sets pixel 0's alpha to 0x42 and keeps its colour; the check below shows that stretching
        // does not touch alpha.
        img.get(0, 0) = hv::pixel_argb(0x42, img.get(0, 0).r(), img.get(0, 0).g(), img.get(0, 0).b());
        img.adjust_black_white(c.percent);
        EXPECT_EQ(img.get(c.probe_pixel, 0).g(), c.expected) << c.name;
        EXPECT_EQ(img.get(0, 0).a(), 0x42) << c.name;
    }
}

// The same stretch on 16-bit words, where the black and white bins come from the brightness of all
// three channels.
TEST(image_tone, black_and_white_points_of_8_byte_images_across_threads)
{
    // Many rows, so every worker counts a band of its own.
    freeimage img = rgba16(7, 301, 20000, 20000, 20000, 777);
    // Rows 0, 3, …, 300 get a white pixel in column 1. That puts white in the last bin while the
    // rest of the image stays at 20000.
    for (int y = 0; y < 301; y += 3) {
        auto* p = const_cast<uint16_t*>(word_at(img, 1, y));
        p[0] = p[1] = p[2] = 65535; // pure white: the last bin
    }
    img.adjust_black_white(0.0f);
    // Black bin 59999, so 20000 - 19999.67 = 0.33 times 65535 / (65535 - 19999.67)
    EXPECT_EQ(word_at(img, 0, 0)[0], 0);
    // Pure white is already the white point, so it stays at 65535.
    EXPECT_EQ(word_at(img, 1, 3)[1], 65535);
    // Alpha words keep their value even in the last row.
    EXPECT_EQ(word_at(img, 5, 300)[3], 777);

    // A flat image has black and white one bin apart, so the stretch is steep around 30000.
    freeimage flat = rgba16(4, 4, 30000, 30000, 30000, 1);
    flat.adjust_black_white(0.1f);
    // Bins 89999 and 90001: black 29999.67, white 30000.33, and 30000
    // lands half-way.
    EXPECT_NEAR(word_at(flat, 3, 3)[2], 32767, 1);
}

// A FreeImage image without a bitmap, a 0 by 0 simple store and a null crossbreed must survive
// both operations and stay empty.
TEST(image_tone, empty_images_stay_empty)
{
    freeimage none;
    hv::image_unified<hv::image_simple<4>> zero(0, 0, true);
    hv::image_unified<hv::image_crossbreed> null_image;
    testing::internal::CaptureStdout();
    zero.gamma(0.5f);
    zero.adjust_black_white(0.1f);
    null_image.gamma(0.5f);
    null_image.adjust_black_white(0.1f);
    none.gamma(0.5f);
    // Whatever the calls printed is thrown away; only the state of the images is checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(zero.width(), 0);
    EXPECT_TRUE(null_image.impl.isNull());
}

TEST(image_tone, a_graded_copy_leaves_the_original)
{
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(0xFF404040u);
    hv::image_unified<hv::image_crossbreed> original(pixels);
    hv::image_unified<hv::image_crossbreed> copy(1, 1, false);
    // Assigning into an image that already holds a 1 by 1 bitmap must not tie the copy's grading
    // to the original.
    copy = original;
    copy.gamma(0.5f);
    EXPECT_EQ(original.get(3, 3), hv::pixel_argb(0xFF404040));
    EXPECT_EQ(copy.get(3, 3).r(), 128);

    // In the 4-byte store, byte 4 is a channel of pixel 1 and byte 7 is its alpha. Gamma takes 64
    // to 128 and leaves alpha at 255.
    hv::image_unified<hv::image_simple<4>> simple(3, 3, true);
    simple.impl.data[4] = 64;
    simple.gamma(0.5f);
    EXPECT_EQ(simple.impl.data[4], 128);
    EXPECT_EQ(simple.impl.data[7], 255);
}

} // namespace
