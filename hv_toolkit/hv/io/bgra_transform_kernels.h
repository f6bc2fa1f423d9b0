#pragma once
// The table kernels of hv::bgra_transform, one per instruction set, on raw
// pointers so that the AVX2 file instantiates no templates.
#include <cstddef>
#include <cstdint>

namespace hv {

// Linear light is held in 1.14 fixed point, as Little CMS holds it between
// the curves and the matrix of such a transform: 0..16384 is 0..1.
constexpr int bgra_transform_steps = 16384;

struct bgra_transform_tables {
    // Each input byte to linear light, per channel: red, green, blue.
    int32_t to_linear[3][256];
    // Linear light of the output channels (rows red, green, blue) from that
    // of the input channels (columns red, green, blue), 1.14 fixed point.
    int32_t matrix[9];
    // Linear light, 0..steps, to the output byte, per channel; the AVX2
    // kernel reads four bytes at a time, hence the three spare ones.
    uint8_t from_linear[3][bgra_transform_steps + 4];
};

// Each pixel: its bytes to linear light, through the matrix with the sum
// rounded back to 1.14 (plus 0x2000, shifted right by 14), clamped to
// 0..steps and out through the tables. Alpha is kept.
void bgra_transform_run_baseline(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count);
void bgra_transform_run_avx2(bgra_transform_tables const& t, uint32_t* pixels, std::size_t count);

} // namespace hv
