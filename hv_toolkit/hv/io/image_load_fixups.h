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

// The size of the first directory's image as its samples are stored: width,
// height and the bits of all samples of one pixel. FreeImage's TIFF reader
// allocates its strip buffers by these, whatever size of bitmap it makes of
// them (a 270-byte file of 8001 samples per pixel asks for gigabytes), so the
// loader weighs them like a stated size. All zero when the bytes hold no
// readable first directory. The compression is the tag's value (1 when it
// is absent).
struct tiff_stored_size {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits_per_pixel = 0;
    uint64_t compression = 1;
};
tiff_stored_size read_tiff_stored_size(QByteArray const& tiff);

// The ICC profile of a PNG's iCCP chunk, which FreeImage's PNG reader never
// hands out; empty when there is none or libpng refuses it.
std::vector<unsigned char> png_icc_profile(QByteArray const& png);

} // namespace hv
