/*
 * Tests shrink_from_transparent on 1-byte planes, where each zero clears the square of the given
 * radius around it, cut at the image edges. check_drivers compares the SSE2 driver, and the AVX2
 * driver when available, for the simple and FreeImage stores. Both are checked against a reference
 * that takes only the input and the radius. Hand-built cases then pin the square's extent, an
 * image without zeros, and a radius past every edge.
 */
#include "hv/effects/coverage_shrink.h"
#include "support/effect_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using tw_test::byte_image;

template <typename Impl>
void check_drivers(std::function<void(hv::image_unified<Impl>&, int)> const& sse2,
    std::function<void(hv::image_unified<Impl>&, int)> const& avx2)
{
    struct shrink_case {
        int width, height, radius, workers;
    };
    for (shrink_case c : std::vector<shrink_case> { { 1, 1, 1, 1 }, { 5, 3, 6, 1 }, { 13, 9, 1, 2 }, { 37, 23, 2, 3 },
             { 66, 41, 4, 8 }, { 101, 12, 9, 5 }, { 9, 70, 3, 4 } }) {
        tw_test::scoped_worker_count workers(c.workers);
        // Few zeros, so that the squares they clear do not cover everything.
        byte_image input = tw_test::random_image(c.width, c.height, 1, unsigned(c.width * 5 + c.height));
        for (auto& b : input.bytes)
            b = b < 6 ? 0 : b;
        byte_image const want = tw_test::coverage_shrink_reference(input, c.radius);
        // Iterating over the drivers' addresses lets pointer comparisons skip AVX2 and name the
        // form in the failure text.
        for (auto const* form : { &sse2, &avx2 }) {
            if (form == &avx2 && !tw_test::cpu_has_avx2())
                continue;
            // Each form starts from a fresh copy of the input.
            auto img = tw_test::make_image<Impl>(input);
            (*form)(img, c.radius);
            ASSERT_EQ(tw_test::first_difference(tw_test::get_bytes(img), want), "")
                << c.width << "x" << c.height << " r " << c.radius << (form == &sse2 ? " SSE2" : " AVX2");
        }
    }
}

TEST(coverage_shrink, both_stores_and_forms_match_the_reference)
{
    using simple1 = hv::image_unified<hv::image_simple<1, unsigned char>>;
    using freeimage = hv::image_unified<hv::image_freeimage>;
    check_drivers<hv::image_simple<1, unsigned char>>(
        [](simple1& i, int r) { hv::shrink_from_transparent_bpp1_sse2_simple1(i, r); },
        [](simple1& i, int r) { hv::shrink_from_transparent_bpp1_avx2_simple1(i, r); });
    check_drivers<hv::image_freeimage>(
        [](freeimage& i, int r) { hv::shrink_from_transparent_bpp1_sse2_freeimage(i, r); },
        [](freeimage& i, int r) { hv::shrink_from_transparent_bpp1_avx2_freeimage(i, r); });
}

TEST(coverage_shrink, a_zero_clears_its_square_cut_at_the_edges)
{
    byte_image input { 10, 8, 1, std::vector<unsigned char>(80, 77) };
    // This zero sits in the bottom-left corner: at radius 2 its square spans x 0 to 2 and y 5 to
    // 7, the part of the 5 by 5 square that lies inside the image.
    input.at(0, 7) = 0;
    auto img = tw_test::make_image<hv::image_freeimage>(input);
    img.shrink_from_transparent(2);
    byte_image const out = tw_test::get_bytes(img);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(out.at(x, y), x <= 2 && y >= 5 ? 0 : 77) << x << ", " << y;

    byte_image full { 6, 6, 1, std::vector<unsigned char>(36, 9) };
    auto untouched = tw_test::make_image<hv::image_simple<1, unsigned char>>(full);
    // With no zero anywhere, no pixel is cleared.
    untouched.shrink_from_transparent(3);
    EXPECT_EQ(tw_test::get_bytes(untouched), full);
    full.at(5, 0) = 0;
    auto cleared = tw_test::make_image<hv::image_simple<1, unsigned char>>(full);
    // Radius 40 reaches past every edge, so the single zero clears the whole 6 by 6 image.
    cleared.shrink_from_transparent(40);
    EXPECT_EQ(tw_test::get_bytes(cleared).bytes, std::vector<unsigned char>(36, 0));
}

} // namespace
