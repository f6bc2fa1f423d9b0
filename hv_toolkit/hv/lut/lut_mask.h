#pragma once
// Per-node weights that restrict a look edit to part of the colour cube: one
// float per node of an N-point LUT, in the LUT's node order (node (r, g, b) at
// r*N*N + g*N + b). 1.0 lets the edit act on that colour, 0.0 protects it.
#include <array>
#include <cstddef>

namespace hv {

// How an operation turns a mask value m into the weight of its edit. Callers
// may hold other values in it; each operation says how it treats them.
enum class mask_mode : int {
    normal = 0, // weight m
    inverted = 1, // weight 1 - m
};

template <unsigned N> struct lut_mask {
    static constexpr unsigned edge = N;
    static constexpr std::size_t count = std::size_t(N) * N * N;

    std::array<float, count> weights;

    // A new mask lets every edit act everywhere.
    lut_mask() { weights.fill(1.0f); }
    explicit lut_mask(float fill) { weights.fill(fill); }
    constexpr explicit lut_mask(std::array<float, count> const& w)
        : weights(w)
    {
    }

    static constexpr std::size_t index(unsigned r, unsigned g, unsigned b) { return (std::size_t(r) * N + g) * N + b; }

    float& operator[](std::size_t i) { return weights[i]; }
    float operator[](std::size_t i) const { return weights[i]; }
    // Throws std::out_of_range for an index outside the lattice.
    float& at(std::size_t i) { return weights.at(i); }
    float at(std::size_t i) const { return weights.at(i); }

    lut_mask& operator+=(lut_mask const& o)
    {
        for (std::size_t i = 0; i < count; ++i)
            weights[i] += o.weights[i];
        return *this;
    }
    lut_mask& operator*=(float f)
    {
        for (float& w : weights)
            w *= f;
        return *this;
    }
    friend lut_mask operator+(lut_mask a, lut_mask const& b) { return a += b; }
    friend lut_mask operator*(lut_mask a, float f) { return a *= f; }
    friend lut_mask operator*(float f, lut_mask a) { return a *= f; }
};

} // namespace hv
