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

// The first directory of a TIFF as FreeImage's TIFF reader may see it, with
// the entries it goes wrong on hidden (ExifTool reads the tags from the file
// itself); no bytes when there is nothing to hide. The reader takes the ICC
// profile, then reads the EXIF sub-directory (which frees the profile's
// memory) and copies the profile afterwards: when the directory holds both,
// the EXIF directory pointer is hidden. It swaps the IPTC block of a file in
// the other byte order past its end: there, the IPTC entry is hidden.
byte_patch tiff_entries_hidden_from_freeimage(QByteArray const& tiff);

// The ICC profile of a PNG's iCCP chunk, which FreeImage's PNG reader never
// hands out; empty when there is none or libpng refuses it.
std::vector<unsigned char> png_icc_profile(QByteArray const& png);

} // namespace hv
