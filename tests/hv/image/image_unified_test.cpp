/*
 * Checks image_unified over several stores. It covers how each store builds opaque black, what the
 * argb32 views of empty images and single-byte stores give, and how copies and moves carry
 * exif_tags and flags. It also checks that a QImage source is deep-copied into ARGB32. Finally,
 * every write on a crossbreed that shares its QImage store with another must leave the other image
 * alone.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

TEST(image_unified, opaque_black_constructors_by_store)
{
    hv::image_unified<hv::image_simple<4>> four(2, 2, true);
    // Each 4-byte pixel is three zero channel bytes followed by 0xFF alpha.
    unsigned char const expected[16] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    EXPECT_EQ(std::memcmp(four.impl.data, expected, 16), 0);

    // The single-byte store has no alpha, so opaque black is all zeros.
    hv::image_unified<hv::image_simple<1>> one(3, 3, true);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(one.impl.data[i], 0);

    hv::image_unified<hv::image_freeimage> fi(3, 2, true);
    EXPECT_EQ(fi.get(2, 1).value, 0xFF000000u);
    // Three 4-byte pixels make a 12-byte line, with no padding at this width.
    EXPECT_EQ(fi.bytes_per_line(), 12);

    hv::image_unified<hv::image_crossbreed> cb(3, 2, true);
    EXPECT_EQ(cb.get(2, 1).value, 0xFF000000u);
    EXPECT_EQ(cb.row(1), cb.impl.constBits() + 12);

    // A zero size is allowed and gives an empty image.
    hv::image_unified<hv::image_freeimage> zero(0, 0, true);
    EXPECT_EQ(zero.width(), 0);
    EXPECT_EQ(zero.height(), 0);
    EXPECT_TRUE(zero.empty());
}

TEST(image_unified, views_of_images_without_pixels_are_empty)
{
    hv::image_unified<hv::image_freeimage> fi;
    hv::image_unified<hv::image_crossbreed> cb;
    // A store with zero width reports a view with null data and zero height too, not a height of
    // 4.
    hv::image_unified<hv::image_simple<4>> simple(0, 4, false);
    for (hv::image_access_argb32 view : {fi.access_argb32(), cb.access_argb32(), simple.access_argb32()}) {
        EXPECT_EQ(view.data, nullptr);
        EXPECT_EQ(view.width, 0);
        EXPECT_EQ(view.height, 0);
        EXPECT_EQ(view.pad, 0);
    }
    hv::image_unified<hv::image_simple<4>> four(5, 2, false);
    auto view = four.access_argb32();
    EXPECT_EQ(view.data, reinterpret_cast<hv::pixel_argb*>(four.impl.data));
    EXPECT_EQ(view.width, 5);
    EXPECT_EQ(view.height, 2);

    hv::image_unified<hv::image_simple<1>> grey(5, 2, false);
    // A single-byte store has no argb32 view, and asking for one throws a std::string.
    EXPECT_THROW(grey.access_argb32(), std::string);
}

TEST(image_unified, copies_carry_tags_and_flags_and_self_assignment_keeps_them)
{
    hv::image_unified<hv::image_simple<4>> img(2, 1, true);
    img.exif_tags["Make"] = "Halvern";
    img.is_jpeg = true;
    img.is_raw = true;
    auto copy = img;
    EXPECT_EQ(copy.exif_tags, img.exif_tags);
    EXPECT_TRUE(copy.is_jpeg);
    EXPECT_FALSE(copy.is_tiff);
    EXPECT_TRUE(copy.is_raw);
    // The copy gets a pixel buffer of its own.
    EXPECT_NE(copy.impl.data, img.impl.data);

    auto& same = img;
    img = same;
    EXPECT_EQ(img.exif_tags.at("Make"), "Halvern");
    EXPECT_TRUE(img.is_jpeg);
    // Self-assignment keeps the pixels as well: byte 3, pixel 0's alpha, is still 0xFF.
    EXPECT_EQ(img.impl.data[3], 0xFF);

    hv::image_unified<hv::image_freeimage> fi(2, 2, true);
    fi.is_tiff = true;
    auto& fi_same = fi;
    fi = fi_same;
    EXPECT_TRUE(fi.is_tiff);
    EXPECT_EQ(fi.get(1, 1).value, 0xFF000000u);
}

// Moving a crossbreed empties the source's tags, but the source still holds readable pixels equal
// to the target's.
TEST(image_unified, moving_a_crossbreed_image_copies_pixels_and_moves_tags)
{
    hv::image_unified<hv::image_crossbreed> img(2, 2, true);
    img.exif_tags["Orientation"] = "Rotate 90 CW";
    img.is_tiff = true;
    hv::image_unified<hv::image_crossbreed> moved(std::move(img));
    EXPECT_TRUE(img.exif_tags.empty());
    EXPECT_EQ(img.get(1, 1).value, 0xFF000000u);
    EXPECT_EQ(moved.get(1, 1).value, 0xFF000000u);
    EXPECT_EQ(moved.exif_tags.at("Orientation"), "Rotate 90 CW");
    EXPECT_TRUE(moved.is_tiff);
}

// An RGB32 QImage becomes ARGB32 with the pixel value kept, and even an ARGB32 source is copied
// rather than shared.
TEST(image_unified, qimage_constructor_deep_copies_into_argb32)
{
    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(0xFF102030u);
    hv::image_unified<hv::image_crossbreed> img(rgb);
    EXPECT_EQ(img.impl.format(), QImage::Format_ARGB32);
    EXPECT_EQ(img.get(1, 1).value, 0xFF102030u);

    QImage argb(2, 2, QImage::Format_ARGB32);
    argb.fill(0x10203040u);
    hv::image_unified<hv::image_crossbreed> copy(argb);
    EXPECT_NE(copy.impl.constBits(), argb.constBits());
}

// Move assignment replaces the 5 by 5 target completely and leaves the source without a bitmap and
// without tags.
TEST(image_unified, moving_a_freeimage_image_hands_over_everything)
{
    hv::image_unified<hv::image_freeimage> img(2, 2, true);
    img.exif_tags["Make"] = "Halvern";
    hv::image_unified<hv::image_freeimage> target(5, 5, false);
    target = std::move(img);
    EXPECT_FALSE(img.impl);
    EXPECT_TRUE(img.exif_tags.empty());
    EXPECT_EQ(target.width(), 2);
    EXPECT_EQ(target.exif_tags.at("Make"), "Halvern");
}

// After the assignment both images share one store. Writing pixel 3 (pixel (1,1) of 2 by 2)
// through the copy's view must change only the copy.
TEST(image_unified, a_view_of_a_shared_qimage_store_writes_only_its_own_image)
{
    hv::image_unified<hv::image_crossbreed> original(2, 2, true);
    hv::image_unified<hv::image_crossbreed> shared;
    shared = original;
    shared.access_argb32().data[3] = 0xFFFFFFFFu;
    EXPECT_EQ(shared.get(1, 1).value, 0xFFFFFFFFu);
    EXPECT_EQ(original.get(1, 1).value, 0xFF000000u);
}

TEST(image_unified, every_writing_member_on_a_shared_qimage_store_leaves_the_other_image_alone)
{
    using display = hv::image_unified<hv::image_crossbreed>;
    std::vector<hv::point_2d> const triangle{{0, 0}, {9, 0}, {0, 9}};
    struct {
        char const* name;
        std::function<void(display&)> write;
    } const operations[] = {
        {"fill", [](display& b) { b.fill(0xFF00FF00u); }},
        {"blur", [](display& b) { b.blur(2); }},
        {"thin line", [](display& b) { b.draw_line(0, 0, 9, 9, 0xFFFFFFFFu); }},
        {"wide line", [](display& b) { b.draw_line(0, 9, 9, 0, 0x80FFFFFFu, 3.0f, 0.0f, 0, 0, -1.0f, -1.0f); }},
        {"path", [&](display& b) { b.draw_path(triangle, 0xFFFFFFFFu, 2.0f, 0.0f, true); }},
        {"polygon", [&](display& b) { b.draw_polygon(triangle, 0xFFFFFFFFu, false); }},
        {"get", [](display& b) { b.get(3, 3) = 0u; }},
        {"row", [](display& b) { b.row(2)[0] = 0; }},
        {"view", [](display& b) { b.access_argb32().data[0] = 0u; }},
    };
    tw_test::stream_capture out(std::cout);
    display a(10, 10, false);
    // Noise bytes make sure each operation below changes at least one byte of b.
    tw_test::set_bytes(a, tw_test::noise(400));
    auto const before = tw_test::bytes_of(a);
    for (auto const& operation : operations) {
        display b;
        b = a;
        // The test only means something if b really shares a's bits before the write.
        ASSERT_EQ(b.impl.constBits(), a.impl.constBits()) << operation.name;
        operation.write(b);
        // Each operation must both change b and leave a byte for byte as it was.
        EXPECT_NE(tw_test::bytes_of(b), before) << operation.name;
        EXPECT_EQ(tw_test::bytes_of(a), before) << operation.name;
    }
}
