#pragma once
// A BMP file's headers: the kind of info header, the picture it states,
// where its pixels start, and the colour masks of bit-field pixels. Read by
// the checks before any reader runs and by the decoder's BMP road
// (hv/io/bmp_decode.h), so that both see the same file.
#include <cstddef>
#include <cstdint>

namespace hv {

enum class bmp_header {
    // Not a BMP's headers, cut short, or stating no picture.
    broken,
    // The 12-byte core header of OS/2 1.x and Windows.
    core,
    // Windows' info header in its five versions (40, 52, 56, 108 or 124
    // bytes).
    windows,
    // The OS/2 2.x header (16 to 64 bytes): the first version's fields, as
    // far as it goes (those it leaves out are zero), then fields of its own.
    os2,
};

// One colour mask: its bits, its lowest bit, and how many bits it spans
// (zero for no mask).
struct bmp_channel {
    uint32_t mask = 0;
    unsigned shift = 0;
    unsigned width = 0;
};

struct bmp_layout {
    bmp_header header = bmp_header::broken;
    uint32_t header_bytes = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    // Rows stored from the top down (a negative height).
    bool top_down = false;
    unsigned planes = 0;
    unsigned bits = 0;
    unsigned compression = 0;
    // Where the pixel data start, as the file header says.
    uint64_t pixels_at = 0;
    // 16-bit pixels, or 32-bit ones with colour masks: each channel lies
    // where its mask says (16 bits without masks are 5-5-5).
    bool bit_fields = false;
    // Red, green, blue and alpha. Alpha only where the header has an alpha
    // mask: the third and later versions, or the alpha bit-field coding.
    bmp_channel channels[4];
    // Each mask is one run of bits within the pixel, apart from the others.
    bool masks_sound = false;
    // The widest channel's bits.
    unsigned widest = 0;
    // 32-bit pixels without colour masks under a header without an alpha
    // mask: B, G, R and a fourth byte that many writers leave zero.
    bool fourth_byte_unstated = false;
    // An OS/2 2.x picture halftoned by one of that header's algorithms.
    bool halftoned = false;
    // The resolution in pixels to the metre; zero where the header leaves it
    // out.
    uint32_t dots_per_metre_x = 0;
    uint32_t dots_per_metre_y = 0;
};

// Only the headers are read; `pixels_at` is as stated, not held to the file.
bmp_layout read_bmp_layout(unsigned char const* data, std::size_t size);

// The bytes a row of pixels takes in the file, padded to four.
uint64_t bmp_row_bytes(uint64_t width, unsigned bits);

// The compression values the toolkit's BMP roads tell apart.
constexpr unsigned bmp_rgb = 0;
constexpr unsigned bmp_rle8 = 1;
constexpr unsigned bmp_rle4 = 2;
constexpr unsigned bmp_bit_field_coding = 3;
constexpr unsigned bmp_alpha_bit_field_coding = 6;

} // namespace hv
