#include "hv/image/image_drawing.h"

#include "support/image_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tw_test::bytes_of;

namespace {

using grey_image = hv::image_unified<hv::image_simple<1>>;

std::set<std::pair<int, int>> set_pixels(grey_image const& image)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.row(y)[x] != 0)
                pixels.emplace(x, y);
    return pixels;
}

// A horizontal wide line through row 10 of a black 40 x 21 grey image, in
// white; returns the values down column 20 from the line's row.
std::vector<int> profile(float width, float hardness)
{
    grey_image image(40, 21, true);
    image.draw_line(5, 10, 35, 10, hv::pixel<1, unsigned char>(255), width, hardness, 0, 0, -1.0f, -1.0f);
    std::vector<int> values;
    for (int y = 10; y < 21; ++y)
        values.push_back(image.row(y)[20]);
    return values;
}

} // namespace

TEST(image_draw_line, thin_lines_are_clipped_and_end_points_drawn)
{
    struct {
        int w, h;
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> expected;
    } const cases[] = {
        {5, 10, -10, 5, 10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}},
        {5, 10, -10, 1, -2, 8, {}},
        {5, 5, 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {5, 5, 3, 3, 3, 3, {{3, 3}}},
    };
    for (auto const& c : cases) {
        grey_image image(c.w, c.h, true);
        image.draw_line(c.x0, c.y0, c.x1, c.y1, hv::pixel<1, unsigned char>(200));
        EXPECT_EQ(set_pixels(image), c.expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(image_draw_line, clipping_moves_ends_onto_the_border)
{
    int x0 = -10, y0 = 0, x1 = 10, y1 = 10;
    EXPECT_FALSE(hv::clip_line(x0, y0, x1, y1, 9, 9));
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({0, 5, 8, 9}));
    // Passing just below the corner (0, 9): wholly outside.
    x0 = -10, y0 = 0, x1 = 10, y1 = 20;
    EXPECT_TRUE(hv::clip_line(x0, y0, x1, y1, 9, 9));
    x0 = 20, y0 = 3, x1 = 30, y1 = 4;
    EXPECT_TRUE(hv::clip_line(x0, y0, x1, y1, 9, 9));
}

TEST(image_draw_line, distance_and_blend)
{
    EXPECT_FLOAT_EQ(hv::distance_point_line(0, 5, 0, 0, 10, 0), 5.0f);
    EXPECT_FLOAT_EQ(hv::distance_point_line(-3, 4, 0, 0, 10, 0), 5.0f);
    EXPECT_FLOAT_EQ(hv::distance_point_line(3, 4, 0, 0, 0, 0), 5.0f);

    hv::pixel_argb const blue(0xFF0000FFu);
    EXPECT_EQ(hv::blend_over(blue, 0xFFFF0000u).value, 0xFFFF0000u);
    EXPECT_EQ(hv::blend_over(blue, 0x00FF0000u).value, blue.value);
    EXPECT_EQ(hv::blend_over(blue, 0x80FF0000u).value, 0xFF80007Eu);
    EXPECT_EQ(hv::blend_over(0x00000000u, 0x80FF0000u).value, 0x80FE0000u);
}

TEST(image_draw_line, coverage_falls_off_with_distance_and_hardness)
{
    // Hardness 0: linear from full on the line to none at the width.
    EXPECT_EQ(profile(8.0f, 0.0f), (std::vector<int>{255, 223, 191, 159, 127, 95, 63, 31, 0, 0, 0}));
    // Hardness 0.5: full up to width / 4, none from 3 · width / 4.
    EXPECT_EQ(profile(8.0f, 0.5f), (std::vector<int>{255, 255, 255, 191, 127, 63, 0, 0, 0, 0, 0}));
    // Hardness 1 and more: the hard edge at half the width.
    for (float hardness : {1.0f, 1.5f})
        EXPECT_EQ(profile(8.0f, hardness), (std::vector<int>{255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0})) << hardness;
}

TEST(image_draw_line, core_and_band_by_width)
{
    for (auto const& [width, band, core] : {std::tuple(1.0f, false, true), std::tuple(2.0f, true, true),
                                           std::tuple(4.0f, true, false)}) {
        grey_image image(20, 20, true);
        image.draw_line(3, 10, 16, 10, hv::pixel<1, unsigned char>(200), width, 0.0f, 0, 0, -1.0f, -1.0f);
        EXPECT_EQ(image.row(10)[10] == 200, core || width >= 4.0f) << width;
        EXPECT_EQ(image.row(11)[10] != 0, band) << width;
    }
    // A zero-length line is a round dot whose centre is the exact colour.
    grey_image dot(20, 20, true);
    dot.draw_line(10, 10, 10, 10, hv::pixel<1, unsigned char>(200), 3.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    EXPECT_EQ(dot.row(10)[10], 200);
    EXPECT_EQ(dot.row(10)[12], dot.row(12)[10]);
    EXPECT_GT(dot.row(10)[11], dot.row(11)[11]);
    EXPECT_EQ(dot.row(10)[14], 0);
}

TEST(image_draw_line, transparent_colour_erases_alpha_and_keeps_colour)
{
    hv::image_unified<hv::image_simple<4>> image(20, 20, true);
    image.draw_line(2, 10, 17, 10, hv::pixel<4, unsigned char>(9, 9, 9, 0), 6.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    EXPECT_EQ(tw_test::argb_at(image, 10, 10).value, 0x00000000u);
    EXPECT_EQ(tw_test::argb_at(image, 10, 13).value, 0x7F000000u);
    EXPECT_EQ(tw_test::argb_at(image, 10, 0).value, 0xFF000000u);
}

TEST(image_draw_line, a_joint_adds_only_what_the_previous_segment_left)
{
    hv::pixel<1, unsigned char> const colour(200);
    grey_image alone(30, 30, true);
    alone.draw_line(5, 15, 15, 15, colour, 6.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    grey_image joined = alone;
    joined.draw_line(15, 15, 15, 25, colour, 6.0f, 0.0f, 5, 15, -1.0f, -1.0f);
    // Fully covered by the first segment: the joint leaves it as it was.
    EXPECT_EQ(joined.row(15)[12], alone.row(15)[12]);
    // Beyond the first segment the second one blends as usual.
    EXPECT_EQ(joined.row(25)[15], 200);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_GE(joined.row(y)[x], alone.row(y)[x]) << x << "," << y;
}

TEST(image_draw_line, every_store_draws_and_freeimage_needs_four_bytes)
{
    hv::image_unified<hv::image_simple<3>> colour(10, 10, true);
    colour.draw_line(0, 0, 9, 9, hv::pixel<3, unsigned char>(1, 2, 3));
    EXPECT_EQ(std::vector<int>(colour.row(5) + 15, colour.row(5) + 18), (std::vector<int>{1, 2, 3}));
    colour.draw_line(0, 9, 9, 0, hv::pixel<3, unsigned char>(255, 255, 255), 3.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    EXPECT_EQ(colour.row(5)[12], 255);

    hv::image_unified<hv::image_crossbreed> display(10, 10, true);
    display.draw_line(0, 5, 9, 5, 0xFFFF0000u, 3.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    EXPECT_EQ(display.get(4, 5).value, 0xFFFF0000u);

    hv::image_unified<hv::image_freeimage> working(10, 10, true);
    working.draw_line(0, 0, 9, 0, 0xFF00FF00u);
    EXPECT_EQ(working.get(9, 0).value, 0xFF00FF00u);

    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(10, 10, hv::pixel_w(4));
    EXPECT_THROW(grey.draw_line(0, 0, 9, 9, 0xFFFFFFFFu), std::string);
    EXPECT_THROW(grey.draw_line(0, 0, 9, 9, 0xFFFFFFFFu, 5.0f, 0.0f, 0, 0, -1.0f, -1.0f), std::string);
    EXPECT_EQ(bytes_of(grey), std::vector<int>(100, 4));
}

TEST(image_draw_line, extreme_coordinates_widths_and_hardness_have_defined_answers)
{
    hv::pixel<1, unsigned char> const white(255);
    // Ends near the ends of the int range: clipped like any others.
    grey_image across(10, 10, true);
    across.draw_line(INT_MIN, 5, INT_MAX, 5, white);
    across.draw_line(INT_MAX - 10, -100, INT_MAX, 100, white);
    std::set<std::pair<int, int>> row5;
    for (int x = 0; x < 10; ++x)
        row5.emplace(x, 5);
    EXPECT_EQ(set_pixels(across), row5);
    grey_image wide(10, 10, true);
    wide.draw_line(INT_MIN, 5, INT_MAX, 5, white, 2.0f, 0.0f, INT_MIN, INT_MIN, -1.0f, -1.0f);
    EXPECT_EQ(std::vector<int>(wide.row(5), wide.row(5) + 10), std::vector<int>(10, 255));
    EXPECT_EQ(wide.row(0)[0], 0);
    EXPECT_FLOAT_EQ(hv::distance_point_line(INT_MAX, 0, INT_MIN, 0, INT_MIN, 0), 4294967295.0f);
    EXPECT_FLOAT_EQ(hv::distance_point_line(0, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MIN), 4294967295.0f);

    // A width beyond the image's size covers all of it fully, also an
    // infinite one.
    for (float width : {1.5e9f, 2e9f, INFINITY}) {
        grey_image image(12, 12, true);
        image.draw_line(3, 3, 8, 8, hv::pixel<1, unsigned char>(200), width, 0.0f, 0, 0, -1.0f, -1.0f);
        EXPECT_EQ(bytes_of(image), std::vector<int>(144, 200)) << width;
    }
    // A hardness that is not a number draws the soft ramp; an infinitely
    // negative one half covers the band, as the lowest finite ones do.
    EXPECT_EQ(profile(8.0f, std::nanf("")), profile(8.0f, 0.0f));
    EXPECT_EQ(profile(8.0f, -INFINITY), (std::vector<int>{127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 0}));
    EXPECT_EQ(profile(8.0f, -FLT_MAX), profile(8.0f, -INFINITY));
}
