#include "engine/black_white_points.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

look_analysis_results measure(std::vector<hv::pixel_argb>& pixels, int width, float percent = 0.1f)
{
    look_analysis_results results;
    measure_black_white_points({pixels.data(), width, int(pixels.size()) / width, 0}, percent, results);
    EXPECT_TRUE(results.black_white_cached);
    return results;
}

} // namespace

TEST(black_white_points, uniform_images)
{
    // All white: every pixel in the top bin, so black index 763, white 764.
    std::vector<hv::pixel_argb> white(64 * 48, hv::pixel_argb(0xFFFFFFFFu));
    look_analysis_results w = measure(white, 64);
    EXPECT_EQ(w.black_point, 763.0f / 3.0f / 255.0f);
    EXPECT_EQ(w.white_point, 764.0f / 3.0f / 255.0f); // sum 765 shares the top bin

    // All black: black index 0, white index 1.
    std::vector<hv::pixel_argb> black(64 * 48, hv::pixel_argb(0xFF000000u));
    look_analysis_results b = measure(black, 64);
    EXPECT_EQ(b.black_point, 0.0f);
    EXPECT_EQ(b.white_point, 1.0f / 3.0f / 255.0f);
}

TEST(black_white_points, percent_of_the_pixels_from_each_end)
{
    // 1000 pixels: 5 at sum 30, the rest at sum 300, 5 at sum 600. With 1 %
    // (10 pixels) the running total passes 10 at the bin of 300 from both ends.
    std::vector<hv::pixel_argb> px(1000, hv::pixel_argb(0xFF646464u));
    for (int i = 0; i < 5; ++i) {
        px[std::size_t(i)] = hv::pixel_argb(0xFF0A0A0Au);
        px[std::size_t(999 - i)] = hv::pixel_argb(0xFFC8C8C8u);
    }
    look_analysis_results r = measure(px, 100, 1.0f);
    EXPECT_EQ(r.black_point, 299.0f / 3.0f / 255.0f);
    EXPECT_EQ(r.white_point, 301.0f / 3.0f / 255.0f);

    // With 0.1 % (1 pixel) the first bins already pass it.
    r = measure(px, 100, 0.1f);
    EXPECT_EQ(r.black_point, 29.0f / 3.0f / 255.0f);
    EXPECT_EQ(r.white_point, 601.0f / 3.0f / 255.0f);
}

TEST(black_white_points, cached_points_are_kept)
{
    std::vector<hv::pixel_argb> black(16, hv::pixel_argb(0xFF000000u));
    look_analysis_results results;
    results.black_point = 0.25f;
    results.white_point = 0.75f;
    results.black_white_cached = true;
    measure_black_white_points({black.data(), 4, 4, 0}, 0.1f, results);
    EXPECT_EQ(results.black_point, 0.25f);
    EXPECT_EQ(results.white_point, 0.75f);
}
