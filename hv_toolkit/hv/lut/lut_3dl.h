#pragma once
// The 3dl LUT text format: the 17-point writer of exports and the Photoshop
// link, and a reader for 3dl files of any lattice size and value range.
#include "hv/io/save_result.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>
#include <string>

class QTextStream;

namespace hv {

// The 3dl text of the LUT, sampled on the 17-point grid, values 0 .. 1023.
void write_lut_3dl(lut_rgba_variable const& lut, QTextStream& out, QString title, QString program_name, QString author);

// Writes the 3dl text into a UTF-8 file titled after the file name; false when
// the file cannot be opened or not every byte could be written, and `result`,
// when given, says why.
bool save_lut_3dl_file(
    lut_rgba_variable const& lut, QString path, QString program_name, QString author, save_result* result = nullptr);

// Replaces the LUT by the file's lattice (name empty), values normalised to
// 0 .. 1. False for a path that names no regular file that can be opened;
// unusable data throws hv::exception. Either way the LUT stays as it is.
bool read_lut_3dl(lut_rgba_variable& lut, QString path);

// Lenient number reading: a ',' is a decimal point, a repeated separator makes
// a thousands separator, 'e' starts an exponent, other characters are
// ignored. Text without any digit gives the fallback.
double string_to_double(std::string text, double fallback);

bool starts_with(std::string const& text, std::string const& prefix);

} // namespace hv
