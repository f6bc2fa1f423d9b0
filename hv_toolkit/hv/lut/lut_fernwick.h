#pragma once
// The Fernwick filter's LUT image: every 8-bit colour's graded value in a
// 4096 x 4096 PNG.
#include "hv/io/save_result.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>

namespace hv {

// Pixel L = r * 65536 + g * 256 + b (row-major) holds the LUT's output for
// (r, g, b), each channel trunc(v * 255). The file type follows the suffix.
// False when the image cannot be made or saved, and `result`, when given, says
// why.
bool save_lut_fernwick(lut_rgba_variable const& lut, QString path, save_result* result = nullptr);

} // namespace hv
