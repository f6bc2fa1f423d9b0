#pragma once
// The Photoshop block of a TIFF file stored with the type the TIFF standard
// gives it. ExifTool stores a block it adds to a TIFF as UNDEFINED where the
// standard says BYTE, and readers that check the type warn about it.
#include <QString>

namespace hv {

// Retypes the Photoshop entry of the file's first directory from UNDEFINED to
// BYTE in place; both take one byte a value, so nothing else of the file
// moves. True when the file needs no change or was changed; false when it
// could not be opened or written.
bool store_photoshop_block_as_bytes(QString const& path);

} // namespace hv
