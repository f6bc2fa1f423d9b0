#pragma once
// Work-arounds for faults of the FreeImage decoders this platform ships,
// applied by the image loader to the file bytes it decodes.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv {

// Bytes to be read in place of as many of a file's own, from offset on.
struct byte_patch {
    std::size_t offset = 0;
    std::vector<unsigned char> bytes;
};

// FreeImage's TIFF reader takes the first directory's ICC profile, then
// reads the EXIF sub-directory (which frees the profile's memory) and copies
// the profile afterwards. When the first directory holds both, the loader's
// readers see that directory without the EXIF directory pointer through
// this patch (ExifTool reads the tags from the file); no bytes when there is
// nothing to hide.
byte_patch hidden_tiff_exif_directory(QByteArray const& tiff);

// The ICC profile of a PNG's iCCP chunk, which FreeImage's PNG reader never
// hands out; empty when there is none or libpng refuses it.
std::vector<unsigned char> png_icc_profile(QByteArray const& png);

} // namespace hv
