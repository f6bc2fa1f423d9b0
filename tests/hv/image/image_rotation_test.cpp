/*
 * Tests rotated(), which turns an image about its centre with nearest or bilinear sampling. A zero
 * angle must return a full copy with its metadata; any other angle gives plain pixels without EXIF
 * tags, raw flag or ICC profile. Results are compared with a float reference written out pixel by
 * pixel, with single pixels, uniform images, angles that are not finite, and different thread
 * counts. Bad FreeImage depths must be refused, and the AVX2 and baseline row kernels are checked
 * against each other byte for byte. stream_capture collects what rotated prints to std::cout, and
 * the first test checks that it prints its own signature.
 */
#include "hv/image/image_rotation.h"

#include "hv/core/simd_availability.h"
#include "hv/image/image_rotation_kernels.h"
#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include "support/core_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using tw_test::bytes_of;
using tw_test::noise;

namespace {

template <typename Impl> hv::image_unified<Impl> noisy(int w, int h, unsigned seed)
{
    // Every byte, alpha included, is seeded noise, so each channel is tested.
    hv::image_unified<Impl> image(w, h, true);
    tw_test::set_bytes(image, noise(size_t(w) * h * image.bytes_per_pixel(), seed));
    return image;
}

// The turn as written down, one pixel at a time in plain floats.
uint32_t expected_bilinear(hv::image_unified<hv::image_simple<4>> const& src, float degrees, int x, int y)
{
    // Degrees become radians through a double product rounded back to float, the same expression
    // the kernel test below uses.
    float const radians = float(double(degrees / 180.0f) * 3.141592653589793);
    float const s = std::sin(radians);
    float const c = std::cos(radians);
    float const cx = float(src.width()) * 0.5f;
    float const cy = float(src.height()) * 0.5f;
    float const dx = float(x) - cx;
    float const dy = float(y) - cy;
    float const dxc = dx * c, dys = dy * s, dyc = dy * c, dxs = dx * s;
    // The destination pixel, taken relative to the centre (w / 2, h / 2), is turned back into
    // source coordinates. The grouping of the sums fixes the float rounding, which the exact
    // comparison depends on.
    float const sx = cx + (dxc + dys);
    float const sy = cy + (dyc - dxs);
    float const fx0 = std::floor(sx), fy0 = std::floor(sy);
    float const fx = sx - fx0, fy = sy - fy0;
    // Samples outside the frame clamp to the nearest edge pixel instead of turning black. For
    // example, sx = -3.2 floors to -4, so x0 = x1 = 0.
    auto const clamp = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
    int const x0 = clamp(int(fx0), src.width()), x1 = clamp(int(fx0) + 1, src.width());
    int const y0 = clamp(int(fy0), src.height()), y1 = clamp(int(fy0) + 1, src.height());
    uint32_t result = 0;
    // Each 8-bit channel is mixed down the columns first, then across, and rounded with nearbyint,
    // which rounds ties to even under the default rounding mode.
    for (int shift = 0; shift < 32; shift += 8) {
        auto const ch = [&](int px, int py) { return float((tw_test::argb_at(src, px, py).value >> shift) & 0xFF); };
        float const left = (1.0f - fy) * ch(x0, y0) + fy * ch(x0, y1);
        float const right = (1.0f - fy) * ch(x1, y0) + fy * ch(x1, y1);
        float const v = (1.0f - fx) * left + fx * right;
        result |= uint32_t(std::min(255.0f, std::max(0.0f, std::nearbyint(v)))) << shift;
    }
    return result;
}

} // namespace

TEST(image_rotated, zero_degrees_is_a_copy_with_metadata_and_other_turns_drop_it)
{
    tw_test::stream_capture out(std::cout);
    auto image = noisy<hv::image_freeimage>(6, 5, 3);
    image.exif_tags[QStringLiteral("Make")] = QStringLiteral("Halvern");
    image.is_raw = true;
    // Negative zero must count as zero too.
    for (float zero : {0.0f, -0.0f}) {
        auto const copy = image.rotated(zero, true);
        EXPECT_EQ(bytes_of(copy), bytes_of(image));
        EXPECT_EQ(copy.exif_tags, image.exif_tags);
        EXPECT_TRUE(copy.is_raw);
    }
    // A full turn is not treated as zero: it still goes through the rotation and drops tags, raw
    // flag and profile.
    auto const turned = image.rotated(360.0f, false);
    EXPECT_TRUE(turned.exif_tags.empty());
    EXPECT_FALSE(turned.is_raw);
    EXPECT_EQ(turned.impl.get_icc_profile_handle(), nullptr);
    EXPECT_NE(out.text.str().find("hv::image_unified<Impl> hv::image_unified<hv::image_freeimage>::rotated(float, bool) "
                                  "const [Impl = hv::image_freeimage]"),
              std::string::npos);
}

TEST(image_rotated, quarter_and_half_turns_with_nearest_sampling)
{
    tw_test::stream_capture out(std::cout);
    auto const image = noisy<hv::image_simple<4>>(4, 4, 5);
    auto const quarter = image.rotated(90.0f, false);
    auto const half = image.rotated(180.0f, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // With centre 2, a quarter turn reads source (y, 4 - x), so x = 0 asks for column 4
            // and clamps to 3; the half turn clamps both axes the same way.
            EXPECT_EQ(tw_test::argb_at(quarter, x, y).value, tw_test::argb_at(image, y, std::min(4 - x, 3)).value) << x << "," << y;
            EXPECT_EQ(tw_test::argb_at(half, x, y).value, tw_test::argb_at(image, std::min(4 - x, 3), std::min(4 - y, 3)).value) << x << "," << y;
        }
}

TEST(image_rotated, bilinear_four_byte_pixels_follow_the_written_rule)
{
    tw_test::stream_capture out(std::cout);
    auto const image = noisy<hv::image_simple<4>>(23, 17, 7);
    for (float degrees : {17.0f, -45.0f, 123.4f}) {
        auto const turned = image.rotated(degrees, true);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(tw_test::argb_at(turned, x, y).value, expected_bilinear(image, degrees, x, y)) << degrees << ": " << x << "," << y;
    }
}

TEST(image_rotated, single_pixels_and_uniform_three_byte_images)
{
    tw_test::stream_capture out(std::cout);
    for (float degrees : {33.0f, 90.0f, -270.5f}) {
        for (bool bilinear : {false, true}) {
            // With clamping, every sample of a 1 x 1 image hits its only pixel, so every angle and
            // either sampler keeps it. A uniform white image stays 255 everywhere.
            auto const one = tw_test::simple_image<1>(1, 1, {77}).rotated(degrees, bilinear);
            EXPECT_EQ(bytes_of(one), std::vector<int>{77});
            auto const four = tw_test::simple_image<4>(1, 1, {1, 2, 3, 4}).rotated(degrees, bilinear);
            EXPECT_EQ(bytes_of(four), (std::vector<int>{1, 2, 3, 4}));
        }
        auto const white = tw_test::simple_image<3>(5, 4, std::vector<int>(60, 255)).rotated(degrees, true);
        EXPECT_EQ(bytes_of(white), std::vector<int>(60, 255));
    }
}

TEST(image_rotated, angles_that_are_not_numbers_or_infinite_turn_every_pixel_size_black)
{
    tw_test::stream_capture out(std::cout);
    for (float degrees : {std::nanf(""), INFINITY, -INFINITY}) {
        // Every size, the FreeImage store included, must come out all zero when the angle is NaN
        // or infinite.
        EXPECT_EQ(bytes_of(noisy<hv::image_simple<1>>(9, 5, 1).rotated(degrees, true)), std::vector<int>(45, 0));
        EXPECT_EQ(bytes_of(noisy<hv::image_simple<3>>(9, 5, 2).rotated(degrees, true)), std::vector<int>(135, 0));
        EXPECT_EQ(bytes_of(noisy<hv::image_simple<4>>(9, 5, 3).rotated(degrees, true)), std::vector<int>(180, 0));
        EXPECT_EQ(bytes_of(noisy<hv::image_freeimage>(9, 5, 4).rotated(degrees, true)), std::vector<int>(180, 0));
    }
}

TEST(image_rotated, three_byte_sampler_rounds_each_step_half_up)
{
    auto const threes = tw_test::simple_image<3>(2, 2, std::vector<int>(12, 3));
    // A uniform 3 sampled halfway between pixels comes out as 4, so this fixes the sampler's
    // rounding. The whites check that 255 does not wrap.
    auto const p = hv::get_bilinear(threes.impl, 0.5f, 0.5f);
    EXPECT_EQ(p, (hv::pixel<3, unsigned char>(4, 4, 4)));
    auto const whites = tw_test::simple_image<3>(2, 2, std::vector<int>(12, 255));
    EXPECT_EQ(hv::get_bilinear(whites.impl, 0.5f, 0.5f), (hv::pixel<3, unsigned char>(255, 255, 255)));
}

TEST(image_rotated, the_result_does_not_depend_on_the_band_count)
{
    tw_test::stream_capture out(std::cout);
    auto const image = noisy<hv::image_crossbreed>(300, 200, 11);
    std::vector<int> one_band;
    {
        // The output must be byte for byte the same whether one core or eight split the rows.
        tw_test::core_count set(1);
        one_band = bytes_of(image.rotated(29.0f, true));
    }
    tw_test::core_count set(8);
    EXPECT_EQ(bytes_of(image.rotated(29.0f, true)), one_band);
}

TEST(image_rotated, freeimage_pixels_other_than_four_bytes_are_refused_on_the_caller)
{
    tw_test::stream_capture out(std::cout);
    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(9, 9, hv::pixel_w(1));
    // The refusal arrives as a thrown std::string naming the failed condition; returning without a
    // throw fails the test.
    try {
        grey.rotated(10.0f, true);
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("bytes_per_pixel()==4"), std::string::npos);
    }
}

// Every group size meets every remainder: widths 1 to 20 and a wider one,
// angles that put sources inside, across and outside the frame, a NaN.
TEST(image_rotated, avx2_and_baseline_kernels_agree_bit_for_bit)
{
    // Skips the test on machines without AVX2.
    if (!simd_availability::instance().avx2)
        GTEST_SKIP() << "no AVX2 on this machine, or the baseline is forced";
    std::vector<int> widths;
    for (int w = 1; w <= 20; ++w)
        widths.push_back(w);
    widths.push_back(131);
    for (int w : widths)
        for (int h : {1, 7, 40}) {
            auto const grey = noisy<hv::image_simple<1>>(w, h, unsigned(w * 100 + h));
            auto const colour = noisy<hv::image_simple<4>>(w, h, unsigned(w * 100 + h + 1));
            for (float degrees : {0.5f, 17.0f, 45.0f, 90.0f, -123.25f, 1000.0f, std::nanf("")})
                for (bool bilinear : {false, true}) {
                    float const radians = float(double(degrees / 180.0f) * 3.141592653589793);
                    for (int size : {1, 4}) {
                        auto const& src = size == 1 ? grey.row(0) : colour.row(0);
                        // The 32 spare bytes after the image are compared too, so any write beyond
                        // the last row must be the same in both kernels.
                        std::vector<unsigned char> a(size_t(w) * h * size + 32), b(a.size());
                        // The strides are the packed row sizes, and the centre is half the size,
                        // as in rotated().
                        hv::rotation_frame f{src, std::ptrdiff_t(w) * size, w, h, a.data(), std::ptrdiff_t(w) * size,
                                             std::sin(radians), std::cos(radians), float(w) * 0.5f, float(h) * 0.5f,
                                             bilinear};
                        (size == 1 ? hv::rotate_rows_1_avx2 : hv::rotate_rows_4_avx2)(f, 0, h - 1);
                        // Only the destination changes before the baseline kernel runs, so the two
                        // runs differ in the kernel alone.
                        f.dst = b.data();
                        (size == 1 ? hv::rotate_rows_1_baseline : hv::rotate_rows_4_baseline)(f, 0, h - 1);
                        ASSERT_EQ(a, b) << w << "x" << h << " " << degrees << (bilinear ? " bilinear " : " nearest ")
                                        << size;
                    }
                }
        }
}
