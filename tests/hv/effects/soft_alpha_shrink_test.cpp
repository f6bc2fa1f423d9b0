/*
 * Compares the SSE2 and AVX2 drivers of two alpha effects, blurring transparent-adjacent pixels
 * and shrinking from transparency, on three image stores. The reference models the same lane
 * arithmetic for a given form and worker count. Each case builds a seeded random 4-channel image,
 * runs one driver and asserts that the bytes equal the reference exactly. Further tests check that
 * a member call and a dispatcher take the form reported as dispatched. Others pin hand-computed
 * alpha ramps from truncating lanes and check that the shrink member refuses 4-byte pixels without
 * touching them.
 */
#include "hv/effects/soft_alpha_shrink.h"
#include "support/effect_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using tw_test::byte_image;
using tw_test::effect_form;

// A driver runs one effect in place on an image with the given radius.
template <typename Impl> using driver = std::function<void(hv::image_unified<Impl>&, int)>;

// One image size, effect radius and worker count; the run and the reference both get the same
// count.
struct alpha_case {
    int width;
    int height;
    int radius;
    int workers;
};

// Row bands of 7, 15, 16 and 24 rows place the AVX2 row groups; column bands
// of 15 to 48 pixels the vector groups of the column pass.
std::vector<alpha_case> const alpha_cases = {
    { 1, 1, 1, 1 },
    { 3, 2, 9, 1 },
    { 7, 7, 1, 1 },
    { 20, 16, 1, 1 },
    { 15, 24, 2, 1 },
    { 40, 17, 3, 1 },
    { 48, 31, 1, 2 },
    { 33, 33, 9, 3 },
    { 100, 47, 4, 5 },
    { 70, 64, 12, 8 },
    { 130, 11, 30, 4 },
    { 21, 90, 2, 6 },
};

template <typename Impl> void check_drivers(driver<Impl> const& sse2, driver<Impl> const& avx2)
{
    for (alpha_case const& c : alpha_cases) {
        // Sets the worker count for this case only, covering both forms.
        tw_test::scoped_worker_count workers(c.workers);
        // The seed follows from the size, so 40x17 gives 40*7+17 = 297, and each case gets its own
        // repeatable image.
        byte_image const input = tw_test::random_image(c.width, c.height, 4, unsigned(c.width * 7 + c.height), true);
        for (effect_form form : { effect_form::sse2, effect_form::avx2 }) {
            // AVX2 is skipped, not failed, where the processor lacks it; SSE2 always runs.
            if (form == effect_form::avx2 && !tw_test::cpu_has_avx2())
                continue;
            // Each form starts from a fresh copy of the same input, since the drivers change the
            // image in place.
            auto img = tw_test::make_image<Impl>(input);
            (form == effect_form::sse2 ? sse2 : avx2)(img, c.radius);
            // The reference takes the form, so SSE2 and AVX2 are each checked against their own
            // expected bytes rather than against each other.
            byte_image const want = tw_test::soft_alpha_shrink_reference(input, c.radius, form, c.workers);
            // An empty string means the images agree; otherwise the difference text and the case
            // description appear in the failure.
            ASSERT_EQ(tw_test::first_difference(tw_test::get_bytes(img), want), "")
                << c.width << "x" << c.height << " r " << c.radius << " workers " << c.workers
                << (form == effect_form::sse2 ? " SSE2" : " AVX2");
        }
    }
}

// Two effects on each of three stores give six driver pairs, each run through every case.
TEST(soft_alpha_shrink, every_driver_matches_the_lane_map_in_both_forms)
{
    using simple4 = hv::image_unified<hv::image_simple<4, unsigned char>>;
    using crossbreed = hv::image_unified<hv::image_crossbreed>;
    using freeimage = hv::image_unified<hv::image_freeimage>;
    check_drivers<hv::image_simple<4, unsigned char>>(
        [](simple4& i, int r) { hv::blur_transparent_adjacent_bpp4_sse2_simple4(i, r); },
        [](simple4& i, int r) { hv::blur_transparent_adjacent_bpp4_avx2_simple4(i, r); });
    check_drivers<hv::image_simple<4, unsigned char>>(
        [](simple4& i, int r) { hv::shrink_from_transparent_bpp4_sse2_simple4(i, r); },
        [](simple4& i, int r) { hv::shrink_from_transparent_bpp4_avx2_simple4(i, r); });
    check_drivers<hv::image_crossbreed>(
        [](crossbreed& i, int r) { hv::blur_transparent_adjacent_bpp4_sse2_crossbreed(i, r); },
        [](crossbreed& i, int r) { hv::blur_transparent_adjacent_bpp4_avx2_crossbreed(i, r); });
    check_drivers<hv::image_crossbreed>(
        [](crossbreed& i, int r) { hv::shrink_from_transparent_bpp4_sse2_crossbreed(i, r); },
        [](crossbreed& i, int r) { hv::shrink_from_transparent_bpp4_avx2_crossbreed(i, r); });
    check_drivers<hv::image_freeimage>(
        [](freeimage& i, int r) { hv::blur_transparent_adjacent_bpp4_sse2_freeimage(i, r); },
        [](freeimage& i, int r) { hv::blur_transparent_adjacent_bpp4_avx2_freeimage(i, r); });
    check_drivers<hv::image_freeimage>(
        [](freeimage& i, int r) { hv::shrink_from_transparent_bpp4_sse2_freeimage(i, r); },
        [](freeimage& i, int r) { hv::shrink_from_transparent_bpp4_avx2_freeimage(i, r); });
}

// Radius 2 and three workers, compared with the reference for whichever form the library picks
// here.
TEST(soft_alpha_shrink, members_and_dispatchers_take_the_recorded_form)
{
    tw_test::scoped_worker_count workers(3);
    byte_image const input = tw_test::random_image(57, 29, 4, 12, true);
    // dispatched_form reports the form chosen on this processor, so the test holds with or without
    // AVX2.
    byte_image const want = tw_test::soft_alpha_shrink_reference(input, 2, tw_test::dispatched_form(), 3);
    auto member = tw_test::make_image<hv::image_crossbreed>(input);
    // The member call on a crossbreed image must give the same bytes as the free dispatcher below
    // on a freeimage image.
    member.blur_transparent_adjacent(2);
    EXPECT_EQ(tw_test::first_difference(tw_test::get_bytes(member), want), "");
    auto shrink = tw_test::make_image<hv::image_freeimage>(input);
    hv::shrink_from_transparent_bpp4(shrink, 2);
    EXPECT_EQ(tw_test::first_difference(tw_test::get_bytes(shrink), want), "");
}

// Opaque pixels (alpha 255, colour 0x123456) right of a transparent left
// part, on images narrow enough that every lane truncates.
byte_image edge_image(int width, int height, int first_opaque)
{
    // All bytes start at zero, so columns left of first_opaque are transparent black.
    byte_image img { width, height, 4, std::vector<unsigned char>(size_t(width) * height * 4, 0) };
    for (int y = 0; y < height; ++y)
        for (int x = first_opaque; x < width; ++x) {
            // Channels 0 to 2 take the colour's bytes, lowest first.
            img.at(x, y, 0) = 0x56;
            img.at(x, y, 1) = 0x34;
            img.at(x, y, 2) = 0x12;
            img.at(x, y, 3) = 255;
        }
    return img;
}

TEST(soft_alpha_shrink, truncating_lanes_give_the_ramp_of_the_rule)
{
    tw_test::scoped_worker_count workers(1);
    // At radius 2 the first opaque column drops to 0 and the next to 51 before reaching 255; at
    // radius 1 only the first opaque column drops to 0.
    for (auto [radius, ramp] :
        std::vector<std::pair<int, std::vector<int>>> { { 2, { 0, 51, 255 } }, { 1, { 0, 255 } } }) {
        byte_image const input = edge_image(12, 6, 4);
        auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
        hv::blur_transparent_adjacent_bpp4_sse2_simple4(img, radius);
        byte_image const out = tw_test::get_bytes(img);
        for (int y = 0; y < 6; ++y) {
            // Transparent columns stay at alpha 0.
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(out.at(x, y, 3), 0);
            for (size_t i = 0; i < ramp.size(); ++i)
                ASSERT_EQ(out.at(4 + int(i), y, 3), ramp[i]) << "r " << radius << " column " << 4 + i;
            // The colour of an edge pixel is kept even though its alpha has become 0.
            ASSERT_EQ(out.at(4, y, 0), 0x56);
        }
    }

    // A fully opaque window gives 254.99998 at radius 9: 254 after the rows,
    // 253 after the columns.
    auto opaque = tw_test::make_image<hv::image_simple<4, unsigned char>>(edge_image(15, 9, 0));
    hv::blur_transparent_adjacent_bpp4_sse2_simple4(opaque, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(tw_test::get_bytes(opaque).at(x, y, 3), 253);

    // One transparent pixel in an opaque area: its row neighbours end at 141,
    // its column neighbours at 85.
    byte_image hole = edge_image(15, 15, 0);
    hole.at(7, 7, 3) = 0;
    auto holed = tw_test::make_image<hv::image_simple<4, unsigned char>>(hole);
    hv::blur_transparent_adjacent_bpp4_sse2_simple4(holed, 1);
    byte_image const out = tw_test::get_bytes(holed);
    // The transparent pixel itself stays at 0.
    EXPECT_EQ(out.at(7, 7, 3), 0);
    EXPECT_EQ(out.at(6, 7, 3), 141);
    EXPECT_EQ(out.at(8, 7, 3), 141);
    EXPECT_EQ(out.at(7, 6, 3), 85);
    EXPECT_EQ(out.at(7, 8, 3), 85);
}

// The shrink member accepts radius 0 on a 4-byte store but throws for radii 1 and 2.
TEST(soft_alpha_shrink, shrink_member_of_four_byte_stores_is_refused)
{
    byte_image const input = tw_test::random_image(8, 8, 4, 1);
    auto img = tw_test::make_image<hv::image_simple<4, unsigned char>>(input);
    EXPECT_NO_THROW(img.shrink_from_transparent(0));
    EXPECT_THROW(img.shrink_from_transparent(1), hv::exception);
    auto bitmap = tw_test::make_image<hv::image_freeimage>(input);
    try {
        bitmap.shrink_from_transparent(2);
        FAIL() << "no exception";
    } catch (hv::exception const& e) {
        // The message states the rule as a bpp of 1, so a 4-byte store is refused whatever its
        // layout.
        EXPECT_STREQ(e.what(), "ERROR: shrink_from_transparent currently only available for a bpp of 1.");
    }
    // After the refusal, both images must be byte-identical to the input.
    EXPECT_EQ(tw_test::get_bytes(img), input);
    EXPECT_EQ(tw_test::get_bytes(bitmap), input);
}

} // namespace
