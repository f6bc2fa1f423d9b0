/*
 * Draws straight lines into the image stores. thin_line clips the segment and walks it pixel by
 * pixel. wide_line clips the segment, fills by scan lines a rectangle that covers it, and gives
 * each pixel a coverage from its distance to the segment; cover blends that coverage in. When a
 * previous point is given, wide_line lays down only the coverage the previous segment left short,
 * so a joint is not painted twice. clip_line, distance_point_line and blend_over are shared
 * helpers, and the draw_line templates are instantiated explicitly for the five stores.
 */
#include "hv/image/image_drawing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hv {

namespace {

using drawing::canvas;
using drawing::colour;

// Outcode of a point against the rectangle 0..xmax by 0..ymax: 1 left, 2 right, 4 above row 0, 8
// below ymax, 0 inside. clip_line tests two of these with | and &.
int region(int x, int y, int xmax, int ymax)
{
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x > xmax)
        code |= 2;
    if (y < 0)
        code |= 4;
    else if (y > ymax)
        code |= 8;
    return code;
}

// start + (edge - from) * (other_to - other_from) / (to - from): products and
// quotient in single precision, the sum truncated. Rounding can carry a sum
// near the ends of the int range just past them; it is held at the last
// float inside, which lies outside the image as the sum does.
int crossing(int start, int edge, int from, int span_from, int span_to, int to_from, int to_to)
{
    // The differences are taken in 64 bits before the conversion, so a span such as INT_MAX minus
    // INT_MIN does not overflow int.
    float const along = float(int64_t(edge) - from) * float(int64_t(span_to) - span_from) / float(int64_t(to_to) - to_from);
    return static_cast<int>(std::clamp(float(start) + along, -2147483648.0f, 2147483520.0f));
}

// Coverage complement k of a pixel at distance d from a segment drawn with
// width and hardness: 0 fully covered, 1024 not at all. A hardness of 1 or
// more is the hard edge at half the width (the soft ramp's limit), which the
// ramp itself would reach only by dividing by zero. An infinitely negative
// hardness is the limit the lowest finite ones reach (half cover all over);
// one that is not a number is the soft ramp of hardness 0.
int complement(float d, float width, float hardness)
{
    // s is the distance as a fraction of the width, held to [0, 1]. With hardness 0 the ramp
    // therefore runs from the segment out to one full width. For example, width 4 and d 1 give k
    // 256.
    float s = std::min(d / width, 1.0f);
    if (s < 0.0f)
        s = 0.0f;
    // Hardness is capped at 1 so that the division below never sees 1 - h below zero.
    float const h = std::isnan(hardness) ? 0.0f : std::clamp(hardness, -FLT_MAX, 1.0f);
    s -= h / 2.0f;
    float v;
    // Hardness 0.5 shifts s down by 0.25: at width 4, d 1 gives 0 (full cover), d 2 gives 0.25 /
    // 0.5 * 1024 = 512, and d 4 clamps to 1024.
    if (s > 0.0f)
        v = h >= 1.0f ? 1024.0f : s / (1.0f - h) * 1024.0f;
    else
        v = s * 1024.0f;
    if (v >= 1024.0f)
        return 1024;
    if (v < 1.0f)
        return 0;
    return static_cast<int>(v);
}

// Coverage g of 1024 applied to one pixel of the canvas.
void cover(canvas const& c, int x, int y, colour const& value, int g)
{
    unsigned char* const p = c.at(x, y);
    switch (c.pixel_size) {
    case 4: {
        unsigned char const alpha = value.bytes[3];
        // A fully transparent colour erases rather than paints: the pixel's alpha shrinks by the
        // coverage, so g 512 halves it.
        if (alpha == 0) {
            p[3] = static_cast<unsigned char>(p[3] * (1024 - g) / 1024);
            return;
        }
        uint32_t source = 0;
        std::memcpy(&source, value.bytes, 4);
        // The colour's alpha is scaled by the coverage before the blend. For example, alpha 200 at
        // g 512 becomes 100.
        source = (source & 0x00FFFFFFu) | uint32_t(static_cast<int>(float(alpha) * float(g) / 1024.0f)) << 24;
        uint32_t destination = 0;
        std::memcpy(&destination, p, 4);
        uint32_t const result = blend_over(pixel_argb(destination), pixel_argb(source)).value;
        std::memcpy(p, &result, 4);
        return;
    }
    default:
        // Stores without alpha mix each byte linearly. For example, g 256, old byte 0 and colour
        // byte 200 give 50.
        for (int k = 0; k < c.pixel_size; ++k)
            p[k] = static_cast<unsigned char>(((1024 - g) * p[k] + g * value.bytes[k]) / 1024);
    }
}

void thin_line(canvas const& c, int x0, int y0, int x1, int y1, colour const& value)
{
    // Nothing is drawn on a store without pixels, or when clip_line finds the segment wholly
    // outside. Otherwise both end points now lie inside.
    if (!c.first || clip_line(x0, y0, x1, y1, c.width - 1, c.height - 1))
        return;
    int const dx = std::abs(x1 - x0);
    int const dy = std::abs(y1 - y0);
    int const sx = x0 < x1 ? 1 : -1;
    int const sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, which keeps a step in x and a step in y in balance. When both tests
    // pass, the step is diagonal.
    int err = dx - dy;
    for (;;) {
        drawing::put(c, x0, y0, value);
        if (x0 == x1 && y0 == y1)
            return;
        int const e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The one-pixel core of a wide line, end points included.
void core_line(canvas const& c, int x0, int y0, int x1, int y1, colour const& value)
{
    // No clipping is done here: wide_line, its only caller, passes end points it has already
    // clipped.
    int const dx = std::abs(x1 - x0);
    int const dy = std::abs(y1 - y0);
    int const sx = x0 < x1 ? 1 : -1;
    int const sy = y0 < y1 ? 1 : -1;
    bool const x_major = dx >= dy;
    int const major = x_major ? dx : dy;
    int const minor = x_major ? dy : dx;
    // Decision term of a Bresenham walk that steps one pixel along the major axis each time.
    // Tracing (0,0) to (4,2): e runs 0, -4, 0, -4, 0, which puts (0,0) (1,1) (2,1) (3,2) (4,2).
    int e = 2 * minor - major;
    int x = x0;
    int y = y0;
    for (int i = 0; i <= major; ++i) {
        drawing::put(c, x, y, value);
        if (e >= 0) {
            x += sx;
            y += sy;
            e += 2 * (minor - major);
        } else {
            if (x_major)
                x += sx;
            else
                y += sy;
            e += 2 * minor;
        }
    }
}

// Width and hardness of one segment, as complement reads them.
struct segment_style {
    float width;
    float hardness;
};

void wide_line(canvas const& c, int x0, int y0, int x1, int y1, colour const& value, segment_style own,
               int previous_x, int previous_y, segment_style previous)
{
    if (!c.first || clip_line(x0, y0, x1, y1, c.width - 1, c.height - 1))
        return;
    int const dx = x1 - x0;
    int const dy = y1 - y0;
    float const len = static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy));
    // A zero-length segment takes the x axis as its direction, so its rectangle is a square around
    // the point.
    float const ux = len == 0.0f ? 1.0f : float(dx) / len;
    float const uy = len == 0.0f ? 0.0f : float(dy) / len;

    if (own.width > 1.0f) {
        // The segment lies inside the image: a quadrilateral reaching this far
        // beyond it covers every pixel, as any wider one does, and keeps its
        // corners finite for an infinite width.
        constexpr float widest_reach = 1e12f;
        // reach is at least one pixel more than the width, which is where the soft ramp ends, so
        // no pixel that complement would cover lies outside the rectangle.
        float const reach = 1.0f + std::min(own.width, widest_reach);
        float const ax = ux * reach;
        float const ay = uy * reach;
        // Corners rounded, halves away from zero, and kept in double: a wide
        // line's reach passes the int range.
        struct corner {
            double x, y;
        };
        auto const rounded = [](float x, float y) { return corner{std::round(double(x)), std::round(double(y))}; };
        // Corners of a rectangle around the segment, extended by reach past each end point and to
        // each side, listed in order around it.
        corner const quad[4] = {rounded(float(x0) - ax + ay, float(y0) - ax - ay),
                                rounded(float(x1) + ax + ay, float(y1) - ax + ay),
                                rounded(float(x1) + ax - ay, float(y1) + ax + ay),
                                rounded(float(x0) - ax - ay, float(y0) + ax - ay)};
        double top = quad[0].y;
        double bottom = quad[0].y;
        for (auto const& p : quad) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // A previous point of (0,0) means that there is none. A joint also needs the previous
        // segment to be wider than 1 pixel, since only such a segment laid down soft coverage.
        bool const joint = !(previous_x == 0 && previous_y == 0) && previous.width > 1.0f;
        std::vector<int> crossings;
        crossings.reserve(4);
        // The row range is clamped to the image. A rectangle wholly above or below it gives
        // first_row greater than last_row, and the loop does not run.
        int const first_row = int(std::clamp(top, 0.0, double(c.height)));
        int const last_row = int(std::clamp(bottom, -1.0, double(c.height - 1)));
        for (int y = first_row; y <= last_row; ++y) {
            crossings.clear();
            for (int i = 0; i < 4; ++i) {
                corner const a = quad[i];
                corner const b = quad[(i + 3) % 4];
                // An edge counts when the row lies in (lower y, upper y]. A corner that sits on
                // the row is then counted for only one of its two edges, which keeps the crossings
                // paired.
                if ((a.y < y && y <= b.y) || (b.y < y && y <= a.y))
                    crossings.push_back(
                        drawing::crossing_column(std::round(drawing::edge_crossing(a.x, a.y, b.x, b.y, y)), c.width));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                int const from = std::max(crossings[i], 0);
                int const to = std::min(crossings[i + 1], c.width);
                // The crossings are sorted, so once a span starts at or past the right border,
                // every later span does too.
                if (crossings[i] >= c.width)
                    break;
                for (int x = from; x < to; ++x) {
                    int const k = complement(distance_point_line(x, y, x0, y0, x1, y1), own.width, own.hardness);
                    int g;
                    if (joint) {
                        if (k == 0) {
                            g = 1024;
                        } else {
                            int const k2 = complement(distance_point_line(x, y, x0, y0, previous_x, previous_y),
                                                      previous.width, previous.hardness);
                            // The previous segment already covers this pixel fully.
                            if (k2 == 0)
                                continue;
                            // Laid over what the previous segment gave, g brings the pixel to this
                            // segment's coverage. For example, k 512 and k2 768 give g 341, and 1
                            // - (1 - 341/1024) * 768/1024 is about 1 - 512/1024. When k is at
                            // least k2, g is 0 or less and the pixel is skipped.
                            g = static_cast<int>(float(k2 - k) / float(k2) * 1024.0f);
                        }
                        if (g <= 0)
                            continue;
                    } else {
                        if (k == 1024)
                            continue;
                        g = 1024 - k;
                    }
                    cover(c, x, y, value, g);
                }
            }
        }
    }
    // Lines narrower than 4 pixels also get a solid one-pixel core. Widths of 1 or less get only
    // that core.
    if (own.width < 4.0f)
        core_line(c, x0, y0, x1, y1, value);
}

} // namespace

pixel_argb blend_over(pixel_argb destination, pixel_argb source)
{
    // Non-premultiplied "over": a is the source alpha as a fraction. Nearly opaque and nearly
    // transparent sources return one pixel unchanged.
    float const a = float(source.a()) / 255.0f;
    if (a > 0.999f)
        return source;
    if (a < 0.001f)
        return destination;
    // b is the destination's alpha share left after the source. For example, source alpha 128 over
    // an opaque pixel gives about 0.502 + 0.498, so the result alpha is 255 and the weights sum to
    // 1.
    float const b = (1.0f - a) * float(destination.a()) / 255.0f;
    float const c = 1.0f / (a + b);
    auto const mix = [a, b, c](unsigned char s, unsigned char d) {
        return static_cast<unsigned char>(static_cast<int>((float(s) * a + float(d) * b) * c) & 0xFF);
    };
    return pixel_argb(static_cast<unsigned char>(static_cast<int>((a + b) * 255.0f) & 0xFF),
                      mix(source.r(), destination.r()), mix(source.g(), destination.g()),
                      mix(source.b(), destination.b()));
}

// Differences and their products in double: points 2^31 apart have squares
// beyond 64-bit integers, and every value the ints allow stays exact enough.
float distance_point_line(int px, int py, int x0, int y0, int x1, int y1)
{
    double const ex0 = double(px) - x0;
    double const ey0 = double(py) - y0;
    // When the segment is a single point, the distance is to that point.
    if (x0 == x1 && y0 == y1)
        return std::sqrt(float(ex0 * ex0 + ey0 * ey0));
    double const ddx = double(x1) - x0;
    double const ddy = double(y1) - y0;
    double const length2 = ddx * ddx + ddy * ddy;
    // t is the projection of the point onto the segment, 0 at the first end and 1 at the second.
    // Outside 0..1 the nearer end point is used.
    float const t = float(ex0 * ddx + ey0 * ddy) / float(length2);
    float nx, ny;
    if (t < 0.0f) {
        nx = float(x0);
        ny = float(y0);
    } else if (t > 1.0f) {
        nx = float(x1);
        ny = float(y1);
    } else {
        nx = float(x0) + t * float(ddx);
        ny = float(y0) + t * float(ddy);
    }
    float const ex = float(px) - nx;
    float const ey = float(py) - ny;
    return std::sqrt(ex * ex + ey * ey);
}

// Cohen–Sutherland clipping in place. The result is true when the segment misses the rectangle and
// false when the end points, moved onto its border if needed, lie inside. For example, (-10,5) to
// (10,5) with xmax 9 becomes (0,5) to (9,5).
bool clip_line(int& x0, int& y0, int& x1, int& y1, int xmax, int ymax)
{
    int code0 = region(x0, y0, xmax, ymax);
    int code1 = region(x1, y1, xmax, ymax);
    for (;;) {
        if ((code0 | code1) == 0)
            return false;
        if (code0 & code1)
            return true;
        // The first end point is moved while it is outside, then the second. Each move clears at
        // least one outcode bit.
        bool const first = code0 != 0;
        int const code = first ? code0 : code1;
        int x, y;
        // Edges are tried bottom, top, right, left. A point outside two edges is moved onto one,
        // and the loop then checks it again.
        if (code & 8) {
            x = crossing(x0, ymax, y0, x0, x1, y0, y1);
            y = ymax;
        } else if (code & 4) {
            x = crossing(x0, 0, y0, x0, x1, y0, y1);
            y = 0;
        } else if (code & 2) {
            y = crossing(y0, xmax, x0, y0, y1, x0, x1);
            x = xmax;
        } else {
            y = crossing(y0, 0, x0, y0, y1, x0, x1);
            x = 0;
        }
        if (first) {
            x0 = x;
            y0 = y;
            code0 = region(x0, y0, xmax, ymax);
        } else {
            x1 = x;
            y1 = y;
            code1 = region(x1, y1, xmax, ymax);
        }
    }
}

template <typename Impl> void image_unified<Impl>::draw_line(int x0, int y0, int x1, int y1, pixel_type colour)
{
    // One-pixel line with no blending: each covered pixel is set to the colour.
    thin_line(drawing::canvas_of(*this, __PRETTY_FUNCTION__), x0, y0, x1, y1, drawing::colour_of(colour));
}

template <typename Impl>
void image_unified<Impl>::draw_line(int x0, int y0, int x1, int y1, pixel_type colour, float line_width,
                                    float hardness, int previous_x, int previous_y, float previous_width,
                                    float previous_hardness)
{
    segment_style const own{line_width, hardness};
    // A negative previous width or hardness means the previous segment had this segment's own.
    segment_style const previous{previous_width < 0.0f ? line_width : previous_width,
                                 previous_hardness < 0.0f ? hardness : previous_hardness};
    wide_line(drawing::canvas_of(*this, __PRETTY_FUNCTION__), x0, y0, x1, y1, drawing::colour_of(colour), own,
              previous_x, previous_y, previous);
}

// Both draw_line forms are instantiated for the 1-, 3- and 4-byte simple stores, the FreeImage
// store and the crossbreed store.
template void image_unified<image_simple<1, unsigned char>>::draw_line(int, int, int, int, pixel<1, unsigned char>);
template void image_unified<image_simple<3, unsigned char>>::draw_line(int, int, int, int, pixel<3, unsigned char>);
template void image_unified<image_simple<4, unsigned char>>::draw_line(int, int, int, int, pixel<4, unsigned char>);
template void image_unified<image_freeimage>::draw_line(int, int, int, int, pixel_argb);
template void image_unified<image_crossbreed>::draw_line(int, int, int, int, pixel_argb);
template void image_unified<image_simple<1, unsigned char>>::draw_line(int, int, int, int, pixel<1, unsigned char>,
                                                                      float, float, int, int, float, float);
template void image_unified<image_simple<3, unsigned char>>::draw_line(int, int, int, int, pixel<3, unsigned char>,
                                                                      float, float, int, int, float, float);
template void image_unified<image_simple<4, unsigned char>>::draw_line(int, int, int, int, pixel<4, unsigned char>,
                                                                      float, float, int, int, float, float);
template void image_unified<image_freeimage>::draw_line(int, int, int, int, pixel_argb, float, float, int, int, float,
                                                        float);
template void image_unified<image_crossbreed>::draw_line(int, int, int, int, pixel_argb, float, float, int, int, float,
                                                         float);

} // namespace hv
