/*
 * Tests image_freeimage, a wrapper around a FreeImage bitmap. Covered are pixel access for one-
 * and four-byte pixels with row padding and clamping, and empty and zero-sized images. Conversions
 * between 1, 3, 4 and 8 bytes per pixel are checked, including which keep an attached ICC profile.
 * So are copy and move ownership, and unfilled bitmaps whose pixel memory comes from and returns
 * to large_blocks.
 */
#include "hv/core/large_blocks.h"
#include "hv/image/image_freeimage.h"
#include "hv/image/image_unified.h"
#include "support/icc_bytes.h"
#include "support/textured_bitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Copies the test sRGB profile bytes into the bitmap's ICC profile through FreeImage, so later
// checks can compare icc_blob with srgb_bytes.
void attach_srgb_blob(hv::image_freeimage& img)
{
    std::vector<unsigned char> bytes = tw_test::srgb_bytes();
    FreeImage_CreateICCProfile(img.get_bitmap(), bytes.data(), long(bytes.size()));
}

} // namespace

TEST(image_freeimage, grey_image_with_row_padding_sets_and_reads_every_pixel)
{
    // pixel_w and pixel<1> both give one byte per pixel. Rows of 3 bytes are padded to 4, while
    // size counts pixels, 3 · 2 = 6.
    for (auto const& img : {hv::image_freeimage(3, 2, hv::pixel_w(77)), hv::image_freeimage(3, 2, hv::pixel<1>(77))}) {
        ASSERT_EQ(img.bytes_per_pixel(), 1);
        EXPECT_EQ(img.bytes_per_line(), 4);
        EXPECT_EQ(img.size(), 6);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(img.get8(x, y), 77) << x << "," << y;
    }
    hv::image_freeimage img(3, 2, hv::pixel_w(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.get8(x, y) = static_cast<unsigned char>(10 * y + x);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.data_row(y)[x], 10 * y + x);
}

TEST(image_freeimage, empty_and_zero_sized_images)
{
    hv::image_freeimage none;
    // An empty image converts to false and reports zero sizes. Both it and a zero-sized image give
    // an argb view with null data.
    EXPECT_FALSE(none);
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.bytes_per_line(), 0);
    EXPECT_EQ(none.number_of_bitplanes(), 0);
    EXPECT_EQ(none.to_image_access_argb32().data, nullptr);

    hv::image_freeimage zero(0, 0, hv::pixel_argb(0xFF102030));
    EXPECT_EQ(zero.width(), 0);
    EXPECT_EQ(zero.height(), 0);
    auto view = zero.to_image_access_argb32();
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.width, 0);
}

TEST(image_freeimage, get_clamps_and_insists_on_four_bytes)
{
    hv::image_freeimage img(4, 4, hv::pixel_argb(0));
    EXPECT_EQ(img.number_of_bitplanes(), 1);
    EXPECT_EQ(img.bytes_per_line(), 16);
    // The stored 0xFF000000 has its top byte at byte 3 of the pixel, and its bottom byte at byte
    // 0.
    img.get(0, 3) = 0xFF000000u;
    EXPECT_EQ(&img.get(-5, 10), &img.get(0, 3));
    EXPECT_EQ(&img.get(4, -1), &img.get(3, 0));
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&img.get(0, 3));
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[3], 0xFF);

    hv::image_freeimage grey(4, 4, hv::pixel_w(1));
    try {
        // get on a one-byte image fails an internal check and throws a std::string naming
        // "bpp_==4". to_image_access_argb32 does the same.
        grey.get(0, 0);
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("\"bpp_==4\""), std::string::npos) << text;
    }
    EXPECT_THROW(grey.to_image_access_argb32(), std::string);
}

TEST(image_freeimage, colour_constructor_fills_every_pixel_top_row_first)
{
    hv::image_freeimage img(5, 3, hv::pixel_argb(0x80112233));
    auto view = img.to_image_access_argb32();
    // A 5-pixel row is 20 bytes with no padding, so the view walks all 15 pixels from data_row(0)
    // in one run.
    ASSERT_EQ(view.data, reinterpret_cast<hv::pixel_argb*>(img.data_row(0)));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(view.data[i].value, 0x80112233u);
    img.get(1, 0) = 0xFF0000FFu;
    auto shown = img.to_crossbreed();
    EXPECT_EQ(shown.impl.pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(shown.impl.pixel(1, 2), 0x80112233u);
    EXPECT_TRUE(shown.exif_tags.empty());
}

TEST(image_freeimage, conversions_keep_profile_bytes_where_promised)
{
    std::vector<unsigned char> const srgb = tw_test::srgb_bytes();

    hv::image_freeimage wide(4, 2, hv::pixel_argb(0xFF102030));
    attach_srgb_blob(wide);
    FIBITMAP* before = wide.get_bitmap();
    // Converting an image already at 32 bits keeps the same bitmap.
    wide.convert_to_32_bits();
    EXPECT_EQ(wide.get_bitmap(), before);

    // A 64-bit round trip keeps both the profile and the pixel value.
    wide.convert_to_64_bits();
    EXPECT_EQ(wide.bytes_per_pixel(), 8);
    EXPECT_EQ(tw_test::icc_blob(wide), srgb);
    wide.convert_to_32_bits();
    EXPECT_EQ(wide.bytes_per_pixel(), 4);
    EXPECT_EQ(tw_test::icc_blob(wide), srgb);
    EXPECT_EQ(wide.get(0, 0).value, 0xFF102030u);

    hv::image_freeimage grey(3, 3, hv::pixel_w(9));
    attach_srgb_blob(grey);
    grey.convert_to_32_bits();
    EXPECT_EQ(grey.get(2, 2).value, 0xFF090909u);
    EXPECT_EQ(tw_test::icc_blob(grey), srgb);

    hv::image_freeimage rgb(3, 3, hv::pixel_argb(0xFF405060));
    rgb.set_bytes_per_pixel(3);
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    attach_srgb_blob(rgb);
    // dropped is a copy of the 3-byte image. convert_to_32_bits keeps the profile but
    // set_bytes_per_pixel(4) does not, though both keep the pixel.
    hv::image_freeimage dropped(rgb);
    rgb.convert_to_32_bits();
    EXPECT_EQ(tw_test::icc_blob(rgb), srgb);
    dropped.set_bytes_per_pixel(4);
    EXPECT_TRUE(tw_test::icc_blob(dropped).empty());
    EXPECT_EQ(dropped.get(1, 1).value, 0xFF405060u);
}

TEST(image_freeimage, convert_to_8_bits_averages_colour_channels)
{
    hv::image_freeimage img(2, 1, hv::pixel_argb(0xFF1F140A));
    img.convert_to_8_bits();
    ASSERT_EQ(img.bytes_per_pixel(), 1);
    // Colour channels are averaged and truncated: (0x1F + 0x14 + 0x0A) / 3 = 61 / 3 = 20.
    EXPECT_EQ(img.get8(0, 0), 20);

    hv::image_freeimage deep(2, 1, hv::pixel_argb(0xFFFFFFFF));
    deep.convert_to_64_bits();
    deep.convert_to_8_bits();
    EXPECT_EQ(deep.get8(1, 0), 255);

    hv::image_freeimage same(2, 1, hv::pixel_w(3));
    same.convert_to_8_bits();
    EXPECT_EQ(same.get8(0, 0), 3);

    hv::image_freeimage rgb(2, 1, hv::pixel_argb(0xFF000000));
    rgb.set_bytes_per_pixel(3);
    // Three-byte images are refused with a std::string and keep their depth.
    EXPECT_THROW(rgb.convert_to_8_bits(), std::string);
    EXPECT_EQ(rgb.bytes_per_pixel(), 3);
}

TEST(image_freeimage, to_crossbreed_converts_other_depths_and_empty_images)
{
    hv::image_freeimage rgb(2, 2, hv::pixel_argb(0xFF405060));
    rgb.set_bytes_per_pixel(3);
    attach_srgb_blob(rgb);
    auto shown = rgb.to_crossbreed();
    EXPECT_EQ(shown.impl.format(), QImage::Format_ARGB32);
    EXPECT_EQ(shown.impl.pixel(1, 1), 0xFF405060u);

    hv::image_freeimage none;
    EXPECT_TRUE(none.to_crossbreed().impl.isNull());
}

TEST(image_freeimage, copies_and_moves_own_their_pixels)
{
    hv::image_freeimage a(2, 2, hv::pixel_argb(0xFF000001));
    hv::image_freeimage b(a);
    b.get(0, 0) = 0xFF000002u;
    EXPECT_EQ(a.get(0, 0).value, 0xFF000001u);

    hv::image_freeimage c(4, 4, hv::pixel_w(1));
    // Assignment takes the source's size and pixels, and self-assignment changes nothing.
    c = a;
    EXPECT_EQ(c.width(), 2);
    EXPECT_EQ(c.get(1, 1).value, 0xFF000001u);
    hv::image_freeimage& same = c;
    c = same;
    EXPECT_EQ(c.get(1, 1).value, 0xFF000001u);

    // Moving leaves the source empty, in both construction and assignment.
    hv::image_freeimage d(std::move(c));
    EXPECT_FALSE(c);
    EXPECT_EQ(d.width(), 2);
    c = std::move(d);
    EXPECT_FALSE(d);
    EXPECT_EQ(c.get(0, 0).value, 0xFF000001u);

    // Copying or assigning an empty image gives an empty one with no profile transform.
    hv::image_freeimage empty_copy(d);
    EXPECT_FALSE(empty_copy);
    c = empty_copy;
    EXPECT_FALSE(c);
    EXPECT_EQ(c.get_icc_profile_transform(), nullptr);
}

TEST(image_freeimage, unfilled_bitmaps_hand_their_memory_on_and_behave_as_any_other)
{
    // trim empties the pool, so reused memory can be recognised by its address.
    hv::large_blocks::trim();
    int const w = 1001, h = 700;
    unsigned char* first_pixels = nullptr;
    {
        hv::image_freeimage image = hv::image_freeimage::unfilled(w, h, 4);
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.bytes_per_pixel(), 4);
        // Unfilled 4-byte rows are exactly w · 4 = 4004 bytes, with no padding.
        EXPECT_EQ(image.bytes_per_line(), w * 4);
        first_pixels = image.data_row(0);
        // Each pixel gets its own index y · w + x, so copies and conversions can be checked at any
        // position.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.get(x, y) = uint32_t(y * w + x);
        // Copies, moves and conversions as with FreeImage's own pixels.
        hv::image_freeimage copy(image);
        EXPECT_NE(copy.data_row(0), first_pixels);
        EXPECT_EQ(copy.get(w - 1, h - 1).value, uint32_t(h * w - 1));
        hv::image_freeimage moved(std::move(image));
        EXPECT_EQ(moved.data_row(0), first_pixels);
        moved.set_bytes_per_pixel(3);
        EXPECT_EQ(moved.bytes_per_pixel(), 3);
        // After narrowing to 3 bytes, the first byte of pixel (0, 1) still holds the low byte of
        // 1001, but the new pixels live elsewhere.
        EXPECT_EQ(moved.data_row(1)[0], w & 0xFF);
        EXPECT_NE(moved.data_row(0), first_pixels);
    }
    // Gone with its bitmap, the memory serves the next image of the size.
    hv::image_freeimage again = hv::image_freeimage::unfilled(w, h, 4);
    EXPECT_EQ(again.data_row(0), first_pixels);

    hv::image_freeimage words = hv::image_freeimage::unfilled(1001, 3, 8);
    // Eight bytes per pixel makes a FIT_RGBA16 bitmap with rows of 1001 · 8 bytes.
    EXPECT_EQ(FreeImage_GetImageType(words.get_bitmap()), FIT_RGBA16);
    EXPECT_EQ(words.bytes_per_pixel(), 8);
    EXPECT_EQ(words.bytes_per_line(), 1001 * 8);

    hv::image_freeimage grey = hv::image_freeimage::unfilled(1001, 3000, 1);
    EXPECT_EQ(grey.bytes_per_pixel(), 1);
    // One-byte rows are padded to a multiple of 4, so 1001 → 1004, and the bitmap is
    // FIC_MINISBLACK grey. A zero width gives width 0, and a size too large gives an empty image.
    EXPECT_EQ(grey.bytes_per_line(), 1004);
    EXPECT_EQ(FreeImage_GetColorType(grey.get_bitmap()), FIC_MINISBLACK);
    EXPECT_EQ(hv::image_freeimage::unfilled(0, 5, 4).width(), 0);
    EXPECT_FALSE(hv::image_freeimage::unfilled(INT_MAX, INT_MAX, 4));
}

// 16-bit RGBA narrows to the bytes, resolution, metadata and profile of
// FreeImage's own conversion, on all workers into memory kept for reuse.
TEST(image_freeimage, sixteen_bit_rgba_narrows_as_freeimage_narrows_it_into_kept_memory)
{
    int const w = 1031, h = 769;
    hv::large_blocks::trim();
    FIBITMAP* const words = tw_test::textured_16(FIT_RGBA16, w, h);
    FreeImage_SetDotsPerMeterX(words, 5906);
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, words, "Comment", "narrowed");
    // FreeImage's own 32-bit conversion serves as the reference for bytes, resolution and
    // metadata.
    FIBITMAP* const reference = FreeImage_ConvertTo32Bits(words);
    unsigned char const* first = nullptr;
    {
        hv::image_freeimage image;
        image.replace_bitmap(FreeImage_Clone(words));
        attach_srgb_blob(image);
        image.convert_to_32_bits();
        ASSERT_EQ(image.bytes_per_pixel(), 4);
        int wrong_rows = 0;
        for (int y = 0; y < h; ++y)
            wrong_rows += std::memcmp(image.data_row(y), FreeImage_GetScanLine(reference, y), size_t(w) * 4) != 0;
        EXPECT_EQ(wrong_rows, 0);
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(image.get_bitmap()), 5906u);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, image.get_bitmap()), 1u);
        EXPECT_EQ(tw_test::icc_blob(image), tw_test::srgb_bytes());
        first = image.data_row(0);
    }
    // With the image gone, its 32-bit pixel memory sits in the pool, and the next conversion of
    // the same size gets the same address.
    EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
    hv::image_freeimage again;
    again.replace_bitmap(FreeImage_Clone(words));
    again.convert_to_32_bits();
    EXPECT_EQ(again.data_row(0), first);
    FreeImage_Unload(reference);
    FreeImage_Unload(words);
    // trim at the end leaves the pool empty for later tests.
    hv::large_blocks::trim();
}
