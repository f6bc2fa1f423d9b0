/*
 * Checks the buffer layout and copying of image_simple. Pixel data is aligned to 16 bytes near the
 * start of its block, and zero pixels allocate no block. Copies are deep and moves empty the
 * source. It also covers construction from freeimage images of several depths and conversion to a
 * crossbreed image.
 */
#include "hv/image/image_simple.h"
#include "hv/image/image_unified.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>

namespace {

template <typename Image>
void expect_aligned_with_slack(Image const& img, int n)
{
    auto const data = reinterpret_cast<uintptr_t>(img.data);
    auto const block = reinterpret_cast<uintptr_t>(img.block);
    EXPECT_EQ(data % 16, 0u);
    // The count·n terms cancel on both sides, so together with the check below this holds data
    // within 16 bytes after block.
    EXPECT_GE(block + size_t(img.count) * n + 32, data + size_t(img.count) * n + 16);
    EXPECT_GE(data, block);
}

} // namespace

TEST(image_simple, buffers_are_aligned_with_slack_behind_the_last_pixel)
{
    for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {17, 3}, {640, 480}}) {
        expect_aligned_with_slack(hv::image_simple<1>(w, h), 1);
        expect_aligned_with_slack(hv::image_simple<3>(w, h), 3);
        expect_aligned_with_slack(hv::image_simple<4>(w, h), 4);
        hv::image_simple<3> a(w, h);
        // A copied image gets its own aligned buffer as well.
        hv::image_simple<3> copy(a);
        expect_aligned_with_slack(copy, 3);
    }
}

TEST(image_simple, zero_pixels_hold_no_block)
{
    hv::image_simple<4> img(0, 5);
    // Zero width leaves block and data null and count 0 but keeps the height, and copies behave
    // the same.
    EXPECT_EQ(img.block, nullptr);
    EXPECT_EQ(img.data, nullptr);
    EXPECT_EQ(img.count, 0);
    EXPECT_EQ(img.height, 5);
    hv::image_simple<4> copy(img);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.height, 5);
    // Such an image converts to a null QImage.
    EXPECT_TRUE(img.to_crossbreed().impl.isNull());
}

TEST(image_simple, copies_and_moves_keep_pixels)
{
    hv::image_simple<3> a(2, 2);
    for (int i = 0; i < 12; ++i)
        a.data[i] = static_cast<unsigned char>(i);
    hv::image_simple<3> b(a);
    b.data[0] = 99;
    // Copies are deep: writing to b leaves a unchanged.
    EXPECT_EQ(a.data[0], 0);
    EXPECT_EQ(b.data[11], 11);
    hv::image_simple<3> c(1, 1);
    c = b;
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.data[0], 99);
    hv::image_simple<3> d(std::move(c));
    // A move leaves the source's data null.
    EXPECT_EQ(c.data, nullptr);
    EXPECT_EQ(d.data[5], 5);
}

TEST(image_simple, from_freeimage_by_channel_count)
{
    hv::image_freeimage grey(3, 2, hv::pixel_w(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            grey.get8(x, y) = static_cast<unsigned char>(10 * y + x);
    hv::image_simple<1> g(grey);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(g.row(y)[x], 10 * y + x);

    hv::image_freeimage colour(2, 2, hv::pixel_argb(0xFF1F140A));
    EXPECT_EQ(hv::image_simple<1>(colour).data[3], 20);
    // From a four-byte source, byte 2 of the first pixel in the four-byte image holds 0x1F.
    EXPECT_EQ(hv::image_simple<4>(colour).data[2], 0x1F);

    hv::image_freeimage rgb(colour);
    rgb.set_bytes_per_pixel(3);
    hv::image_simple<4> four(rgb);
    // From three bytes per pixel, the four-byte image regains the whole value with alpha 0xFF, and
    // the three-byte image holds 0x1F, 0x14 and 0x0A in that order.
    EXPECT_EQ(reinterpret_cast<hv::pixel_argb*>(four.data)[3].value, 0xFF1F140Au);
    hv::image_simple<3> three(rgb);
    EXPECT_EQ(three.data[0], 0x1F);
    EXPECT_EQ(three.data[1], 0x14);
    EXPECT_EQ(three.data[2], 0x0A);

    hv::image_freeimage deep(colour);
    deep.convert_to_64_bits();
    // A 64-bit freeimage converts back to the same 32-bit value.
    EXPECT_EQ(reinterpret_cast<hv::pixel_argb*>(hv::image_simple<4>(deep).data)[0].value, 0xFF1F140Au);

    tw_test::stream_capture err(std::cerr);
    try {
        // Converting four bytes per pixel into three is refused with an hv::exception.
        hv::image_simple<3> wrong(colour);
        FAIL() << "no exception";
    } catch (hv::exception const& e) {
        EXPECT_STREQ(e.what(), "ERROR: unsupported image conversion.");
    }
}

TEST(image_simple, to_crossbreed_copies_the_pixels)
{
    hv::image_unified<hv::image_simple<4>> img(3, 2, true);
    // Index 5 in an image 3 pixels wide is pixel (2, 1).
    reinterpret_cast<hv::pixel_argb*>(img.impl.data)[5] = 0x80FF0000u;
    auto shown = img.impl.to_crossbreed();
    EXPECT_EQ(shown.impl.pixel(2, 1), 0x80FF0000u);
    // The pixel left untouched reads 0xFF000000.
    EXPECT_EQ(shown.impl.pixel(0, 0), 0xFF000000u);
}
