/*
 * Strokes polylines and fills polygons on each image type instantiated below. draw_path draws
 * every pair of consecutive points as its own draw_line call, so any caps or overlap come only
 * from draw_line. draw_polygon scan-converts the outline one image row at a time with the even-odd
 * rule. For each row it collects the columns where edges cross that row, sorts them, and fills
 * between successive pairs, writing through the drawing::canvas helpers. It returns how many
 * pixels it wrote.
 */
#include "hv/image/image_drawing.h"

#include <algorithm>
#include <vector>

namespace hv {

template <typename Impl>
void image_unified<Impl>::draw_path(std::vector<point_2d> const& points, pixel_type colour, float line_width,
                                    float hardness, bool closed)
{
    // Fewer than two points form no segment, so a single point draws nothing.
    if (points.size() < 2)
        return;
    // Each segment on its own, without a joint: the pixels round a shared
    // corner are covered by both segments.
    auto const segment = [&](point_2d a, point_2d b) {
        draw_line(a.x, a.y, b.x, b.y, colour, line_width, hardness, 0, 0, -1.0f, -1.0f);
    };
    // Segment i joins point i-1 to point i, so n points give n-1 segments.
    for (size_t i = 1; i < points.size(); ++i)
        segment(points[i - 1], points[i]);
    // Closing adds the segment from the last point back to the first; with two points this redraws
    // the same segment in reverse.
    if (closed)
        segment(points.back(), points.front());
}

template <typename Impl>
int image_unified<Impl>::draw_polygon(std::vector<point_2d> const& points, pixel_type colour, bool alpha_only)
{
    drawing::canvas const c = drawing::canvas_of(*this, __PRETTY_FUNCTION__);
    // When the canvas check fails or there are no points, nothing is filled and the count is 0.
    if (!c.first || points.empty())
        return 0;
    drawing::colour const value = drawing::colour_of(colour);
    // Alpha-only filling writes byte 3 alone, so it applies only to 4-byte pixels; other sizes
    // fall back to a full pixel write.
    bool const only_alpha = alpha_only && c.pixel_size == 4;
    // The smallest and largest y of the points bound the scanned rows, which are then clipped to
    // 0..height-1.
    auto const [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](point_2d a, point_2d b) { return a.y < b.y; });
    int count = 0;
    std::vector<int> crossings;
    crossings.reserve(points.size());
    size_t const n = points.size();
    for (int y = std::max(0, low->y); y <= std::min(c.height - 1, high->y); ++y) {
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            point_2d const a = points[i];
            // The edge runs from the previous point to this one, and index 0 wraps to the last
            // point, so the outline is always closed.
            point_2d const b = points[(i + n - 1) % n];
            // Half-open test: an edge counts on rows with min < y <= max. An edge from y=2 to y=5
            // counts on rows 3, 4 and 5. A vertex passed through is counted once, a peak twice and
            // a valley not at all, and horizontal edges never count.
            if ((a.y < y && y <= b.y) || (b.y < y && y <= a.y))
                crossings.push_back(drawing::crossing_column(drawing::edge_crossing(a.x, a.y, b.x, b.y, y), c.width));
        }
        // After sorting, each even index opens a span and the next index closes it; an odd
        // leftover crossing is skipped by the loop bound.
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // The crossings are sorted, so once a span starts at or past the right edge, every
            // later span does too.
            if (crossings[i] >= c.width)
                break;
            // A span that ends at or left of column 0 lies wholly off the image.
            if (crossings[i + 1] <= 0)
                continue;
            int const from = std::max(crossings[i], 0);
            // The span is clipped to 0..width, with the end exclusive.
            int const to = std::min(crossings[i + 1], c.width);
            for (int x = from; x < to; ++x) {
                if (only_alpha)
                    c.at(x, y)[3] = value.bytes[3];
                else
                    drawing::put(c, x, y, value);
            }
            // The clipped span length is exactly the number of pixels written in it.
            count += to - from;
        }
    }
    return count;
}

// Explicit instantiations, one per image type, of both members.
template void image_unified<image_simple<1, unsigned char>>::draw_path(std::vector<point_2d> const&,
                                                                      pixel<1, unsigned char>, float, float, bool);
template void image_unified<image_simple<3, unsigned char>>::draw_path(std::vector<point_2d> const&,
                                                                      pixel<3, unsigned char>, float, float, bool);
template void image_unified<image_simple<4, unsigned char>>::draw_path(std::vector<point_2d> const&,
                                                                      pixel<4, unsigned char>, float, float, bool);
template void image_unified<image_freeimage>::draw_path(std::vector<point_2d> const&, pixel_argb, float, float, bool);
template void image_unified<image_crossbreed>::draw_path(std::vector<point_2d> const&, pixel_argb, float, float, bool);
template int image_unified<image_simple<1, unsigned char>>::draw_polygon(std::vector<point_2d> const&,
                                                                        pixel<1, unsigned char>, bool);
template int image_unified<image_simple<3, unsigned char>>::draw_polygon(std::vector<point_2d> const&,
                                                                        pixel<3, unsigned char>, bool);
template int image_unified<image_simple<4, unsigned char>>::draw_polygon(std::vector<point_2d> const&,
                                                                        pixel<4, unsigned char>, bool);
template int image_unified<image_freeimage>::draw_polygon(std::vector<point_2d> const&, pixel_argb, bool);
template int image_unified<image_crossbreed>::draw_polygon(std::vector<point_2d> const&, pixel_argb, bool);

} // namespace hv
