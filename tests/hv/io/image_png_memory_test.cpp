/*
 * Checks that each image store writes its pixels to a PNG block in memory through fpng and reads
 * them back unchanged. Only pixels move: tags and flags of the receiving image stay. A FreeImage
 * receiver is rebuilt as a plain 32-bit bitmap, padded 24-bit rows are packed, and failed or
 * impossible loads leave the image as it was.
 */
#include "hv/image/image_unified.h"
#include "hv/io/fpng.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Owns a record's block as its receiver must.
struct owned {
    hv::memory_plain<char> record;
    explicit owned(hv::memory_plain<char> r)
        : record(r)
    {
    }
    // Released with std::free, so the record's block is taken to come from the malloc family; free
    // of a null block, as an empty record gives, does nothing.
    ~owned() { std::free(record.data); }
    // No copies, so each block is freed exactly once.
    owned(owned const&) = delete;
    owned& operator=(owned const&) = delete;
};

template <typename Image> void fill_noise(Image& image, unsigned seed)
{
    std::mt19937 gen(seed);
    // Only the visible bytes of each row are filled, never row padding: a 3-pixel 24-bit FreeImage
    // row fills 9 of its 12 bytes.
    int const row_bytes = image.width() * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < row_bytes; ++i)
            image.row(y)[i] = static_cast<unsigned char>(gen());
}

template <typename A, typename B> void expect_same_pixels(A const& a, B const& b)
{
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    ASSERT_EQ(a.bytes_per_pixel(), b.bytes_per_pixel());
    // Each row is compared over width times bytes per pixel only, so stores with different row
    // padding still compare equal.
    for (int y = 0; y < a.height(); ++y)
        ASSERT_EQ(std::memcmp(a.row(y), b.row(y), size_t(a.width()) * a.bytes_per_pixel()), 0) << "row " << y;
}

template <typename Impl> void round_trip(int w, int h)
{
    hv::image_unified<Impl> image(w, h, false);
    // A seed per size, 17 x 5 giving 124, so each store gets its own noise.
    fill_noise(image, unsigned(w * 7 + h));
    owned png(image.save_to_memory_fpng());
    ASSERT_GT(png.record.size, 0u);
    hv::image_unified<Impl> back;
    // Set after the save, so the PNG cannot carry it; the receiver's own value must survive the
    // load.
    image.exif_tags[QStringLiteral("Artist")] = QStringLiteral("kept");
    back.exif_tags[QStringLiteral("Artist")] = QStringLiteral("mine");
    back.is_jpeg = true;
    ASSERT_TRUE(back.load_from_memory_fpng(png.record));
    expect_same_pixels(image, back);
    // Pixels only: the receiving image keeps its tags and flags.
    EXPECT_EQ(back.exif_tags[QStringLiteral("Artist")], QStringLiteral("mine"));
    EXPECT_TRUE(back.is_jpeg);
}

} // namespace

TEST(image_png_memory, every_store_keeps_its_bytes)
{
    round_trip<hv::image_simple<3, unsigned char>>(17, 5);
    round_trip<hv::image_simple<4, unsigned char>>(3, 2);
    round_trip<hv::image_crossbreed>(31, 9);
    round_trip<hv::image_freeimage>(12, 7);
}

TEST(image_png_memory, reports_the_decoded_size_on_standard_output)
{
    hv::image_unified<hv::image_simple<4, unsigned char>> image(3, 2, true);
    owned png(image.save_to_memory_fpng());
    hv::image_unified<hv::image_simple<4, unsigned char>> back;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(back.load_from_memory_fpng(png.record));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "w: 3 h: 2 channels: 4 \n");
    // Six 32-bit words read from row 0 cover all 3 x 2 pixels, since a 12-byte row has no padding
    // here.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reinterpret_cast<uint32_t const*>(back.row(0))[i], 0xFF000000u);
}

// A FreeImage image loaded from PNG data is a 32-bit image without profile
// or transforms, whatever it held before.
TEST(image_png_memory, freeimage_store_is_replaced_by_a_plain_32_bit_bitmap)
{
    hv::image_unified<hv::image_simple<4, unsigned char>> source(5, 4, false);
    fill_noise(source, 1);
    owned png(source.save_to_memory_fpng());

    hv::image_unified<hv::image_freeimage> target(2, 2, true);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    target.impl.set_icc_profile(srgb);
    // The profile is closed right after it is set, so the store must keep its own profile; the
    // assertion below shows it built a transform from it.
    cmsCloseProfile(srgb);
    ASSERT_NE(target.impl.get_icc_profile_transform(), nullptr);
    ASSERT_TRUE(target.load_from_memory_fpng(png.record));
    EXPECT_EQ(target.bytes_per_pixel(), 4);
    EXPECT_EQ(target.impl.get_icc_profile_handle(), nullptr);
    EXPECT_EQ(target.impl.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(target.impl.get_icc_profile()->size, 0);
    expect_same_pixels(source, target);

    // A receiver without any pixels loads the same way.
    hv::image_unified<hv::image_freeimage> empty;
    ASSERT_TRUE(empty.load_from_memory_fpng(png.record));
    expect_same_pixels(source, empty);
}

// FreeImage pads 24-bit rows to 4 bytes; the PNG holds the rows unsheared.
TEST(image_png_memory, padded_24_bit_rows_are_packed)
{
    hv::image_unified<hv::image_freeimage> image(3, 4, false);
    fill_noise(image, 2);
    // Narrowed to 24 bits after the fill, so each 9-byte row sits in a 12-byte line.
    image.impl.set_bytes_per_pixel(3);
    ASSERT_EQ(image.bytes_per_line(), 12);
    owned png(image.save_to_memory_fpng());
    std::vector<uint8_t> decoded;
    uint32_t w, h, c;
    // Decoded as 3 channels, so the rows lie back to back, 9 bytes apart.
    ASSERT_EQ(fpng::fpng_decode_memory(png.record.data, uint32_t(png.record.size), decoded, w, h, c, 3), 0);
    ASSERT_EQ(c, 3u);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(&decoded[size_t(y) * 9], image.row(y), 9), 0) << "row " << y;
}

TEST(image_png_memory, failures_leave_the_image_alone)
{
    hv::image_unified<hv::image_simple<4, unsigned char>> image(8, 8, false);
    fill_noise(image, 3);
    owned png(image.save_to_memory_fpng());
    // A copy taken before the failing loads, to show they change no pixel.
    hv::image_unified<hv::image_simple<4, unsigned char>> const before = image;

    std::vector<char> broken(png.record.data, png.record.data + png.record.size);
    // One bit flipped in the middle of the data, enough for the decode to fail.
    broken[broken.size() / 2] ^= 0x40;
    hv::memory_plain<char> const corrupt { broken.data(), broken.size() };
    EXPECT_FALSE(image.load_from_memory_fpng(corrupt));
    EXPECT_FALSE(image.load_from_memory_fpng(hv::memory_plain<char> {}));
    expect_same_pixels(before, image);

    hv::image_unified<hv::image_freeimage> fi(4, 4, true);
    EXPECT_FALSE(fi.load_from_memory_fpng(corrupt));
    // The FreeImage store also keeps its size after a failed load.
    EXPECT_EQ(fi.width(), 4);

    // Images without pixels and grey planes give an empty record.
    hv::image_unified<hv::image_simple<4, unsigned char>> nothing;
    EXPECT_EQ(nothing.save_to_memory_fpng().data, nullptr);
    // A one-channel store writes no PNG: null data and zero size.
    hv::image_unified<hv::image_simple<1, unsigned char>> grey(4, 4, true);
    hv::memory_plain<char> const none = grey.save_to_memory_fpng();
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);
    // It also refuses a four-channel PNG and keeps its width.
    EXPECT_FALSE(grey.load_from_memory_fpng(png.record));
    EXPECT_EQ(grey.width(), 4);
}
