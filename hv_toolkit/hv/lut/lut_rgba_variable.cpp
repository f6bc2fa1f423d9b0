/*
 * Implements the LUT value type and the aligned cache block it carries. lut_cache owns one
 * malloc'ed block and gives out a 16-byte-aligned pointer inside it; copies allocate and copy, and
 * moves swap so the source ends up empty. The LUT keeps its nodes with blue varying fastest. All
 * three samplers reach interpolate, which blends along red, then green, then blue with lut_lerp,
 * except where a sampler can read a node directly.
 */
#include "hv/lut/lut_rgba_variable.h"

#include "hv/core/assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace hv {

lut_cache::lut_cache(uint32_t count)
{
    if (count == 0)
        return;
    // The extra 32 bytes leave room to move the start to a 16-byte boundary and still fit count
    // words.
    block_ = std::malloc(std::size_t(count) * 4 + 32);
    if (!block_)
        throw std::bad_alloc();
    // Rounds block + 16 down to a multiple of 16, so data_ lies 1 .. 16 bytes into the block. For
    // example, a block at 0x1008 gives 0x1018, and masking gives 0x1010.
    data_ = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block_) + 16) & ~uintptr_t(15));
    count_ = count;
}

lut_cache::lut_cache(lut_cache const& other)
    : lut_cache(other.count_)
{
    if (count_)
        std::memcpy(data_, other.data_, std::size_t(count_) * 4);
}

lut_cache::lut_cache(lut_cache&& other) noexcept
{
    // Members start empty from their default initialisers, so the swap leaves the source with no
    // block.
    swap(other);
}

lut_cache& lut_cache::operator=(lut_cache const& other)
{
    if (this != &other) {
        // Copy and swap: if the allocation throws, this object is left as it was.
        lut_cache copy(other);
        swap(copy);
    }
    return *this;
}

lut_cache& lut_cache::operator=(lut_cache&& other) noexcept
{
    if (this != &other) {
        // The old block goes into taken and is freed when taken is destroyed.
        lut_cache taken(std::move(other));
        swap(taken);
    }
    return *this;
}

lut_cache::~lut_cache()
{
    std::free(block_);
}

void lut_cache::swap(lut_cache& other) noexcept
{
    std::swap(block_, other.block_);
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
}

lut_rgba_variable::lut_rgba_variable(unsigned edge_, bool identity)
{
    if (edge_ < 2)
        throw exception("Edge length must be at least 2");
    // The node count is an unsigned 32-bit number; an edge whose cube does not
    // fit would leave fewer nodes than the samplers address.
    if (uint64_t(edge_) * edge_ * edge_ > UINT32_MAX)
        throw exception("Edge length " + std::to_string(edge_) + " is too large for a LUT");
    edge = edge_;
    // The size check above makes this product fit in 32 bits.
    uint32_t const count = edge * edge * edge;
    nodes.assign(count, color(0.0f, 0.0f, 0.0f, 0.0f));
    if (!identity)
        return;
    float const top = static_cast<float>(edge - 1);
    auto const level = [top](uint32_t i) { return std::min(static_cast<float>(i) / top, 1.0f); };
    for (uint32_t r = 0; r < edge; ++r)
        for (uint32_t g = 0; g < edge; ++g)
            for (uint32_t b = 0; b < edge; ++b)
                nodes[index(r, g, b)] = color(level(b), level(g), level(r), 1.0f);
}

lut_rgba_variable::lut_rgba_variable(lut_rgba_variable&& other) noexcept
    : edge(other.edge)
    , nodes(std::move(other.nodes))
    , cache(std::move(other.cache))
    , name(std::move(other.name))
{
    // The explicit clear makes sure the source has no nodes, whatever state a moved-from vector is
    // in.
    other.nodes.clear();
}

lut_rgba_variable& lut_rgba_variable::operator=(lut_rgba_variable&& other) noexcept
{
    if (this != &other) {
        edge = other.edge;
        nodes = std::move(other.nodes);
        other.nodes.clear();
        cache = std::move(other.cache);
        name = std::move(other.name);
    }
    return *this;
}

lut_rgba_variable::color lut_rgba_variable::interpolate(float x_r, float x_g, float x_b) const
{
    uint32_t const r0 = lut_cell(x_r, edge);
    uint32_t const g0 = lut_cell(x_g, edge);
    uint32_t const b0 = lut_cell(x_b, edge);
    float const f_r = x_r - static_cast<float>(r0);
    float const f_g = x_g - static_cast<float>(g0);
    float const f_b = x_b - static_cast<float>(b0);

    std::size_t const step_r = std::size_t(edge) * edge;
    std::size_t const step_g = edge;
    color const* n = nodes.data() + index(r0, g0, b0);

    color out;
    // Blends along red first, then green, then blue. lut_lerp is not symmetric in rounding, and
    // lut_grading's tables follow the same order.
    for (int c = 0; c < 4; ++c) {
        float const c00 = lut_lerp(n[0][c], n[step_r][c], f_r);
        float const c01 = lut_lerp(n[1][c], n[step_r + 1][c], f_r);
        float const c10 = lut_lerp(n[step_g][c], n[step_r + step_g][c], f_r);
        float const c11 = lut_lerp(n[step_g + 1][c], n[step_r + step_g + 1][c], f_r);
        float const c0 = lut_lerp(c00, c10, f_g);
        float const c1 = lut_lerp(c01, c11, f_g);
        out[c] = lut_lerp(c0, c1, f_b);
    }
    return out;
}

lut_rgba_variable::color lut_rgba_variable::sample(float r, float g, float b) const
{
    float const top = static_cast<float>(edge - 1);
    return interpolate(r * top, g * top, b * top);
}

lut_rgba_variable::color lut_rgba_variable::sample_grid(int r, int g, int b) const
{
    if (edge == 17)
        return nodes[index(r, g, b)];
    // 0.0625 is 1/16, so grid point k maps to k * (edge - 1) / 16. With edge 33, point 8 lands
    // exactly on node 16.
    float const step = static_cast<float>((edge - 1) * 0.0625);
    return interpolate(step * r, step * g, step * b);
}

lut_rgba_variable::color lut_rgba_variable::sample8(int r, int g, int b) const
{
    if (edge == 256)
        return nodes[std::size_t(r) * 65536 + std::size_t(g) * 256 + std::size_t(b)];
    // With edge 17, level 128 maps to 8.03, which is cell 8 with fraction 0.03.
    float const step = static_cast<float>(edge - 1) / 255.0f;
    return interpolate(step * r, step * g, step * b);
}

} // namespace hv
