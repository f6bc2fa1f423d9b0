#pragma once
// Constant tables of the LUT file formats.
#include <array>
#include <cstdint>

namespace hv::lut_constants {

// First column of an mga LUT file: entry R*1024 + G*32 + B (each 0..31) is
// (3 * (B*1024 + G*32 + R)) mod 65536.
extern const std::array<int32_t, 32768> mga_values;

} // namespace hv::lut_constants
