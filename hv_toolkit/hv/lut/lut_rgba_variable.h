#pragma once
// The 3D colour lookup table that carries a look: an N x N x N lattice of
// colour nodes over the RGB cube, sampled by trilinear interpolation. A plain
// value type; copies are deep.
#include "hv/image/pixel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class QString;

namespace hv {

// A packed table of 32-bit colours in a malloc'ed block whose data starts at
// a 16-byte boundary. Only an hvlut document of edge 256 fills it; no sampler
// reads it.
class lut_cache {
public:
    lut_cache() = default;
    // Throws std::bad_alloc when the block cannot be had. The words are not
    // initialised.
    explicit lut_cache(uint32_t count);
    lut_cache(lut_cache const& other);
    lut_cache(lut_cache&& other) noexcept;
    lut_cache& operator=(lut_cache const& other);
    lut_cache& operator=(lut_cache&& other) noexcept;
    ~lut_cache();

    uint32_t* data() { return data_; }
    uint32_t const* data() const { return data_; }
    uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    void swap(lut_cache& other) noexcept;

    void* block_ = nullptr;
    uint32_t* data_ = nullptr;
    uint32_t count_ = 0;
};

// A node component as an 8-bit level: trunc(v * 255) in single precision.
// Values above 1 saturate at 255 instead of wrapping (white would turn dark,
// a packed channel would spill into the next); negatives and NaN give 0.
inline unsigned char lut_truncate8(float v)
{
    float const level = v * 255.0f;
    if (!(level > 0.0f))
        return 0;
    if (level >= 255.0f)
        return 255;
    return static_cast<unsigned char>(level);
}

// A node component limited to 0.0 .. 1.0, NaN to 0.0: what the LUT edits
// write back so that no NaN or out-of-range value reaches a node.
inline float lut_clamp_unit(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::min(std::max(v, 0.0f), 1.0f);
}

class lut_rgba_variable {
public:
    // Components in memory order blue, green, red, alpha.
    using color = pixel<4, float>;

    // N^3 nodes, all components 0.0; with identity set, node (r, g, b) is
    // (b, g, r) / (N - 1) with alpha 1.0. An edge below 2 throws hv::exception.
    lut_rgba_variable(unsigned edge, bool identity);
    lut_rgba_variable(lut_rgba_variable const& other) = default;
    lut_rgba_variable(lut_rgba_variable&& other) noexcept;
    lut_rgba_variable& operator=(lut_rgba_variable const& other) = default;
    // Leaves the source with no nodes and an empty cache.
    lut_rgba_variable& operator=(lut_rgba_variable&& other) noexcept;
    ~lut_rgba_variable() = default;

    // Position of node (r, g, b) in `nodes`: blue varies fastest.
    std::size_t index(unsigned r, unsigned g, unsigned b) const { return b + std::size_t(edge) * (g + std::size_t(edge) * r); }

    // Coordinates 0.0 .. 1.0 per axis.
    color sample(float r, float g, float b) const;
    // Coordinates 0 .. 16, the points of a 17-point grid; exact nodes at N = 17.
    color sample_grid(int r, int g, int b) const;
    // 8-bit coordinates 0 .. 255; the per-pixel sampler of the grading.
    color sample8(int r, int g, int b) const;

    // The hvlut document: JSON with a few descriptive members and the nodes
    // (or, at edge 256 with a full cache, the cache as an embedded PNG).
    // False when the file cannot be opened or not every byte was written.
    bool save_as_hvlut(QString const& path, QString const& name, QString const& program_name,
        QString const& author_name) const;
    // Replaces title, edge and nodes from a document with an edge of at least
    // 2 and exactly edge^3 nodes of four numbers (or, at edge 256, a full
    // cache image, from which the nodes are made); anything else leaves the
    // LUT unchanged and gives false.
    bool load_hvlut(QString path);

    uint32_t edge = 0;
    std::vector<color> nodes;
    lut_cache cache;
    std::string name;

private:
    color interpolate(float x_r, float x_g, float x_b) const;
};

// The interpolation every sampler and LUT operation shares: a * (1 - f) in
// double, b * f in single precision, the sum rounded to single precision.
inline float lut_lerp(float a, float b, float f)
{
    return static_cast<float>(static_cast<double>(a) * (1.0 - static_cast<double>(f)) + static_cast<double>(b * f));
}

// The lattice cell and the fraction within it for a position x on an axis of
// N nodes: the cell is trunc(x) capped at N - 2, the fraction is not clamped,
// so the top coordinate gives the last cell with fraction 1.0.
inline uint32_t lut_cell(float x, uint32_t edge)
{
    // Through a signed 64-bit value: a negative position wraps to a huge
    // unsigned cell and is then capped, as an unsigned truncation would be.
    uint32_t const i = static_cast<uint32_t>(static_cast<int64_t>(x));
    return i < edge - 2 ? i : edge - 2;
}

} // namespace hv
