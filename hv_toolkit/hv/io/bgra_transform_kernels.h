#pragma once
// The table kernels of hv::bgra_transform, one per instruction set, on raw
// pointers so that the AVX2 file instantiates no templates.
#include <cstddef>
#include <cstdint>

namespace hv {

// Steps of linear light between 0 and 1 in the output tables: Little CMS's
// 1.14 fixed point, so that both round to the same step.
constexpr int bgra_transform_steps = 16384;

struct bgra_transform_tables {
    // Each input byte to linear light, per channel: red, green, blue.
    float to_linear[3][256];
    // Linear light of the output channels (rows red, green, blue) from that
    // of the input channels (columns red, green, blue).
    float matrix[9];
    // Linear light, step k = k / steps, to the output byte, per channel; the
    // AVX2 kernel reads four bytes at a time, hence the three spare ones.
    uint8_t from_linear[3][bgra_transform_steps + 4];
};

// Each pixel: its bytes to linear light, through the matrix as
// (m0 * r + m1 * g) + m2 * b in single precision, clamped to 0..1, to the
// nearest step (truncating step * v + 0.5) and out through the tables. Alpha
// is kept.
void bgra_transform_run_baseline(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count);
void bgra_transform_run_avx2(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count);

} // namespace hv
