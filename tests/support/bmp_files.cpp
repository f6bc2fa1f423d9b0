/*
 * Builds a BMP file in memory from a bmp_spec: pixel rows in bottom-up or top-down order, each
 * padded to four bytes, an info header of exactly the spec's size with the colour masks folded in
 * or appended after a 40-byte header, and the 14-byte file header that points at the pixels.
 */
#include "support/bmp_files.h"

#include <algorithm>

namespace tw_test {

namespace {

// Little-endian, lowest byte first: le(0x0102, 2) gives the bytes 02 01.
QByteArray le(uint64_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

} // namespace

QByteArray bmp_file(bmp_spec const& spec)
{
    int const height = int(spec.pixels.size()) / spec.width;
    // Pixels of fewer than 8 bits still take a whole byte each here.
    int const pixel_bytes = int(std::max(spec.bits, 8u) / 8);
    QByteArray rows;
    for (int r = 0; r < height; ++r) {
        int const y = spec.top_down ? r : height - 1 - r;
        QByteArray row;
        for (int x = 0; x < spec.width; ++x)
            row += le(spec.pixels[size_t(y * spec.width + x)], pixel_bytes);
        // Pads each row to a multiple of four bytes: a 3-byte row gets one zero byte, a 4-byte row
        // none.
        rows += row + QByteArray((4 - row.size() % 4) % 4, '\0');
    }
    QByteArray masks;
    for (uint32_t m : spec.masks)
        masks += le(m, 4);
    QByteArray info = le(spec.header, 4) + le(uint32_t(spec.width), 4)
        + le(uint32_t(spec.top_down ? -height : height), 4) + le(spec.planes, 2) + le(spec.bits, 2)
        + le(spec.compression, 4) + le(uint32_t(rows.size()), 4) + le(2835, 4) + le(2835, 4) + le(0, 8);
    // Masks fill the header past its first 40 bytes, then the header is padded with zeros or cut
    // to exactly `header` bytes, so a 16-byte OS/2 header keeps only its first 16.
    info = (info + masks.left(int(spec.header) - 40)).leftJustified(int(spec.header), '\0', true);
    if (spec.header == 40)
        info += masks.left(spec.compression == 6 ? 16 : spec.compression == 3 ? 12 : 0);
    // The file header takes 14 bytes, so the pixels start right after the info header and masks.
    int const start = 14 + info.size();
    return "BM" + le(uint32_t(start + rows.size()), 4) + le(0, 4) + le(uint32_t(start), 4) + info + rows;
}

} // namespace tw_test
