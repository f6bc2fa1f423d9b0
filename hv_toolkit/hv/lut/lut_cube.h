#pragma once
// The cube LUT text format with 17 or 32 points per axis.
#include "hv/io/save_result.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>
#include <string>

namespace hv {

// Writes a UTF-8 cube file titled after the file name; edge 17 samples the
// 17-point grid, edge 32 samples 8-bit colours. Another edge throws
// std::logic_error before anything is opened. False when the file cannot be
// opened or not every byte could be written, and `result`, when given, says
// why.
bool save_lut_cube(lut_rgba_variable const& lut, QString path, unsigned edge, std::string program_name, QString author,
    save_result* result = nullptr);

} // namespace hv
