#pragma once
// The mga LUT text format: 32 points per axis, 16-bit values.
#include "hv/io/save_result.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>
#include <string>

namespace hv {

// Writes a UTF-8 mga file; an empty title takes the file name without its last
// suffix. False when the file cannot be opened or not every byte could be
// written, and `result`, when given, says why.
bool save_lut_mga(lut_rgba_variable const& lut, QString path, std::string program_name, QString owner,
    std::string title, save_result* result = nullptr);

} // namespace hv
