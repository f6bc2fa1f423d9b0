/*
 * Tests filling of polygons and stroking of paths on the unified image. spans draws each row as a
 * string of '#' and '.' so the expected rasters read as tables. draw_polygon fills by the even-odd
 * rule, returns the number of pixels it set, clips to the image, and must place crossings right
 * even for vertices at the ends of the int range. draw_path must give the same bytes as one
 * draw_line per segment with the same width and hardness, plus a closing segment on request.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using tw_test::bytes_of;

namespace {

using grey_image = hv::image_unified<hv::image_simple<1>>;

// The filled pixels of each row as "first..last" spans, for readable tables.
std::vector<std::string> spans(grey_image const& image)
{
    // Each pixel becomes '#' when nonzero and '.' otherwise, one string per row.
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += image.row(y)[x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// The 4 x 4 square fills rows 1 to 4 and columns 0 to 3. The row through the top edge is left out,
// the bottom one is kept, and the right crossing at x = 4 is excluded, giving 16 pixels.
TEST(image_draw_polygon, even_odd_rows_with_the_right_crossing_excluded)
{
    struct {
        std::vector<hv::point_2d> points;
        int count;
        std::vector<std::string> rows;
    } const cases[] = {
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 16, {"......", "####..", "####..", "####..", "####..", "......"}},
        {{{-3, 1}, {9, 1}, {9, 3}, {-3, 3}}, 12, {"......", "......", "######", "######", "......", "......"}},
        {{{1, 1}, {3, 5}}, 0, std::vector<std::string>(6, "......")},
        {{}, 0, std::vector<std::string>(6, "......")},
        // A loop that runs round its inner square twice leaves it empty.
        {{{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
         26, {"......", "######", "######", "##..##", "##..##", "######"}},
    };
    // Two points or none make no area and return 0. In the looped case the inner square is crossed
    // twice, so even-odd leaves it empty, giving 30 - 4 = 26.
    for (auto const& c : cases) {
        grey_image image(6, 6, true);
        int const count = image.draw_polygon(c.points, hv::pixel<1, unsigned char>(1), false);
        EXPECT_EQ(count, c.count) << c.points.size();
        EXPECT_EQ(spans(image), c.rows) << c.points.size();
    }

    grey_image triangle(12, 12, true);
    triangle.draw_polygon({{0, 0}, {10, 0}, {0, 10}}, hv::pixel<1, unsigned char>(1), false);
    // At row 5 the slanted edge crosses at x = 5, so columns 0 to 4 are filled.
    EXPECT_EQ(spans(triangle)[5], "#####.......");
}

TEST(image_draw_polygon, vertices_two_to_the_31_apart_cross_rows_where_they_lie)
{
    // Vertices at -big and big are 2^31 apart, which does not fit in an int difference, so the
    // crossing must be worked out without that overflow.
    int const big = 1 << 30;
    struct {
        int w, h;
        std::vector<hv::point_2d> points;
        int count;
        std::string row;
    } const cases[] = {
        {40, 3, {{0, -big}, {5, big}, {10, -big}}, 15, "..#####................................."},
        {40, 30, {{0, INT_MIN}, {5, INT_MAX}, {10, INT_MIN}}, 150, "..#####................................."},
        // Crossings far beyond both sides fill whole rows.
        {8, 2, {{INT_MIN, -1}, {INT_MAX, -1}, {INT_MAX, 5}, {INT_MIN, 5}}, 16, "########"},
    };
    for (auto const& c : cases) {
        grey_image image(c.w, c.h, true);
        EXPECT_EQ(image.draw_polygon(c.points, hv::pixel<1, unsigned char>(1), false), c.count) << c.w;
        EXPECT_EQ(spans(image), std::vector<std::string>(size_t(c.h), c.row)) << c.w;
    }
}

TEST(image_draw_polygon, alpha_only_on_four_byte_pixels_and_whole_pixels_elsewhere)
{
    std::vector<hv::point_2d> const square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    hv::image_unified<hv::image_crossbreed> display(3, 3, false);
    display.fill(0xFF102030u);
    // With alpha only, the 4-byte store gets just the colour's alpha and keeps its own colour
    // bytes. Row 0 lies on the top edge and stays as it was.
    EXPECT_EQ(display.draw_polygon(square, 0x40FFFFFFu, true), 4);
    EXPECT_EQ(display.get(0, 1).value, 0x40102030u);
    EXPECT_EQ(display.get(0, 0).value, 0xFF102030u);

    hv::image_unified<hv::image_simple<3>> colour(3, 3, true);
    // A 3-byte store has no alpha to set, so the flag is ignored and the whole pixel is written.
    colour.draw_polygon(square, hv::pixel<3, unsigned char>(7, 8, 9), true);
    EXPECT_EQ(std::vector<int>(colour.row(1), colour.row(1) + 3), (std::vector<int>{7, 8, 9}));

    hv::image_unified<hv::image_freeimage> grey;
    grey.impl = hv::image_freeimage(3, 3, hv::pixel_w(4));
    // A 1-byte FreeImage store makes both calls throw a std::string, and its bytes stay untouched.
    EXPECT_THROW(grey.draw_polygon(square, 0xFFFFFFFFu, false), std::string);
    EXPECT_THROW(grey.draw_path(square, 0xFFFFFFFFu, 3.0f, 0.0f, false), std::string);
    EXPECT_EQ(bytes_of(grey), std::vector<int>(9, 4));
}

TEST(image_draw_path, segments_are_drawn_one_by_one_and_closed_on_request)
{
    hv::pixel<1, unsigned char> const colour(200);
    std::vector<hv::point_2d> const corner{{3, 3}, {15, 3}, {15, 15}};
    // The reference draws each segment with draw_line, with the joint arguments at 0, 0, -1, -1.
    auto by_lines = [&](bool closed) {
        grey_image image(20, 20, true);
        image.draw_line(3, 3, 15, 3, colour, 3.0f, 0.2f, 0, 0, -1.0f, -1.0f);
        image.draw_line(15, 3, 15, 15, colour, 3.0f, 0.2f, 0, 0, -1.0f, -1.0f);
        // Closing adds a segment from the last point back to the first.
        if (closed)
            image.draw_line(15, 15, 3, 3, colour, 3.0f, 0.2f, 0, 0, -1.0f, -1.0f);
        return bytes_of(image);
    };
    for (bool closed : {false, true}) {
        grey_image image(20, 20, true);
        image.draw_path(corner, colour, 3.0f, 0.2f, closed);
        EXPECT_EQ(bytes_of(image), by_lines(closed)) << closed;
    }

    grey_image single(20, 20, true);
    // A single point has no segment, so nothing is drawn, even when closed.
    single.draw_path({{5, 5}}, colour, 3.0f, 0.0f, true);
    EXPECT_EQ(bytes_of(single), std::vector<int>(400, 0));

    // Two points, closed: the translucent segment is blended twice.
    hv::image_unified<hv::image_simple<4>> once(20, 20, true);
    once.draw_line(2, 10, 17, 10, hv::pixel<4, unsigned char>(0, 0, 255, 128), 5.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    once.draw_line(17, 10, 2, 10, hv::pixel<4, unsigned char>(0, 0, 255, 128), 5.0f, 0.0f, 0, 0, -1.0f, -1.0f);
    hv::image_unified<hv::image_simple<4>> twice(20, 20, true);
    // Closing a two-point path draws the same segment back again, so a translucent colour is
    // blended twice, as the two draw_line calls above do.
    twice.draw_path({{2, 10}, {17, 10}}, hv::pixel<4, unsigned char>(0, 0, 255, 128), 5.0f, 0.0f, true);
    EXPECT_EQ(bytes_of(twice), bytes_of(once));
}
