#pragma once
// Work-arounds for two faults of the FreeImage decoders this platform ships,
// applied by the image loader to the file bytes it decodes.
#include <QByteArray>
#include <vector>

namespace hv {

// FreeImage's TIFF reader takes the first directory's ICC profile, then
// reads the EXIF sub-directory (which frees the profile's memory) and copies
// the profile afterwards. When the first directory holds both, the EXIF
// directory pointer is taken out of these bytes (the loader's own copy;
// ExifTool reads the tags from the file). Returns whether the bytes changed.
bool hide_tiff_exif_directory(QByteArray& tiff);

// The ICC profile of a PNG's iCCP chunk, which FreeImage's PNG reader never
// hands out; empty when there is none or libpng refuses it.
std::vector<unsigned char> png_icc_profile(QByteArray const& png);

} // namespace hv
