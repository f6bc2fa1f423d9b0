#pragma once
// Small images written and read as lists of byte values, row after row, so
// that geometry and drawing tests can state their pixels as tables.
#include "hv/image/image_unified.h"

#include <cstring>
#include <vector>

namespace tw_test {

// Every byte of every pixel, row after row, without row padding.
template <typename Impl> std::vector<int> bytes_of(hv::image_unified<Impl> const& image)
{
    std::vector<int> values;
    if (image.empty())
        return values;
    int const row_bytes = image.width() * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y) {
        unsigned char const* row = image.row(y);
        values.insert(values.end(), row, row + row_bytes);
    }
    return values;
}

// Writes the values (bytes_of's order) into an image of the right size.
template <typename Impl> void set_bytes(hv::image_unified<Impl>& image, std::vector<int> const& values)
{
    int const row_bytes = image.width() * image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < row_bytes; ++i)
            image.row(y)[i] = static_cast<unsigned char>(values[size_t(y) * size_t(row_bytes) + size_t(i)]);
}

template <int N> hv::image_unified<hv::image_simple<N>> simple_image(int w, int h, std::vector<int> const& values)
{
    hv::image_unified<hv::image_simple<N>> image(w, h, true);
    set_bytes(image, values);
    return image;
}

// The 4-byte pixel at (x, y) of any 4-byte store, the plain one included.
template <typename Impl> hv::pixel_argb& argb_at(hv::image_unified<Impl>& image, int x, int y)
{
    return reinterpret_cast<hv::pixel_argb*>(image.row(y))[x];
}
template <typename Impl> hv::pixel_argb argb_at(hv::image_unified<Impl> const& image, int x, int y)
{
    hv::pixel_argb p;
    std::memcpy(&p, image.row(y) + 4 * x, 4);
    return p;
}

// Bytes of a reproducible pseudo-random picture.
inline std::vector<int> noise(size_t count, unsigned seed = 1)
{
    std::vector<int> values(count);
    for (auto& v : values) {
        seed = seed * 1664525u + 1013904223u;
        v = int(seed >> 24);
    }
    return values;
}

} // namespace tw_test
