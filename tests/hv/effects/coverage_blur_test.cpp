/*
 * Tests the coverage blur on 1-byte planes in the simple and FreeImage stores. check_drivers
 * compares the SSE2 driver, and the AVX2 driver where the processor has it, against one reference
 * per case; unlike the box blur's reference, this one takes no form or worker count. Single-pixel
 * readings through the member pin the rule's single-precision results. Refused pixel sizes throw
 * hv::exception, and a death test shows that a FreeImage temporary that cannot be allocated raises
 * std::bad_alloc before the image changes.
 */
#include "hv/effects/coverage_blur.h"
#include "support/address_space.h"
#include "support/effect_reference.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <new>
#include <vector>

namespace {

using tw_test::byte_image;

struct plane_case {
    int width;
    int height;
    int radius;
    int workers;
};

// Widths that are not multiples of 4 give padded FreeImage scan lines.
std::vector<plane_case> const plane_cases = {
    { 1, 1, 1, 1 },
    { 3, 5, 4, 1 },
    { 13, 7, 1, 2 },
    { 37, 21, 2, 3 },
    { 64, 40, 7, 8 },
    { 101, 17, 30, 5 },
    { 19, 66, 3, 4 },
};

template <typename Impl>
void check_drivers(std::function<void(hv::image_unified<Impl>&, int)> const& sse2,
    std::function<void(hv::image_unified<Impl>&, int)> const& avx2)
{
    for (plane_case const& c : plane_cases) {
        tw_test::scoped_worker_count workers(c.workers);
        byte_image const input = tw_test::random_image(c.width, c.height, 1, unsigned(c.width + 3 * c.height), true);
        byte_image const want = tw_test::coverage_blur_reference(input, c.radius);
        auto img = tw_test::make_image<Impl>(input);
        sse2(img, c.radius);
        ASSERT_EQ(tw_test::first_difference(tw_test::get_bytes(img), want), "")
            << c.width << "x" << c.height << " r " << c.radius << " SSE2";
        if (!tw_test::cpu_has_avx2())
            continue;
        // A fresh image makes the AVX2 run start from the input rather than from the SSE2 result.
        img = tw_test::make_image<Impl>(input);
        avx2(img, c.radius);
        ASSERT_EQ(tw_test::first_difference(tw_test::get_bytes(img), want), "")
            << c.width << "x" << c.height << " r " << c.radius << " AVX2";
    }
}

TEST(coverage_blur, both_stores_and_forms_match_the_reference)
{
    using simple1 = hv::image_unified<hv::image_simple<1, unsigned char>>;
    using freeimage = hv::image_unified<hv::image_freeimage>;
    check_drivers<hv::image_simple<1, unsigned char>>(
        [](simple1& i, int r) { hv::blur_transparent_adjacent_bpp1_sse2_simple1(i, r); },
        [](simple1& i, int r) { hv::blur_transparent_adjacent_bpp1_avx2_simple1(i, r); });
    check_drivers<hv::image_freeimage>(
        [](freeimage& i, int r) { hv::blur_transparent_adjacent_bpp1_sse2_freeimage(i, r); },
        [](freeimage& i, int r) { hv::blur_transparent_adjacent_bpp1_avx2_freeimage(i, r); });
}

byte_image uniform(int width, int height, int value)
{
    return { width, height, 1, std::vector<unsigned char>(size_t(width) * height, static_cast<unsigned char>(value)) };
}

// Runs the member, and so the dispatched form, on a fresh copy and returns one pixel.
int blurred_value(byte_image const& input, int radius, int x, int y)
{
    auto img = tw_test::make_image<hv::image_simple<1, unsigned char>>(input);
    img.blur_transparent_adjacent(radius);
    return tw_test::get_bytes(img).at(x, y);
}

// The single-precision factors of the rule, at the values where they bite.
TEST(coverage_blur, values_of_the_rule)
{
    for (int r : { 1, 7, 19, 21 })
        EXPECT_EQ(blurred_value(uniform(9, 9, 255), r, 4, 4), 255) << "r " << r;
    // Radius 20 is where the factor bites for a full 255 window, giving 252, while radii 19 and 21
    // stay exact.
    EXPECT_EQ(blurred_value(uniform(9, 9, 255), 20, 4, 4), 252);

    // One row: every column window repeats it.
    for (auto [value, expected] :
        std::vector<std::pair<int, int>> { { 127, 0 }, { 128, 1 }, { 200, 145 }, { 255, 255 } })
        EXPECT_EQ(blurred_value(uniform(6, 1, value), 1, 2, 0), expected) << value;

    // An isolated pixel keeps its value once its row average truncates to 0.
    byte_image lone = uniform(5, 5, 0);
    lone.at(2, 2) = 255;
    EXPECT_EQ(blurred_value(lone, 1, 2, 2), 0);
    EXPECT_EQ(blurred_value(lone, 127, 2, 2), 0);
    // With a window of 2r + 1 pixels, the lone 255 averages to 255 / 255 = 1 at r = 127 but to 255
    // / 257, truncated to 0, at r = 128, and only then keeps its value.
    EXPECT_EQ(blurred_value(lone, 128, 2, 2), 255);
    lone.at(2, 2) = 2;
    // 2 / 3 already truncates to 0 at radius 1, so a value of 2 is kept.
    EXPECT_EQ(blurred_value(lone, 1, 2, 2), 2);
}

TEST(coverage_blur, freeimage_sizes_other_than_one_and_four_bytes_throw)
{
    hv::image_unified<hv::image_freeimage> rgb;
    rgb.impl = hv::image_freeimage(6, 6, hv::pixel_argb(0xFF102030u));
    rgb.impl.set_bytes_per_pixel(3);
    // A negative radius returns before the pixel size is checked.
    EXPECT_NO_THROW(rgb.blur_transparent_adjacent(-1));
    try {
        rgb.blur_transparent_adjacent(1);
        FAIL() << "no exception";
    } catch (hv::exception const& e) {
        EXPECT_STREQ(e.what(), "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.");
    }
}

// The 32-bit temporary bitmap of a 1-byte FreeImage image is four times its
// size. When FreeImage cannot have it, the call throws std::bad_alloc before
// the image is touched (instead of running both passes over nothing).
TEST(coverage_blur, freeimage_temporary_that_cannot_be_had_throws_bad_alloc)
{
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "a limited address space leaves no room for the sanitizer's shadow memory";
#endif
    // The threadsafe style runs each death test in a freshly started process rather than a fork of
    // a possibly multi-threaded one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const starved = [](auto effect) {
        // The zero at (7, 7) gives each effect something to change, so an unchanged image shows
        // the allocation failed first.
        byte_image input { 3000, 3000, 1, std::vector<unsigned char>(size_t(3000) * 3000, 200) };
        input.at(7, 7) = 0;
        auto img = tw_test::make_image<hv::image_freeimage>(input);
        // The address space may grow only 16 MiB beyond what is mapped now, which is less than the
        // 36000000-byte 32-bit temporary of a 3000 by 3000 image.
        rlimit const limit { rlim_t(tw_test::mapped_bytes() + (16 << 20)), RLIM_INFINITY };
        setrlimit(RLIMIT_AS, &limit);
        try {
            effect(img);
        } catch (std::bad_alloc const&) {
            // Exit code 0 means bad_alloc with the image unchanged, 2 means bad_alloc after a
            // change, and 1 means nothing threw. _Exit skips destructors and exit handlers in the
            // child.
            std::_Exit(tw_test::get_bytes(img) == input ? 0 : 2);
        }
        std::_Exit(1);
    };
    // Each effect runs in its own child process, so the lowered limit never reaches the parent.
    EXPECT_EXIT(starved([](auto& img) { img.blur_transparent_adjacent(2); }), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(starved([](auto& img) { img.shrink_from_transparent(2); }), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(starved([](auto& img) { img.blur_box(2, true, true); }), testing::ExitedWithCode(0), "");
}

} // namespace
