#pragma once
// The first directory of a TIFF file as libtiff reads it for FreeImage's TIFF
// reader: the size and coding of the samples, how they are laid out, and
// which bytes of the file hold them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hv {

// Where the first directory's entries lie and how the file writes its
// numbers (classic TIFF or BigTIFF, either byte order). `found` is false
// when the bytes hold no such directory whole.
struct tiff_directory {
    bool found = false;
    bool big_endian = false;
    bool big = false;
    // The directory's offset, and that of its first entry.
    uint64_t at = 0;
    uint64_t first_entry = 0;
    uint64_t count = 0;

    int count_bytes() const { return big ? 8 : 2; }
    int offset_bytes() const { return big ? 8 : 4; }
    int entry_bytes() const { return big ? 20 : 12; }
};
tiff_directory find_tiff_directory(unsigned char const* data, std::size_t size);

struct tiff_layout {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits_per_sample = 1;
    uint64_t samples = 1;
    // The bits of all samples of one pixel, by which FreeImage's reader
    // allocates its strip buffers whatever bitmap it makes of them (a
    // 270-byte file of 8001 samples per pixel asks for gigabytes); beyond
    // 16-bit numbers only as large as no memory holds.
    uint64_t bits_per_pixel = 0;
    // The tag's value, 1 when it is absent.
    uint64_t compression = 1;
    // The colour model's tag value, none when it is absent; the kind of the
    // samples (1 unsigned, 2 signed, 3 floating point); what the first extra
    // sample is stated to be (1 and 2 are alpha, 0 unspecified or unstated).
    std::optional<uint64_t> photometric;
    uint64_t sample_format = 1;
    uint64_t first_extra_sample = 0;
    bool separate_planes = false;
    bool tiled = false;
    uint64_t tile_width = 0;
    // The strips or tiles libtiff reads, each of which costs it a call.
    uint64_t strips = 0;
    // The bytes of the file that the strips or tiles libtiff reads cover
    // (and an old-style JPEG's interchange stream), each counted once.
    uint64_t data_bytes = 0;
};

// All sizes zero when the bytes hold no readable first directory.
tiff_layout read_tiff_layout(unsigned char const* data, std::size_t size);

// The layout of the samples in words, as the console names a layout no
// reader takes: "8-bit CMYK with alpha", "signed 16-bit RGB".
std::string tiff_layout_name(tiff_layout const& layout);

} // namespace hv
