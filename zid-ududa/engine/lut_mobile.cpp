/*
 * Reads and writes the tiled mobile-filter LUT image. block_x and block_y place node (r, g, b) in
 * block units, so the reader and the mask writer share one layout. The reader averages each 8 x 8
 * block into a node and resamples any other edge to 17 points. The writer draws each mask weight
 * as a grey block.
 */
#include "engine/lut_mobile.h"

#include <algorithm>

namespace {

// Side of one block in pixels, so each node averages 64 pixels.
constexpr int block = 8;
constexpr int tiles_per_row = 5;
constexpr unsigned max_tiles = 20;

// The block holding node (r, g, b) of an image laid out for edge n.
int block_x(int n, int r, int b) { return 3 * n + (b % tiles_per_row) * n + r; }
// Example for n = 17, r = 3, g = 2, b = 7: x = 51 + 2 * 17 + 3 = 88 and y = 51 + 1 * 17 + 2 = 70
// in blocks, that is, pixels from (704, 560).
int block_y(int n, int g, int b) { return 3 * n + (b / tiles_per_row) * n + g; }

} // namespace

hv::lut_rgba_variable load_lut_from_mobile(hv::image_unified<hv::image_freeimage> const& image, int edge)
{
    // A negative edge is turned into 0 before the LUT is constructed.
    hv::lut_rgba_variable read(unsigned(std::max(edge, 0)), false);
    int const n = int(read.edge);
    // Blue levels from 20 on are never read.
    unsigned const tiles = std::min(read.edge, max_tiles);
    for (unsigned b = 0; b < tiles; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                int const x0 = block_x(n, r, int(b)) * block, y0 = block_y(n, g, int(b)) * block;
                unsigned sum[3] = { 0, 0, 0 };
                for (int y = y0; y < y0 + block; ++y)
                    for (int x = x0; x < x0 + block; ++x) {
                        uint32_t const p = image.get(x, y);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                hv::lut_rgba_variable::color& node = read.nodes[read.index(unsigned(r), unsigned(g), b)];
                for (int c = 0; c < 3; ++c)
                    node[c] = float(int(float(sum[c]) * (1.0f / 64.0f))) / 255.0f;
                node[3] = 1.0f;
            }
    if (read.edge == 17)
        return read;
    hv::lut_rgba_variable lut(17, false);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned g = 0; g < 17; ++g)
            for (unsigned b = 0; b < 17; ++b)
                lut.nodes[lut.index(r, g, b)] = read.sample_grid(int(r), int(g), int(b));
    return lut;
}

hv::lut_rgba_variable load_lut_from_mobile(QString path, unsigned long edge)
{
    hv::image_unified<hv::image_freeimage> image(path, false, false, true);
    if (image.empty())
        return hv::lut_rgba_variable(17, false);
    if (image.bytes_per_pixel() != 4)
        image.impl.convert_to_32_bits();
    return load_lut_from_mobile(image, int(edge));
}

bool save_lut_mask_to_mobile_filter(QString const& path, hv::lut_mask<17> const& mask)
{
    constexpr int n = 17;
    int const width = 11 * n, height = 10 * n;
    // One grey level per block; blocks that hold no node keep 127.
    std::vector<unsigned char> levels(std::size_t(width) * height, 127);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                levels[std::size_t(block_y(n, g, b)) * width + block_x(n, r, b)]
                    = hv::lut_truncate8(mask[mask.index(unsigned(r), unsigned(g), unsigned(b))]);
    hv::image_unified<hv::image_freeimage> image(width * block, height * block, false);
    if (image.empty())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Each pixel takes the level of its 8 x 8 block.
            uint32_t const v = levels[std::size_t(y / block) * width + x / block];
            // The level goes into all three colour bytes, with alpha fully opaque.
            image.get(x, y) = hv::pixel_argb(0xFF000000u | v << 16 | v << 8 | v);
        }
    return image.save(path, "", 100, hv::save_libraries::freeimage, false, false, true);
}
