#pragma once
// What the LUT file writers share: the title a file name gives, header text
// that cannot break out of its line, the quantisation of the rounding formats,
// the 32-point lattice coordinates, and finishing a file with its real outcome.
#include "hv/io/save_result.h"

#include <QString>
#include <array>
#include <cstdint>

class QTextStream;

namespace hv {

// The text between the last "/" and the last "." of the path, or everything
// after the last "/" when no "." follows it.
QString lut_title_from_path(QString const& path);

// Text placed in a header line: CR, LF and '"' become '_', so that a file name
// or a caller's text can neither end the line (and add header lines such as a
// second size) nor end a quoted title.
QString lut_header_text(QString const& text);

// The 8-bit level of a channel in the rounding formats: trunc(v * 255 + 0.5)
// in single precision, held to 0 .. 255.
int lut_round8(float v);

// The 8-bit coordinates of lattice indices k = 0 .. 31 of a 32-point file:
// min(round(k * 8.225806), 255), the product in single precision, rounded half
// away from zero.
std::array<int, 32> const& lut_coordinates32();

class atomic_file;

// Flushes the stream into the file and puts the file in place of the
// destination; true only when every byte reached the file (a full disk gives
// false, and the destination stays as it was). `result`, when given, receives
// why it failed.
bool lut_finish_file(QTextStream& out, atomic_file& file, save_result* result);

// Returns `written` once `result`, when given, holds the outcome: the file's
// own failure where the system refused a step, else the encoder's when the
// writer failed.
bool lut_file_outcome(bool written, atomic_file const& file, save_result* result);

} // namespace hv
