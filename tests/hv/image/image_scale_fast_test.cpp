/*
 * Tests nearest-sample scaling through scaled_fast and scaled_and_translated_fast on simple,
 * crossbreed and freeimage images. numbered stores 100·y + x in each pixel, so every result value
 * names the source pixel it came from. The cases cover sampling positions, default sizes for zero
 * requests, a freeimage request that returns a copy, refused depths, offsets, scales and centring.
 * They also check that NaN, infinite and huge inputs give defined results.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using tw_test::bytes_of;
using tw_test::noise;
using tw_test::simple_image;

namespace {

// A 4-byte image whose pixel (x, y) holds 100·y + x.
template <typename Impl> hv::image_unified<Impl> numbered(int w, int h)
{
    // The number sits in the low bytes of the 32-bit pixel, so results compare as plain integers.
    hv::image_unified<Impl> image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tw_test::argb_at(image, x, y) = hv::pixel_argb(uint32_t(100 * y + x));
    return image;
}

} // namespace

TEST(image_scaled_fast, plain_stores_sample_without_offset)
{
    auto const image = simple_image<1>(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Samples are taken at x·source/result with no half-pixel shift: halving four columns keeps
    // columns 0 and 2, and doubling repeats each pixel twice.
    EXPECT_EQ(bytes_of(image.scaled_fast(2, 1)), (std::vector<int>{1, 3}));
    EXPECT_EQ(bytes_of(image.scaled_fast(8, 2)), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}));
    // A zero or negative size yields a single byte, pixel (0, 0).
    EXPECT_EQ(bytes_of(image.scaled_fast(0, -3)), (std::vector<int>{1}));

    auto const wide = numbered<hv::image_crossbreed>(5, 5).scaled_fast(10, 10);
    // Going from 5 by 5 to 10 by 10, (3, 3) reads source (1, 1) and (9, 9) reads (4, 4).
    EXPECT_EQ(tw_test::argb_at(wide, 3, 3).value, 101u);
    EXPECT_EQ(tw_test::argb_at(wide, 9, 9).value, 404u);
}

TEST(image_scaled_fast, freeimage_sizes_copies_and_the_shifted_four_byte_path)
{
    auto const image = numbered<hv::image_freeimage>(5, 5);
    auto const same = image.scaled_fast(5, 5);
    // At equal size the four-byte freeimage path reads one pixel right and one down: (0, 0) gives
    // 101 and (2, 1) gives 203, while (4, 4) stays 404 at the edge.
    EXPECT_EQ(tw_test::argb_at(same, 0, 0).value, 101u);
    EXPECT_EQ(tw_test::argb_at(same, 2, 1).value, 203u);
    EXPECT_EQ(tw_test::argb_at(same, 4, 4).value, 404u);
    auto const defaulted = image.scaled_fast(0, 0);
    // A 0 by 0 request yields a 10 by 10 result.
    EXPECT_EQ(defaulted.width(), 10);
    EXPECT_EQ(defaulted.height(), 10);

    hv::image_unified<hv::image_freeimage> narrow(2, 50, true);
    narrow.exif_tags[QStringLiteral("Make")] = QStringLiteral("Halvern");
    auto const copy = narrow.scaled_fast(100, 100);
    // This request returns the source unchanged, still 2 wide and with its exif tags.
    EXPECT_EQ(copy.width(), 2);
    EXPECT_EQ(copy.exif_tags, narrow.exif_tags);

    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(4, 4, hv::pixel_w(0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grey.impl.get8(x, y) = static_cast<unsigned char>(10 * y + x);
    auto const halved = grey.scaled_fast(2, 2);
    ASSERT_EQ(halved.bytes_per_pixel(), 1);
    // The one-byte path keeps one byte per pixel and samples without that shift, so 4 by 4 to 2 by
    // 2 reads rows and columns 0 and 2.
    EXPECT_EQ(bytes_of(halved), (std::vector<int>{0, 2, 20, 22}));
}

TEST(image_scaled_fast, freeimage_depths_other_than_one_or_four_bytes_are_refused_on_the_caller)
{
    hv::image_unified<hv::image_freeimage> image(8, 8, true);
    image.impl.set_bytes_per_pixel(3);
    tw_test::stream_capture errors(std::cerr);
    // The unary plus turns each captureless lambda into a function pointer, so both entries in the
    // list share one type.
    for (auto const& call : {+[](hv::image_unified<hv::image_freeimage> const& i) { i.scaled_fast(4, 4); },
                             +[](hv::image_unified<hv::image_freeimage> const& i) {
                                 i.scaled_and_translated_fast(0, 0, 4, 4, 1.0f, false);
                             }}) {
        try {
            call(image);
            ADD_FAILURE() << "no exception";
        } catch (hv::exception const& e) {
            // Both entry points refuse three bytes per pixel with the same hv::exception message.
            EXPECT_EQ(e.message, "ERROR: only 1 and 4 BPP supported");
        }
    }
}

TEST(image_scaled_and_translated_fast, offset_scale_and_initial_values)
{
    auto const image = numbered<hv::image_simple<4>>(20, 10);
    auto const same = image.scaled_and_translated_fast(0, 0, 20, 10, 1.0f, false);
    EXPECT_EQ(bytes_of(same), bytes_of(image));
    EXPECT_TRUE(same.exif_tags.empty());

    auto const moved = image.scaled_and_translated_fast(-10, 0, 20, 10, 1.0f, false);
    // An offset of −10 reads source x − 10: column 10 takes source column 0, and column 9 falls
    // outside the source and stays 0.
    EXPECT_EQ(tw_test::argb_at(moved, 9, 3).value, 0u);
    EXPECT_EQ(tw_test::argb_at(moved, 10, 3).value, 300u);

    auto const zoomed = image.scaled_and_translated_fast(0, 0, 20, 10, 0.5f, false);
    // Scale 0.5 reads the truncated source position (x·0.5, y·0.5): (19, 9) takes (9, 4) and (2,
    // 3) takes (1, 1).
    EXPECT_EQ(tw_test::argb_at(zoomed, 19, 9).value, 409u);
    EXPECT_EQ(tw_test::argb_at(zoomed, 2, 3).value, 101u);

    // A 0 by −1 request yields a width of 2.
    EXPECT_EQ(image.scaled_and_translated_fast(0, 0, 0, -1, 1.0f, false).width(), 2);
    auto const display = numbered<hv::image_crossbreed>(4, 4).scaled_and_translated_fast(2, 2, 4, 4, 1.0f, false);
    // An offset of (2, 2) reads (x + 2, y + 2): (1, 1) gives 303, and (3, 3) falls past the 4 by 4
    // source and is left at 0.
    EXPECT_EQ(tw_test::argb_at(display, 3, 3).value, 0u);
    EXPECT_EQ(tw_test::argb_at(display, 1, 1).value, 303u);
}

TEST(image_scaled_and_translated_fast, freeimage_small_sources_sizes_and_centring)
{
    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(2, 9, hv::pixel_w(5));
    tw_test::stream_capture out(std::cout);
    auto const black = grey.scaled_and_translated_fast(0, 0, 6, 4, 1.0f, false);
    EXPECT_EQ(black.bytes_per_pixel(), 4);
    // A one-byte 2 by 9 source gives a four-byte result whose pixel (5, 3) is 0xFF000000.
    EXPECT_EQ(black.get(5, 3).value, 0xFF000000u);

    auto const image = numbered<hv::image_freeimage>(6, 6);
    auto const defaulted = image.scaled_and_translated_fast(0, 0, 0, 3, 1.0f, false);
    EXPECT_EQ(defaulted.width(), 10);
    // The logged line holds the function signature and the requested size, written 0x3.
    EXPECT_NE(out.text.str().find("scaled_and_translated_fast(int, int, int, int, float, bool) const [Impl = "
                                  "hv::image_freeimage] 0x3"),
              std::string::npos);

    // The source's centre on the result's centre: 6 x 6 at scale 0.5 into
    // 6 x 6 takes dx = dy = trunc(-3 · 0.5 + 3) = 1.
    auto const centred = image.scaled_and_translated_fast(0, 0, 6, 6, 0.5f, true);
    // Result (5, 5) reads 5·0.5 + 1 = 3.5, which truncates to (3, 3).
    EXPECT_EQ(centred.get(0, 0).value, 101u);
    EXPECT_EQ(centred.get(5, 5).value, 303u);
}

TEST(image_scaled_and_translated_fast, extreme_scales_and_sizes_have_defined_answers)
{
    tw_test::stream_capture out(std::cout);
    auto const image = numbered<hv::image_freeimage>(6, 6);
    // Centring offsets beyond the int range, or from a scale that is not a
    // number, sample nothing: the result keeps its zeros.
    for (float scale : {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f}) {
        auto const result = image.scaled_and_translated_fast(0, 0, 5, 4, scale, true);
        ASSERT_EQ(result.width(), 5) << scale;
        EXPECT_EQ(bytes_of(result), std::vector<int>(5 * 4 * 4, 0)) << scale;
    }
    // A size no memory holds: an empty result, and the timer still reports.
    out.text.str("");
    EXPECT_TRUE(image.scaled_and_translated_fast(0, 0, INT_MAX, INT_MAX, 1.0f, false).empty());
    EXPECT_NE(out.text.str().find(std::to_string(INT_MAX) + "x" + std::to_string(INT_MAX)), std::string::npos);
}
