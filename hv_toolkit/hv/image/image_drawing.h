#pragma once
// Helpers of the line, path and polygon drawing members of hv::image_unified
// (image_line.cpp, image_path.cpp): the straight-alpha blend, the distance
// to a segment, the clip to the image, and the rows a drawing writes to.
#include "hv/core/assert.h"
#include "hv/image/image_unified.h"
#include "hv/image/pixel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace hv {

// Source over destination without premultiplied colours; channels truncated.
pixel_argb blend_over(pixel_argb destination, pixel_argb source);

// Distance from (px, py) to the segment (x0, y0)-(x1, y1).
float distance_point_line(int px, int py, int x0, int y0, int x1, int y1);

// Cuts the segment to the window 0..xmax by 0..ymax. True when it lies wholly
// outside (nothing to draw); otherwise the end points outside the window are
// moved onto its border.
bool clip_line(int& x0, int& y0, int& x1, int& y1, int xmax, int ymax);

namespace drawing {

// The rows of an image a drawing writes to, and one pixel value as the bytes
// it has in those rows.
struct canvas {
    unsigned char* first = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int pixel_size = 0;

    unsigned char* at(int x, int y) const { return first + y * pitch + std::ptrdiff_t(x) * pixel_size; }
};

struct colour {
    unsigned char bytes[4] = {};
};

template <typename Pixel> colour colour_of(Pixel const& value)
{
    static_assert(sizeof(Pixel) <= 4, "pixels of up to 4 bytes");
    colour c;
    std::memcpy(c.bytes, &value, sizeof(Pixel));
    return c;
}

// Checked on the calling thread before any write: a FreeImage store must
// hold 4-byte pixels, and a QImage store that shares its buffer gets one of
// its own first. Empty images give an empty canvas.
template <typename Impl> canvas canvas_of(image_unified<Impl>& image, char const* function)
{
    if (image.empty())
        return {};
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        assert_check(image.bytes_per_pixel() == 4, __FILE__, __LINE__, function, "bytes_per_pixel()==4");
    unsigned char* const first = image.row(0);
    return {first, image.bytes_per_line(), image.width(), image.height(), image.bytes_per_pixel()};
}

inline void put(canvas const& c, int x, int y, colour const& value)
{
    std::memcpy(c.at(x, y), value.bytes, size_t(c.pixel_size));
}

// Where the edge from (ax, ay) to (bx, by) crosses row y, in double: points
// may lie 2^31 or more apart, beyond what int differences hold.
inline double edge_crossing(double ax, double ay, double bx, double by, int y)
{
    return (bx - ax) * ((double(y) - ay) / (by - ay)) + ax;
}

// A crossing as a column of a row width pixels wide, truncated: one left of
// the image stands for any position left of it, width for any position right
// of it, which start, end and skip spans alike.
inline int crossing_column(double x, int width)
{
    return static_cast<int>(std::clamp(x, -1.0, double(width)));
}

} // namespace drawing

} // namespace hv
