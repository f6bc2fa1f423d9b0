#include "hv/io/bmp_layout.h"

#include "hv/io/byte_order.h"

#include <algorithm>
#include <climits>

namespace hv {

namespace {

uint32_t le(unsigned char const* data, std::size_t at, int count)
{
    return uint32_t(read_uint(data + at, count, false));
}

// The info header's kind by its size: OS/2 2.x headers may stop after any
// field, so every size of their range is theirs but those of Windows.
bmp_header header_of(uint32_t bytes)
{
    switch (bytes) {
    case 12:
        return bmp_header::core;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
        return bmp_header::windows;
    default:
        return bytes >= 16 && bytes <= 64 ? bmp_header::os2 : bmp_header::broken;
    }
}

bmp_channel channel_of(uint32_t mask)
{
    bmp_channel c;
    c.mask = mask;
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    for (; mask != 0; mask >>= 1)
        ++c.width;
    return c;
}

// A mask of holes (0xF0F0) or beyond the pixel's bits would scatter or lose
// a channel's bits, and two masks that share bits cannot both be the picture.
bool masks_sound(bmp_channel const (&channels)[4], unsigned bits)
{
    uint32_t taken = 0;
    for (bmp_channel const& c : channels) {
        uint32_t const run = c.width == 0 ? 0 : uint32_t((uint64_t(1) << c.width) - 1) << c.shift;
        if (c.mask != run || (bits < 32 && (c.mask >> bits) != 0) || (c.mask & taken) != 0)
            return false;
        taken |= c.mask;
    }
    return true;
}

// 16-bit pixels of any coding but the colour masks' are 5-5-5; 32-bit ones
// without masks are FreeImage's B, G, R, A bytes.
bool is_bit_fields(unsigned bits, unsigned compression)
{
    bool const masked = compression == bmp_bit_field_coding || compression == bmp_alpha_bit_field_coding;
    return (bits == 16 && (compression == bmp_rgb || masked)) || (bits == 32 && masked);
}

// The masks follow the first version's 40 bytes, within the later versions'
// headers or after the first's; only the alpha bit-field coding and the
// third and later versions have an alpha mask.
bool read_masks(unsigned char const* data, std::size_t size, bmp_layout& l)
{
    if (l.compression == bmp_rgb) {
        l.channels[0] = channel_of(0x7C00);
        l.channels[1] = channel_of(0x03E0);
        l.channels[2] = channel_of(0x001F);
        return true;
    }
    int const count = l.compression == bmp_alpha_bit_field_coding || l.header_bytes >= 56 ? 4 : 3;
    if (size < 54 + 4 * std::size_t(count))
        return false;
    for (int i = 0; i < count; ++i)
        l.channels[i] = channel_of(le(data, 54 + 4 * std::size_t(i), 4));
    return true;
}

} // namespace

uint64_t bmp_row_bytes(uint64_t width, unsigned bits) { return (width * bits + 31) / 32 * 4; }

bmp_layout read_bmp_layout(unsigned char const* data, std::size_t size)
{
    bmp_layout l;
    if (size < 18 || data[0] != 'B' || data[1] != 'M')
        return l;
    l.pixels_at = le(data, 10, 4);
    l.header_bytes = le(data, 14, 4);
    bmp_header const header = header_of(l.header_bytes);
    if (header == bmp_header::broken || size - 14 < l.header_bytes)
        return l;
    if (header == bmp_header::core) {
        l.width = le(data, 18, 2);
        l.height = le(data, 20, 2);
        l.planes = le(data, 22, 2);
        l.bits = le(data, 24, 2);
        l.header = header;
        return l;
    }
    // The fields an OS/2 2.x header leaves out are zero.
    auto const field = [&](std::size_t at, int count) {
        return at + std::size_t(count) <= 14 + std::size_t(l.header_bytes) ? le(data, at, count) : 0;
    };
    auto const width = int32_t(field(18, 4));
    auto const height = int32_t(field(22, 4));
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return l;
    l.width = uint64_t(width);
    l.height = uint64_t(height < 0 ? -int64_t(height) : height);
    l.top_down = height < 0;
    l.planes = field(26, 2);
    l.bits = field(28, 2);
    l.compression = field(30, 4);
    l.dots_per_metre_x = field(38, 4);
    l.dots_per_metre_y = field(42, 4);
    bool const os2 = header == bmp_header::os2;
    if (os2)
        l.halftoned = field(60, 2) != 0;
    // OS/2 2.x's codings past the runs are its own, none of them colour
    // masks, and its header has no masks: its 16- and 32-bit pixels are
    // those of the first Windows version without them.
    l.bit_fields = is_bit_fields(l.bits, l.compression) && (!os2 || l.compression == bmp_rgb);
    if (l.bit_fields) {
        if (!read_masks(data, size, l))
            return l;
        l.masks_sound = masks_sound(l.channels, l.bits);
        for (bmp_channel const& c : l.channels)
            l.widest = std::max(l.widest, c.width);
    }
    l.fourth_byte_unstated
        = l.bits == 32 && l.compression == bmp_rgb && (os2 || l.header_bytes < 56 || le(data, 66, 4) == 0);
    l.header = header;
    return l;
}

} // namespace hv
