/*
 * Tests the box blur kernels for 1- and 4-byte pixels on the simple, crossbreed and FreeImage
 * stores. The reference is computed for the given SIMD form and worker count. check_both_forms
 * runs each size case under a scoped worker count, once per pass choice and per form, each time on
 * a fresh copy of one seeded random image, and skips AVX2 on processors without it. Further tests
 * cover the member blur_box, which follows the dispatched form, the truncation of the
 * single-precision mean, arguments that do nothing, kept metadata, the radius limit and refused
 * pixel sizes.
 */
#include "hv/core/assert.h"
#include "hv/effects/blur_box.h"
#include "support/effect_reference.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tw_test::byte_image;
using tw_test::effect_form;

// A driver receives the image, the radius, and whether to run the row pass and the column pass.
template <typename Impl> using driver = std::function<void(hv::image_unified<Impl>&, int, bool, bool)>;

// The drivers of one store, by form.
template <typename Impl> struct store_drivers {
    int bpp;
    driver<Impl> sse2;
    driver<Impl> avx2;
};

struct box_case {
    int width;
    int height;
    int radius;
    int workers;
};

// Sizes around the lane boundaries: 5 rows (no AVX2 row group), 16 and 17
// rows, column bands 15, 16, 31, 32 and 48 wide, and a radius far beyond the
// image.
std::vector<box_case> const box_cases = {
    { 1, 1, 1, 1 },
    { 1, 1, 7, 3 },
    { 3, 3, 100, 1 },
    { 5, 5, 2, 1 },
    { 16, 16, 1, 1 },
    { 17, 17, 3, 1 },
    { 15, 9, 1, 1 },
    { 31, 8, 2, 1 },
    { 32, 20, 1, 1 },
    { 48, 24, 4, 1 },
    { 61, 23, 2, 3 },
    { 100, 33, 5, 3 },
    { 97, 41, 20, 7 },
    { 130, 9, 1, 8 },
    { 64, 64, 13, 2 },
    { 45, 70, 9, 4 },
    { 200, 13, 60, 5 },
    { 33, 100, 2, 6 },
    // Bands of more than one slice of the column walk.
    { 2100, 5, 3, 2 },
};

// Stops at the first mismatch and reports size, radius, workers, passes and form.
template <typename Impl> void check_both_forms(store_drivers<Impl> const& drivers)
{
    for (box_case const& c : box_cases) {
        tw_test::scoped_worker_count workers(c.workers);
        byte_image const input
            = tw_test::random_image(c.width, c.height, drivers.bpp, unsigned(c.width * 131 + c.height));
        // passes counts from 1 to 3 in binary: bit 0 selects the row pass and bit 1 the column
        // pass, so 1 is rows only, 2 is columns only and 3 is both.
        for (int passes = 1; passes <= 3; ++passes) {
            bool const rows = passes & 1;
            bool const columns = passes & 2;
            for (effect_form form : { effect_form::sse2, effect_form::avx2 }) {
                if (form == effect_form::avx2 && !tw_test::cpu_has_avx2())
                    continue;
                // A fresh image per form keeps the second form from blurring the first form's
                // output.
                auto img = tw_test::make_image<Impl>(input);
                (form == effect_form::sse2 ? drivers.sse2 : drivers.avx2)(img, c.radius, rows, columns);
                // The expected bytes depend on the form and the worker count, so they are built
                // again for each run.
                byte_image const want = tw_test::box_blur_reference(input, c.radius, rows, columns, form, c.workers);
                // An empty result means no difference was found.
                ASSERT_EQ(tw_test::first_difference(tw_test::get_bytes(img), want), "")
                    << c.width << "x" << c.height << " r " << c.radius << " workers " << c.workers << " rows " << rows
                    << " columns " << columns << (form == effect_form::sse2 ? " SSE2" : " AVX2");
            }
        }
    }
}

TEST(blur_box, grey_plane_matches_the_lane_map_in_both_forms)
{
    using store = hv::image_simple<1, unsigned char>;
    check_both_forms<store>(
        { 1, [](hv::image_unified<store>& i, int r, bool a, bool b) { hv::blur_box_bpp1_sse2(i, r, a, b); },
            [](hv::image_unified<store>& i, int r, bool a, bool b) { hv::blur_box_bpp1_avx2(i, r, a, b); } });
}

// Padded 8-bit scan lines and a 32-bit temporary bitmap.
TEST(blur_box, grey_freeimage_matches_the_lane_map_in_both_forms)
{
    using store = hv::image_freeimage;
    check_both_forms<store>(
        { 1, [](hv::image_unified<store>& i, int r, bool a, bool b) { hv::blur_box_bpp1_sse2(i, r, a, b); },
            [](hv::image_unified<store>& i, int r, bool a, bool b) { hv::blur_box_bpp1_avx2(i, r, a, b); } });
}

TEST(blur_box, four_byte_stores_match_the_lane_map_in_both_forms)
{
    using simple4 = hv::image_simple<4, unsigned char>;
    check_both_forms<simple4>(
        { 4, [](hv::image_unified<simple4>& i, int r, bool a, bool b) { hv::blur_box_bpp4_sse2_simple4(i, r, a, b); },
            [](hv::image_unified<simple4>& i, int r, bool a, bool b) { hv::blur_box_bpp4_avx2_simple4(i, r, a, b); } });
    using crossbreed = hv::image_crossbreed;
    check_both_forms<crossbreed>({ 4,
        [](hv::image_unified<crossbreed>& i, int r, bool a, bool b) { hv::blur_box_bpp4_sse2_crossbreed(i, r, a, b); },
        [](hv::image_unified<crossbreed>& i, int r, bool a, bool b) {
            hv::blur_box_bpp4_avx2_crossbreed(i, r, a, b);
        } });
    using freeimage = hv::image_freeimage;
    check_both_forms<freeimage>({ 4,
        [](hv::image_unified<freeimage>& i, int r, bool a, bool b) { hv::blur_box_bpp4_sse2_freeimage(i, r, a, b); },
        [](hv::image_unified<freeimage>& i, int r, bool a, bool b) { hv::blur_box_bpp4_avx2_freeimage(i, r, a, b); } });
}

// The members take the form the SIMD record chooses (the baseline when the
// test runs with --force-baseline).
TEST(blur_box, members_take_the_form_of_the_simd_record)
{
    // dispatched_form names the form the members pick, so the expectation follows the same choice.
    effect_form const form = tw_test::dispatched_form();
    tw_test::scoped_worker_count workers(3);
    byte_image const grey = tw_test::random_image(83, 37, 1, 5);
    auto plane = tw_test::make_image<hv::image_simple<1, unsigned char>>(grey);
    plane.blur_box(4, true, true);
    EXPECT_EQ(
        tw_test::first_difference(tw_test::get_bytes(plane), tw_test::box_blur_reference(grey, 4, true, true, form, 3)),
        "");

    byte_image const colour = tw_test::random_image(83, 37, 4, 6);
    auto qimage = tw_test::make_image<hv::image_crossbreed>(colour);
    qimage.blur_box(3, true, false);
    EXPECT_EQ(tw_test::first_difference(
                  tw_test::get_bytes(qimage), tw_test::box_blur_reference(colour, 3, true, false, form, 3)),
        "");
    auto bitmap = tw_test::make_image<hv::image_freeimage>(grey);
    bitmap.blur_box(2, false, true);
    EXPECT_EQ(tw_test::first_difference(
                  tw_test::get_bytes(bitmap), tw_test::box_blur_reference(grey, 2, false, true, form, 3)),
        "");
}

// From radius 20 the single-precision product of a truncating lane can fall
// just below the integer: these uniform values come out one lower.
TEST(blur_box, scalar_lanes_truncate_the_single_precision_mean)
{
    for (auto [value, expected] :
        std::vector<std::pair<int, int>> { { 1, 0 }, { 2, 1 }, { 4, 3 }, { 7, 6 }, { 8, 7 }, { 255, 254 }, { 3, 3 } }) {
        // On a uniform row the exact mean equals the input, so the expected values record where
        // the single-precision product comes out one lower and where it does not.
        byte_image uniform { 50, 1, 1, std::vector<unsigned char>(50, static_cast<unsigned char>(value)) };
        auto img = tw_test::make_image<hv::image_simple<1, unsigned char>>(uniform);
        hv::blur_box_bpp1_sse2(img, 20, true, false);
        for (unsigned char v : tw_test::get_bytes(img).bytes)
            ASSERT_EQ(v, expected) << "value " << value;
    }
}

TEST(blur_box, one_row_high_four_byte_image_equals_its_row_pass)
{
    byte_image const row = tw_test::random_image(40, 1, 4, 9);
    auto both = tw_test::make_image<hv::image_simple<4, unsigned char>>(row);
    auto rows_only = tw_test::make_image<hv::image_simple<4, unsigned char>>(row);
    // On a single row the column pass has nothing to average across, so both passes must equal the
    // row pass alone.
    both.blur_box(3, true, true);
    rows_only.blur_box(3, true, false);
    EXPECT_EQ(tw_test::get_bytes(both), tw_test::get_bytes(rows_only));
}

TEST(blur_box, no_pass_or_no_radius_leaves_the_image_alone)
{
    byte_image const input = tw_test::random_image(20, 10, 4, 4);
    auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
    // No pass selected, a zero radius and a negative radius must each leave every byte unchanged.
    img.blur_box(5, false, false);
    img.blur_box(0, true, true);
    img.blur_box(-3, true, true);
    EXPECT_EQ(tw_test::get_bytes(img), input);
}

// A single pass keeps the image's own tags, flags and colour profile.
TEST(blur_box, single_pass_keeps_tags_flags_and_profile)
{
    auto img = tw_test::make_image<hv::image_freeimage>(tw_test::random_image(30, 20, 4, 2));
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    img.impl.set_icc_profile(srgb);
    cmsCloseProfile(srgb);
    img.exif_tags["Make"] = "Halvern";
    img.is_jpeg = true;
    // The profile handle is read before the blurs and compared afterwards, so the passes must keep
    // the same handle.
    void* const profile = img.impl.get_icc_profile_handle();
    ASSERT_NE(profile, nullptr);
    img.blur_box(2, true, false);
    img.blur_box(2, false, true);
    EXPECT_EQ(img.exif_tags.at("Make"), "Halvern");
    EXPECT_TRUE(img.is_jpeg);
    EXPECT_EQ(img.impl.get_icc_profile_handle(), profile);
}

// Window sums of 255 (2r + 1) must fit an int: larger radii are refused
// before any pixel changes; the largest allowed one blurs to the mean.
TEST(blur_box, radius_beyond_the_sum_range_is_refused)
{
    byte_image const input = tw_test::random_image(9, 7, 1, 3);
    auto img = tw_test::make_image<hv::image_simple<1, unsigned char>>(input);
    // Worked limit: 255 × (2 × 4210752 + 1) = 2147483775 exceeds INT_MAX, 2147483647. Radius
    // 4210751 gives 255 × 8421503 = 2147483265, which fits.
    EXPECT_THROW(img.blur_box(4210752, true, true), hv::exception);
    EXPECT_EQ(tw_test::get_bytes(img), input);
    byte_image flat { 9, 7, 1, std::vector<unsigned char>(63, 200) };
    auto big = tw_test::make_image<hv::image_simple<1, unsigned char>>(flat);
    big.blur_box(4210751, true, true);
    // A window larger than the image averages the flat 200 to its mean, and truncation may leave
    // it at 199.
    for (unsigned char v : tw_test::get_bytes(big).bytes)
        ASSERT_GE(v, 199);
}

TEST(blur_box, unsupported_freeimage_sizes_throw_and_zero_radius_does_not)
{
    hv::image_unified<hv::image_freeimage> rgb;
    rgb.impl = hv::image_freeimage(8, 8, hv::pixel_argb(0xFF102030u));
    // A 3-byte FreeImage image is a pixel size that neither kernel family accepts.
    rgb.impl.set_bytes_per_pixel(3);
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    // A zero radius returns before the pixel size is checked.
    EXPECT_NO_THROW(rgb.blur_box(0, true, true));
    try {
        rgb.blur_box(1, true, true);
        FAIL() << "no exception";
    } catch (hv::exception const& e) {
        EXPECT_STREQ(e.what(), "ERROR: box blur currently only available for a bpp of 1 or 4.");
    }
    try {
        // Called directly, the 4-byte kernel checks its precondition with an assertion, which
        // surfaces as a thrown std::string.
        hv::blur_box_bpp4(rgb, 1, true, true);
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("\"img.bytes_per_pixel()==4\" failed"), std::string::npos) << text;
    }
}

} // namespace
