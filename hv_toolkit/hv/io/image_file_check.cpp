#include "hv/io/image_file_check.h"

#include "hv/io/bmp_layout.h"
#include "hv/io/byte_order.h"
#include "hv/io/exr_header.h"
#include "hv/io/gif_blocks.h"
#include "hv/io/image_load.h"
#include "hv/io/jpeg_layout.h"
#include "hv/io/jpeg_metadata.h"
#include "hv/io/png_chunks.h"
#include "hv/io/tiff_layout.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace hv {

namespace {

// The bytes of a file, read only within their bounds.
struct bytes {
    unsigned char const* data;
    size_t size;

    bool has(uint64_t at, uint64_t length) const { return at <= size && length <= size - at; }
    uint32_t be(uint64_t at, int count) const { return uint32_t(read_uint(data + at, count, true)); }
    uint32_t le(uint64_t at, int count) const { return uint32_t(read_uint(data + at, count, false)); }
    bool starts(uint64_t at, char const* text) const
    {
        size_t const n = std::strlen(text);
        return has(at, n) && std::memcmp(data + at, text, n) == 0;
    }
    bytes from(uint64_t at) const { return at <= size ? bytes { data + at, size - at } : bytes { data + size, 0 }; }
};

// What a file states about its image: its size, the bits per pixel the
// decoder makes of it, the fewest bytes a sound file of that size and coding
// holds, and the bytes that are there for them; the bytes its reader takes
// in, where fewer than all, whether its metadata passes the bound, and the
// bits of each sample where its header states them.
struct stated {
    image_refusal refusal = image_refusal::none;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits = 0;
    uint64_t least_bytes = 0;
    uint64_t available = 0;
    uint64_t undefined_rows = 0;
    uint64_t read_bytes = UINT64_MAX;
    bool metadata_past_bound = false;
    uint64_t sample_bits = 0;
};

stated refused(image_refusal why)
{
    stated s;
    s.refusal = why;
    return s;
}

stated damaged() { return refused(image_refusal::damaged); }

stated image(uint64_t width, uint64_t height, uint64_t bits, uint64_t least_bytes, uint64_t available)
{
    return { image_refusal::none, width, height, bits, least_bytes, available, 0 };
}

uint64_t row_bytes(uint64_t width, uint64_t bits) { return (width * bits + 7) / 8; }

// The most pixels one byte can stand for in a coding: a run-length packet
// of two bytes gives at most 128 values, a 12-bit LZW code at most 4096,
// deflate at most 1032 bytes per byte, a baseline or progressive JPEG needs
// a bit per 8x8 block. Codings that can state empty areas in a few bits
// (JPEG 2000, WebP, JPEG XR) are bounded by what no photograph comes near.
constexpr uint64_t run_length_ratio = 64;
constexpr uint64_t deflate_ratio = 1032;
constexpr uint64_t jpeg_pixels_per_byte = 512;
constexpr uint64_t sparse_pixels_per_byte = 4096;

uint64_t lzw_least(uint64_t values) { return values * 3 / 8192; }

// Sizes beyond these are refused as damaged before any arithmetic on them.
constexpr uint64_t largest_side = uint64_t(INT_MAX);

bool sides_sound(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= largest_side && height <= largest_side;
}

// JPEG: the frame header's size; a bit per 8x8 block at least, in the
// entropy-coded data of its scans (segments, padding and what follows the
// end marker hold no picture), and no more scans than a sound file has.
// Past the metadata bound the readers are given no segment but a profile's;
// a file with more profile segments than a profile has is refused then: the
// readers read no profile from them all, but could from the ones given.
stated jpeg_stated(jpeg_layout const& layout)
{
    if (!layout.framed || !sides_sound(layout.width, layout.height) || layout.components == 0
        || layout.scans > jpeg_most_scans
        || (layout.past_metadata_bound && layout.profile_segments > jpeg_most_profile_segments))
        return damaged();
    stated s = image(layout.width, layout.height, 8 * std::min<uint64_t>(layout.components, 4),
        (layout.width * layout.height + jpeg_pixels_per_byte - 1) / jpeg_pixels_per_byte, layout.entropy_bytes);
    s.read_bytes = layout.read_bytes;
    s.metadata_past_bound = layout.past_metadata_bound;
    return s;
}

stated jpeg_file(bytes b) { return jpeg_stated(read_jpeg_layout(b.data, b.size)); }

// PNG: the header chunk's size and depth; deflate's ratio on the raw rows,
// in the image data chunks alone (other chunks, and what follows the end
// chunk, hold no picture). libpng reads a chunk whole, as long as it says:
// every chunk lies within the file.
stated png_file(bytes b)
{
    if (!b.starts(0, "\x89PNG\r\n\x1a\n") || !b.has(8, 25) || !b.starts(12, "IHDR"))
        return damaged();
    uint64_t const width = b.be(16, 4);
    uint64_t const height = b.be(20, 4);
    uint64_t const depth = b.data[24];
    uint64_t const colour = b.data[25];
    uint64_t const channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (!sides_sound(width, height) || channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
        return damaged();
    png_layout const layout = read_png_layout(b.data, b.size);
    if (!layout.bounded)
        return damaged();
    uint64_t const raw = (row_bytes(width, channels * depth) + 1) * height;
    stated s = image(width, height, channels * std::max<uint64_t>(depth, 8), raw / deflate_ratio, layout.image_data);
    s.read_bytes = layout.read;
    s.metadata_past_bound = layout.past_metadata_bound;
    s.sample_bits = depth;
    return s;
}

// GIF: the larger of the screen and the first frame; LZW's ratio. Its
// reader walks every frame to the trailer.
stated gif_file(bytes b)
{
    if (!(b.starts(0, "GIF87a") || b.starts(0, "GIF89a")) || !b.has(6, 7))
        return damaged();
    uint64_t width = b.le(6, 2);
    uint64_t height = b.le(8, 2);
    uint64_t at = 13;
    if (b.data[10] & 0x80)
        at += 3u << ((b.data[10] & 7) + 1);
    while (b.has(at, 1)) {
        unsigned const kind = b.data[at];
        if (kind == 0x2C) {
            if (!b.has(at, 10))
                return damaged();
            width = std::max<uint64_t>(width, b.le(at + 1, 2) + uint64_t(b.le(at + 5, 2)));
            height = std::max<uint64_t>(height, b.le(at + 3, 2) + uint64_t(b.le(at + 7, 2)));
            if (!sides_sound(width, height))
                return damaged();
            stated s = image(width, height, 8, lzw_least(width * height), b.size);
            gif_layout const layout = read_gif_layout(b.data, b.size);
            s.read_bytes = layout.read_bytes;
            s.metadata_past_bound = layout.past_metadata_bound;
            return s;
        }
        if (kind != 0x21 || !b.has(at, 2))
            return damaged();
        at += 2;
        while (b.has(at, 1) && b.data[at] != 0)
            at += 1 + uint64_t(b.data[at]);
        ++at;
    }
    return damaged();
}

// Windows' codings that no reader here decodes: embedded JPEG and PNG
// streams (whose headers state no bits per pixel), CMYK and later ones; and
// OS/2 2.x's own: Huffman 1D, 24-bit runs, halftoning.
bool bmp_coding_read(bmp_layout const& l)
{
    if (l.header == bmp_header::os2)
        return l.compression <= bmp_rle4 && !l.halftoned;
    return l.header != bmp_header::windows || l.compression <= bmp_bit_field_coding
        || l.compression == bmp_alpha_bit_field_coding;
}

// BMP: the info header; rows as stored, or run-length packets. Bit-field
// pixels are decoded into 8-bit B, G, R, A, or into 16-bit words where a
// mask is wider than 8 bits.
stated bmp_file(bytes b)
{
    bmp_layout const l = read_bmp_layout(b.data, b.size);
    if (l.header == bmp_header::broken || !sides_sound(l.width, l.height) || l.pixels_at > b.size)
        return damaged();
    if (!bmp_coding_read(l))
        return refused(image_refusal::unsupported);
    uint64_t const bits = l.bits;
    uint64_t const available = b.size - l.pixels_at;
    // Windows' 2-bit palettes and 64-bit fixed-point colours, which no reader
    // here takes, are told from files that lack their rows.
    if (l.header == bmp_header::windows && (bits == 2 || bits == 64) && l.compression == bmp_rgb)
        return refused(available / bmp_row_bytes(l.width, l.bits) >= l.height ? image_refusal::unsupported
                                                                              : image_refusal::damaged);
    // OS/2 2.x's 16- and 32-bit pixels are those of the first Windows
    // version, which has no runs of them.
    bool const os2 = l.header == bmp_header::os2;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24
        && ((os2 && l.compression != bmp_rgb) || (bits != 16 && bits != 32)))
        return damaged();
    uint64_t const stored = bmp_row_bytes(l.width, l.bits) * l.height;
    if (l.bit_fields) {
        if (!l.masks_sound)
            return damaged();
        return image(l.width, l.height, l.widest > 8 ? 64 : 32, stored, available);
    }
    switch (l.compression) {
    case bmp_rgb:
    case bmp_bit_field_coding:
        return image(l.width, l.height, bits, stored, available);
    case bmp_rle8:
    case bmp_rle4:
        return image(l.width, l.height, bits, l.width * l.height / (2 * run_length_ratio), available);
    default:
        return refused(image_refusal::unsupported);
    }
}

// Targa run-length packets as the image library's reader pours them into the
// bitmap: pixel after pixel, on to the next row at each row's end, from
// where it starts reading (past the colour map for 8 and 16 bits only).
// It stops at a packet that would run past the bitmap's bytes as if its rows
// had no padding, but within a packet it goes on past the last row; so the
// walk refuses a packet that would, and a packet the file does not hold
// (the reader takes stale bytes for it). The reader's cache holds the
// pixel data's size divided by the rows: a pixel value must fit in it.
bool targa_packets_sound(bytes b, uint64_t width, uint64_t height, uint64_t depth, uint64_t start)
{
    uint64_t const pixel = depth == 15 ? 2 : depth / 8;
    uint64_t const pitch = (width * pixel + 3) / 4 * 4;
    if (start > b.size || (b.size - start) / height < pixel)
        return false;
    uint64_t at = start, row = 0, column = 0;
    while (row < height) {
        if (!b.has(at, 1))
            return false;
        unsigned const header = b.data[at++];
        uint64_t const count = (header & 0x7F) + 1;
        if (row * pitch + (column + count) * pixel > height * pitch)
            return true;
        uint64_t const stored = header & 0x80 ? pixel : count * pixel;
        if (!b.has(at, stored) || row + (column + count - 1) / width >= height)
            return false;
        at += stored;
        column += count;
        row += column / width;
        column %= width;
    }
    return true;
}

// Targa: the header after the ID field and colour map; raw or run-length.
stated targa_file(bytes b)
{
    if (!b.has(0, 18))
        return damaged();
    uint64_t const id = b.data[0];
    uint64_t const map_type = b.data[1];
    uint64_t const type = b.data[2];
    uint64_t const map_entries = b.le(5, 2);
    uint64_t const map_depth = b.data[7];
    uint64_t const width = b.le(12, 2);
    uint64_t const height = b.le(14, 2);
    uint64_t const depth = b.data[16];
    if (map_type > 1 || (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11))
        return damaged();
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return damaged();
    if (!sides_sound(width, height))
        return damaged();
    uint64_t const start = 18 + id + (map_type ? map_entries * ((map_depth + 7) / 8) : 0);
    if (start > b.size)
        return damaged();
    // The reader reads an 8-bit picture's colour map by its total bits, skips
    // a 16-bit picture's by whole bytes per entry, and reads over any other.
    uint64_t const reader_start = 18 + id
        + (map_type == 0      ? 0
                : depth == 8  ? map_entries * map_depth / 8
                : depth <= 16 ? start - 18 - id
                              : 0);
    bool const packets = depth == 8 ? type == 9 || type == 11 : type == 10;
    if (packets && !targa_packets_sound(b, width, height, depth, reader_start))
        return damaged();
    uint64_t const pixel = (depth + 7) / 8;
    uint64_t const pixels = width * height;
    uint64_t const least = type >= 9 ? (pixels + 127) / 128 * (1 + pixel) : pixels * pixel;
    return image(width, height, std::max<uint64_t>(depth, 16) == 16 ? 16 : depth, least, b.size - start);
}

// FreeImage's TIFF reader copies the strips of its usual road pixel by
// pixel, a plane's samples one by one, in whole bytes: for samples below 8
// bits in separate planes, or 1-bit pixels of more than four samples (of
// which it keeps four), that is no bytes at all, and an assertion ends the
// program. Tiles it copies by whole-byte rows, which a tile must be.
image_refusal tiff_sample_layout(tiff_layout const& layout)
{
    if (layout.bits_per_sample >= 8)
        return image_refusal::none;
    if (layout.tiled)
        return layout.tile_width * layout.bits_per_pixel % 8 == 0 ? image_refusal::none : image_refusal::damaged;
    uint64_t const kept_bits = layout.bits_per_sample * std::min<uint64_t>(layout.samples, 4);
    if (layout.separate_planes || (layout.samples > 4 && kept_bits < 8))
        return image_refusal::unsupported;
    return image_refusal::none;
}

// The strips or tiles of a whole row of a plane or more each that a sound
// file may hold beyond one for every 256 pixels of each plane: narrow
// pictures are written a row a strip, and the reader walks a million such
// strips in under half a second where its decoder is cheap to start.
constexpr uint64_t tiff_most_whole_row_pieces = uint64_t(1) << 20;

// Codings whose decoder the reader starts for each strip or tile in a
// fraction of a microsecond: none, LZW, deflate, PackBits, Zstandard.
// JPEG's and WebP's take several microseconds a strip: a million one-row
// strips of WebP held the reader 8 s.
bool tiff_piece_starts_cheaply(uint64_t compression)
{
    return compression == 1 || compression == 5 || compression == 8 || compression == 32946 || compression == 32773
        || compression == 50000;
}

// TIFF: the first directory's stored samples, by their compression, paid
// for by the bytes of the strips or tiles.
stated tiff_file(bytes b)
{
    tiff_layout const layout = read_tiff_layout(b.data, b.size);
    if (!sides_sound(layout.width, layout.height) || layout.bits_per_pixel == 0 || layout.bits_per_pixel > 0xFFFF)
        return damaged();
    image_refusal const layout_refusal = tiff_sample_layout(layout);
    if (layout_refusal != image_refusal::none)
        return refused(layout_refusal);
    uint64_t const raw = row_bytes(layout.width, layout.bits_per_pixel) * layout.height;
    uint64_t const pixels = layout.width * layout.height;
    // Each strip or tile costs the reader a call and its records whatever it
    // holds: past one for every 256 pixels of each plane, and a few tens of
    // thousands, the file is mostly strips rather than picture, unless each
    // holds a whole row of its plane, up to the most of those.
    uint64_t const planes = layout.separate_planes ? layout.samples : 1;
    bool const whole_rows = !layout.tiled || layout.tile_width >= layout.width;
    uint64_t const sound_pieces = std::max(pixels / 256 * planes,
        whole_rows && tiff_piece_starts_cheaply(layout.compression) ? tiff_most_whole_row_pieces : 0);
    if (layout.strips > walked_most_parts + sound_pieces)
        return refused(image_refusal::unsupported);
    uint64_t least = pixels / sparse_pixels_per_byte;
    switch (layout.compression) {
    case 1:
        least = raw;
        break;
    case 32773:
        least = raw / run_length_ratio;
        break;
    case 5:
        least = lzw_least(raw);
        break;
    case 8:
    case 32946:
        least = raw / deflate_ratio;
        break;
    case 6:
    case 7:
        least = pixels / jpeg_pixels_per_byte;
        break;
    case 2:
    case 3:
    case 4:
        // Fax codings can give a blank row in a bit.
        least = layout.height / 8;
        break;
    default:
        break;
    }
    return image(layout.width, layout.height, layout.bits_per_pixel, least, layout.data_bytes);
}

// A PackBits row of PSD data must fill no more than its line and end with
// its last packet; the library's unpacker otherwise writes before or past
// its line buffer.
bool packbits_row_sound(unsigned char const* row, uint64_t count, uint64_t line)
{
    uint64_t out = 0;
    while (count > 0) {
        unsigned const header = *row++;
        --count;
        if (header < 128) {
            uint64_t const n = header + 1;
            if (n > count || out + n > line)
                return false;
            row += n;
            count -= n;
            out += n;
        } else if (header > 128) {
            uint64_t const n = 257 - header;
            if (count < 1 || out + n > line)
                return false;
            ++row;
            --count;
            out += n;
        }
    }
    return true;
}

// A thumbnail in a PSD's resources: JPEG data is decoded by the library's
// JPEG reader, which reads on into the rest of the file (`onward`, from the
// resource's start) until the JPEG's end; raw rows are copied by their stated
// widths.
bool psd_thumbnail_sound(bytes resource, bytes onward)
{
    if (!resource.has(0, 28))
        return false;
    uint64_t const format = resource.be(0, 4);
    uint64_t const width = resource.be(4, 4);
    uint64_t const height = resource.be(8, 4);
    uint64_t const width_bytes = resource.be(12, 4);
    uint64_t const bits = resource.be(24, 2);
    if (format == 1) {
        bytes const jpeg = onward.from(28);
        return embedded_jpeg_sound(jpeg.data, jpeg.size);
    }
    return bits == 24 && sides_sound(width, height) && width_bytes >= width * 3 && width_bytes <= INT_MAX
        && width_bytes * height <= resource.size - 28 && stated_size_fits(width, height, 24);
}

// Photoshop: header, the three sections walked within their lengths,
// thumbnails checked, and every PackBits row of the merged image sound.
stated psd_file(bytes b)
{
    if (!b.starts(0, "8BPS") || !b.has(0, 26))
        return damaged();
    uint64_t const version = b.be(4, 2);
    uint64_t const channels = b.be(12, 2);
    uint64_t const height = b.be(14, 4);
    uint64_t const width = b.be(18, 4);
    uint64_t const depth = b.be(22, 2);
    uint64_t const mode = b.be(24, 2);
    uint64_t const largest = version == 1 ? 30000 : 300000;
    if ((version != 1 && version != 2) || channels < 1 || channels > 56 || width < 1 || height < 1
        || width > largest || height > largest)
        return damaged();
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return damaged();
    bool const colour = mode == 3 || mode == 4 || mode == 7 || mode == 9;
    bool const grey = mode == 0 || mode == 1 || mode == 2 || mode == 8;
    if ((!colour && !grey) || (colour && channels < 3 && mode != 7))
        return damaged();
    if (mode == 0 || depth == 1)
        return refused(image_refusal::unsupported);

    uint64_t at = 26;
    if (!b.has(at, 4) || !b.has(at + 4, b.be(at, 4)))
        return damaged();
    at += 4 + uint64_t(b.be(at, 4));
    if (!b.has(at, 4))
        return damaged();
    uint64_t const resources = b.be(at, 4);
    if (resources > INT_MAX || !b.has(at + 4, resources))
        return damaged();
    uint64_t const resources_end = at + 4 + resources;
    for (uint64_t r = at + 4; r < resources_end;) {
        if (!b.has(r, 7) || r + 7 > resources_end)
            return damaged();
        uint64_t const id = b.be(r + 4, 2);
        uint64_t const name = b.data[r + 6];
        uint64_t const size_at = r + 6 + 1 + name + (name % 2 == 0 ? 1 : 0);
        if (size_at + 4 > resources_end)
            return damaged();
        uint64_t const size = b.be(size_at, 4);
        uint64_t const data_at = size_at + 4;
        if (size > INT_MAX || size > resources_end - data_at)
            return damaged();
        if ((id == 1033 || id == 1036) && !psd_thumbnail_sound(bytes { b.data + data_at, size }, b.from(data_at)))
            return damaged();
        r = data_at + size + size % 2;
    }
    at = resources_end;
    int const length_bytes = version == 1 ? 4 : 8;
    if (!b.has(at, length_bytes))
        return damaged();
    uint64_t const layers = version == 1 ? b.be(at, 4) : uint64_t(b.be(at, 4)) << 32 | b.be(at + 4, 4);
    at += length_bytes;
    if (!b.has(at, layers))
        return damaged();
    at += layers;

    if (!b.has(at, 2))
        return damaged();
    uint64_t const compression = b.be(at, 2);
    at += 2;
    uint64_t const line = depth == 1 ? (width + 7) / 8 : width * depth / 8;
    uint64_t const decoded_channels = grey ? 1 : std::min<uint64_t>(channels, 4);
    uint64_t const bits = decoded_channels * depth;
    if (compression == 0)
        return image(width, height, bits, std::min<uint64_t>(channels, 4) * height * line, b.size - at);
    if (compression != 1 || depth > 16)
        return refused(image_refusal::unsupported);
    uint64_t const rows = channels * height;
    int const count_bytes = version == 1 ? 2 : 4;
    if (!b.has(at, rows * count_bytes))
        return damaged();
    uint64_t data = at + rows * count_bytes;
    for (uint64_t row = 0; row < rows; ++row) {
        uint64_t const count = b.be(at + row * count_bytes, count_bytes);
        if (!b.has(data, count) || !packbits_row_sound(b.data + data, count, line))
            return damaged();
        data += count;
    }
    return image(width, height, bits, 0, b.size);
}

// Windows icon: the first icon, as PNG or as a device-independent bitmap
// whose rows and palette lie in the file.
stated icon_file(bytes b)
{
    if (!b.has(0, 6) || b.le(0, 2) != 0 || b.le(2, 2) != 1)
        return damaged();
    uint64_t const count = b.le(4, 2);
    if (count == 0 || !b.has(6, count * 16))
        return damaged();
    uint64_t const offset = b.le(6 + 12, 4);
    if (!b.has(offset, 40))
        return damaged();
    bytes const icon = b.from(offset);
    if (icon.starts(0, "\x89PNG\r\n\x1a\n"))
        return png_file(icon);
    auto const w = int32_t(icon.le(4, 4));
    auto const h = int32_t(icon.le(8, 4));
    uint64_t const bits = icon.le(14, 2);
    if (icon.le(0, 4) != 40 || w <= 0 || h < 2 || icon.le(16, 4) != 0)
        return damaged();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return damaged();
    uint64_t const width = uint64_t(w);
    uint64_t const height = uint64_t(h) / 2;
    uint64_t const palette = bits <= 8 ? (uint64_t(1) << bits) * 4 : 0;
    uint64_t const rows = (width * bits + 31) / 32 * 4 * height;
    return image(width, height, bits, 40 + palette + rows, icon.size);
}

// DirectDraw surface: uncompressed rows by their pitch, or DXT blocks.
stated dds_file(bytes b)
{
    if (!b.starts(0, "DDS ") || !b.has(0, 128) || b.le(4, 4) != 124 || b.le(76, 4) != 32)
        return damaged();
    uint64_t const flags = b.le(8, 4);
    uint64_t const height = b.le(12, 4);
    uint64_t const width = b.le(16, 4);
    uint64_t const pitch = b.le(20, 4);
    uint64_t const format_flags = b.le(80, 4);
    if (!sides_sound(width, height))
        return damaged();
    uint64_t const available = b.size - 128;
    if (format_flags & 0x40) {
        uint64_t const bits = b.le(88, 4);
        if (bits != 16 && bits != 24 && bits != 32)
            return refused(image_refusal::unsupported);
        uint64_t const line = row_bytes(width, bits == 16 ? 24 : bits);
        uint64_t const file_pitch = (flags & 0x8) ? pitch : line;
        if (file_pitch < row_bytes(width, bits))
            return damaged();
        return image(width, height, bits == 16 ? 24 : bits, file_pitch * (height - 1) + line, available);
    }
    if (format_flags & 0x4) {
        uint64_t const code = b.le(84, 4);
        uint64_t block = 0;
        if (code == 0x31545844)
            block = 8;
        else if (code == 0x33545844 || code == 0x35545844)
            block = 16;
        if (block == 0)
            return refused(image_refusal::unsupported);
        if (width < 4 || height < 4)
            return damaged();
        return image(width, height, 32, (width / 4) * (height / 4) * block, available);
    }
    return refused(image_refusal::unsupported);
}

// PCX: the window and its planes; raw or run-length rows.
stated pcx_file(bytes b)
{
    if (!b.has(0, 128) || b.data[0] != 0x0A || b.data[2] > 1)
        return damaged();
    uint64_t const bits = b.data[3];
    uint64_t const x_min = b.le(4, 2), y_min = b.le(6, 2), x_max = b.le(8, 2), y_max = b.le(10, 2);
    uint64_t const planes = b.data[65];
    uint64_t const line = b.le(66, 2);
    if (x_max < x_min || y_max < y_min || planes == 0 || planes > 4)
        return damaged();
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return damaged();
    uint64_t const width = x_max - x_min + 1;
    uint64_t const height = y_max - y_min + 1;
    if (line * 8 < width * bits)
        return damaged();
    uint64_t const stored = planes * line * height;
    uint64_t const least = b.data[2] == 1 ? stored / (2 * run_length_ratio) : stored;
    return image(width, height, bits * planes, least, b.size - 128);
}

// ExifTool reads a portable any-map's header a kilobyte at a time and
// matches all of it again after each, comments included: 20 kB take it half
// a second, 60 kB three and a half. Tools write a line or two of comment; a
// longer header passes the metadata bound.
constexpr uint64_t pnm_header_most_bytes = 16 * 1024;

// Portable any-map: header numbers, then binary samples or text numbers.

stated pnm_file(bytes b)
{
    if (!b.has(0, 2) || b.data[0] != 'P' || b.data[1] < '1' || b.data[1] > '6')
        return damaged();
    int const kind = b.data[1] - '0';
    if (kind == 1 || kind == 4)
        return refused(image_refusal::unsupported);
    uint64_t at = 2;
    uint64_t numbers[3] = {};
    for (uint64_t& n : numbers) {
        for (;;) {
            if (!b.has(at, 1))
                return damaged();
            if (b.data[at] == '#') {
                while (b.has(at, 1) && b.data[at] != '\n')
                    ++at;
            } else if (std::isspace(b.data[at])) {
                ++at;
            } else {
                break;
            }
        }
        if (!std::isdigit(b.data[at]))
            return damaged();
        while (b.has(at, 1) && std::isdigit(b.data[at])) {
            n = n * 10 + uint64_t(b.data[at++] - '0');
            if (n > largest_side)
                return damaged();
        }
    }
    uint64_t const width = numbers[0], height = numbers[1], most = numbers[2];
    if (!sides_sound(width, height) || most == 0 || most > 65535)
        return damaged();
    uint64_t const channels = kind == 3 || kind == 6 ? 3 : 1;
    uint64_t const sample = most > 255 ? 2 : 1;
    uint64_t const samples = width * height * channels;
    uint64_t const least = kind >= 4 ? samples * sample : 2 * samples - 1;
    stated s = image(width, height, channels * sample * 8, least, b.size - std::min<uint64_t>(at + 1, b.size));
    s.metadata_past_bound = at > pnm_header_most_bytes;
    return s;
}

// Portable arbitrary map, which no reader here takes: "P7", lines of a
// keyword and its value up to ENDHDR, then the samples. One whose numbers
// and samples are all there is not supported; one that lacks any is damaged.
image_refusal pam_file(bytes b)
{
    char const* const keywords[] = { "WIDTH", "HEIGHT", "DEPTH", "MAXVAL" };
    uint64_t numbers[4] = {};
    uint64_t at = 3;
    for (;;) {
        uint64_t end = at;
        while (b.has(end, 1) && b.data[end] != '\n')
            ++end;
        if (!b.has(end, 1))
            return image_refusal::damaged;
        // A line's first two words, read in place, and whether more follow.
        std::string_view words[2];
        size_t count = 0;
        for (uint64_t i = at; i < end && count <= 2;) {
            if (std::isspace(b.data[i])) {
                ++i;
                continue;
            }
            uint64_t const start = i;
            while (i < end && !std::isspace(b.data[i]))
                ++i;
            if (count < 2)
                words[count] = std::string_view(reinterpret_cast<char const*>(b.data + start), i - start);
            ++count;
        }
        at = end + 1;
        if (count == 0 || words[0][0] == '#' || words[0] == "TUPLTYPE")
            continue;
        if (words[0] == "ENDHDR")
            break;
        auto const keyword = std::find(std::begin(keywords), std::end(keywords), words[0]);
        if (keyword == std::end(keywords) || count != 2 || words[1].size() > 10
            || !std::all_of(words[1].begin(), words[1].end(), [](char c) { return std::isdigit(uint8_t(c)); }))
            return image_refusal::damaged;
        numbers[keyword - std::begin(keywords)] = std::stoull(std::string(words[1]));
    }
    uint64_t const width = numbers[0], height = numbers[1], depth = numbers[2], most = numbers[3];
    if (!sides_sound(width, height) || depth == 0 || depth > largest_side || most == 0 || most > 65535)
        return image_refusal::damaged;
    uint64_t const row = width * depth * (most > 255 ? 2 : 1);
    return (b.size - at) / row >= height ? image_refusal::unsupported : image_refusal::damaged;
}

// Sun raster: raw rows padded to 16 bits, or byte-run packets of three bytes.
stated ras_file(bytes b)
{
    if (!b.has(0, 32) || b.be(0, 4) != 0x59A66A95)
        return damaged();
    uint64_t const width = b.be(4, 4), height = b.be(8, 4), depth = b.be(12, 4);
    uint64_t const type = b.be(20, 4), map_length = b.be(28, 4);
    if (!sides_sound(width, height) || map_length > b.size - 32)
        return damaged();
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return damaged();
    if (type > 3)
        return refused(image_refusal::unsupported);
    uint64_t const stored = (width * depth + 15) / 16 * 2 * height;
    uint64_t const least = type == 2 ? stored * 3 / 256 : stored;
    return image(width, height, depth, least, b.size - 32 - map_length);
}

// SGI: verbatim planes, or run-length rows behind their offset tables.
stated sgi_file(bytes b)
{
    if (!b.has(0, 512) || b.be(0, 2) != 474)
        return damaged();
    uint64_t const storage = b.data[2], bpc = b.data[3];
    uint64_t const width = b.be(6, 2), height = b.be(8, 2);
    uint64_t channels = b.be(10, 2);
    uint64_t const dimension = b.be(4, 2);
    if (dimension < 3)
        channels = 1;
    if (storage > 1 || (bpc != 1 && bpc != 2) || dimension < 1 || dimension > 3 || channels < 1 || channels > 4
        || !sides_sound(width, height))
        return damaged();
    uint64_t const stored = width * height * channels * bpc;
    uint64_t const tables = 8 * height * channels;
    uint64_t const least = storage == 1 ? tables + stored / run_length_ratio : stored;
    // The reader takes 8-bit channels only: a file of 16-bit ones is told
    // from one that lacks its rows.
    if (bpc == 2) {
        bool whole = least <= b.size - 512;
        for (uint64_t row = 0; storage == 1 && whole && row < height * channels; ++row)
            whole = b.has(b.be(512 + 4 * row, 4), b.be(512 + 4 * (height * channels + row), 4));
        return refused(whole ? image_refusal::unsupported : image_refusal::damaged);
    }
    return image(width, height, channels * bpc * 8, least, b.size - 512);
}

// Amiga interleaved bitmap, walked as the image library's reader takes it.
// The reader counts the chunks off the FORM's size and stops only when that
// count reaches exactly zero: a chunk beyond the FORM or the file sends it
// round again at the end of the file, allocating and clearing a bitmap for
// every bitmap header it meets again. It allocates at every bitmap header,
// reads the header whole whatever the chunk's size, and decodes the first
// body by the last header, reading on past the body's end. So every chunk
// must lie within the FORM and the file, the one header must come first and
// be whole, and every row of the body must be there within it.

// What the reader takes from the bitmap header: its size, the planes it
// reads (a mask plane among them) and whether rows are ByteRun1 packets.
struct iff_header {
    uint64_t width;
    uint64_t height;
    uint64_t planes;
    bool packed;
};

// One row of ByteRun1 packets filling `line` bytes from the chunk at `at`.
// A packet that runs past its row is refused: the reader then writes past a
// row of its bitmap (chunky bodies) or drops the rest of the packet and reads
// on out of step (planar ones).
bool iff_packed_row(bytes body, uint64_t& at, uint64_t line)
{
    for (uint64_t out = 0; out < line;) {
        if (!body.has(at, 1))
            return false;
        unsigned const header = body.data[at++];
        if (header == 128)
            continue;
        uint64_t const count = header < 128 ? header + 1 : 257 - header;
        uint64_t const stored = header < 128 ? count : 1;
        if (count > line - out || !body.has(at, stored))
            return false;
        at += stored;
        out += count;
    }
    return true;
}

stated iff_body(bytes body, iff_header const& header, bool chunky)
{
    uint64_t const depth = header.planes > 8 ? 24 : 8;
    // Chunky rows are the bitmap's bytes rounded up to a word; planar rows
    // hold every plane's bits, each plane rounded up to 16 pixels.
    uint64_t const line
        = chunky ? (row_bytes(header.width, depth) + 1) / 2 * 2 : (header.width + 15) / 16 * 2 * header.planes;
    uint64_t at = 0;
    for (uint64_t y = 0; y < header.height; ++y) {
        if (!header.packed) {
            if (!body.has(at, line))
                return damaged();
            at += line;
        } else if (!iff_packed_row(body, at, line)) {
            return damaged();
        }
    }
    return image(header.width, header.height, depth, 0, body.size);
}

stated iff_file(bytes b)
{
    if (!b.starts(0, "FORM") || !b.has(0, 12) || !(b.starts(8, "ILBM") || b.starts(8, "PBM ")))
        return damaged();
    bool const chunky = b.starts(8, "PBM ");
    uint64_t const form = b.be(4, 4);
    if (form < 4 || !b.has(8, form))
        return damaged();
    uint64_t const end = 8 + form;
    iff_header header {};
    bool headed = false;
    for (uint64_t at = 12; at < end;) {
        if (end - at < 8)
            return damaged();
        uint64_t const size = b.be(at + 4, 4);
        if (size > end - at - 8)
            return damaged();
        bytes const chunk { b.data + at + 8, size };
        if (b.starts(at, "BMHD")) {
            if (headed || size < 20)
                return damaged();
            headed = true;
            uint64_t const masking = chunk.data[9], compression = chunk.data[10];
            header = { chunk.be(0, 2), chunk.be(2, 2), uint64_t(chunk.data[8]) + (masking & 1), compression != 0 };
            if (!sides_sound(header.width, header.height) || header.planes == 0)
                return damaged();
            if ((header.planes > 8 && header.planes != 24) || compression > 1)
                return refused(image_refusal::unsupported);
        } else if (b.starts(at, "CMAP") && !headed) {
            return damaged();
        } else if (b.starts(at, "BODY")) {
            return headed ? iff_body(chunk, header, chunky) : damaged();
        }
        at += 8 + size + size % 2;
    }
    return damaged();
}

// A decimal number as the C library's scanf reads one (white space, a sign,
// digits, the nearest limit where it overflows) from the text in [at, end),
// in place: a line as long as the file costs nothing. Null where there is no
// number; else where it ends.
char const* read_integer(char const* at, char const* end, long long& value)
{
    while (at < end && std::isspace(uint8_t(*at)))
        ++at;
    bool const negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        ++at;
    char const* const digits = at;
    unsigned long long magnitude = 0;
    unsigned long long const limit = negative ? 0ULL - uint64_t(LLONG_MIN) : uint64_t(LLONG_MAX);
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        magnitude = magnitude > (limit - unsigned(*at - '0')) / 10 ? limit : magnitude * 10 + unsigned(*at - '0');
    if (at == digits)
        return nullptr;
    value = negative ? (magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude))
                     : static_cast<long long>(magnitude);
    return at;
}

// The text in [at, end) after white space, if it starts with `word`.
char const* after_word(char const* at, char const* end, char const* word)
{
    while (at < end && std::isspace(uint8_t(*at)))
        ++at;
    size_t const length = std::strlen(word);
    return size_t(end - at) >= length && std::memcmp(at, word, length) == 0 ? at + length : nullptr;
}

// Radiance: the resolution line; run-length scan lines at best.
stated radiance_file(bytes b)
{
    char const* const text = reinterpret_cast<char const*>(b.data);
    char const* const end = text + b.size;
    char const* line = text;
    bool header_ended = false;
    for (int index = 0; line < end && index < 4096; ++index) {
        char const* const newline = std::find(line, end, '\n');
        if (header_ended) {
            long long height = 0, width = 0;
            char const* at = std::string_view(line, size_t(newline - line)).substr(0, 2) == "-Y" ? line + 2 : nullptr;
            at = at ? read_integer(at, newline, height) : nullptr;
            at = at ? after_word(at, newline, "+X") : nullptr;
            at = at ? read_integer(at, newline, width) : nullptr;
            if (!at || height <= 0 || width <= 0)
                return damaged();
            uint64_t const pixels = uint64_t(width) * uint64_t(height);
            return image(uint64_t(width), uint64_t(height), 96, pixels * 8 / 127,
                uint64_t(end - std::min(end, newline + 1)));
        }
        header_ended = index > 0 && newline == line;
        line = newline == end ? end : newline + 1;
    }
    return damaged();
}

// Portable float map: its numbers, then raw floats.
stated pfm_file(bytes b)
{
    if (!(b.starts(0, "PF") || b.starts(0, "Pf")) || !b.has(0, 3))
        return damaged();
    uint64_t const channels = b.data[1] == 'F' ? 3 : 1;
    std::string const head(reinterpret_cast<char const*>(b.data), std::min<size_t>(b.size, 256));
    long long width = 0, height = 0;
    int used = 0;
    if (std::sscanf(head.c_str() + 2, " %lld %lld %*f%n", &width, &height, &used) != 2 || used == 0 || width <= 0
        || height <= 0)
        return damaged();
    uint64_t const start = 2 + uint64_t(used) + 1;
    return image(uint64_t(width), uint64_t(height), channels * 32, uint64_t(width) * uint64_t(height) * channels * 4,
        b.size - std::min<uint64_t>(start, b.size));
}

// The name a colour string gives as the image library's X pixmap reader
// cuts it: from the first non-space after " c " (tabs read as spaces), up
// to a space before a word of one or two letters, without trailing spaces.
// Near the end the reader looks at the two bytes past the string's NUL,
// whatever they hold; `beyond` says which of them are spaces.
std::string_view xpm_colour_name(std::string_view clr, int beyond)
{
    auto const at = [&](size_t i) {
        if (i < clr.size())
            return clr[i] == '\t' ? ' ' : clr[i];
        if (i == clr.size())
            return '\0';
        return (beyond >> (i - clr.size() - 1) & 1) ? ' ' : 'x';
    };
    size_t cut = clr.size();
    for (size_t t = 0; t < clr.size(); ++t)
        if (at(t) == ' ' && at(t + 1) != ' ' && (at(t + 2) == ' ' || at(t + 3) == ' ')) {
            cut = t;
            break;
        }
    size_t end = cut;
    while (end > 0 && at(end - 1) == ' ')
        --end;
    return clr.substr(0, end);
}

// Whether the reader finds the colour of a colour string (its keys after
// the pixel characters). A hex value or "None" stand for themselves; a name
// is looked up in the library's table of X11 names, unless it begins as a
// grey, which is always found. The reader writes the whole string of an
// unknown name into a message buffer of 256 bytes. Its lookup copies up to
// 63 characters and leaves the place of a white space unset, so a name with
// white space (or a byte above ASCII, which a locale may take for it) there
// is never known for sure, and neither is a name the bytes past the string
// may cut. No name in the table is as long: the lookup is given those 63.
bool xpm_colour_known(std::string_view keys)
{
    auto const space = [&](size_t i) { return keys[i] == ' ' || keys[i] == '\t'; };
    size_t visual = 0;
    while (visual + 2 < keys.size() && !(space(visual) && keys[visual + 1] == 'c' && space(visual + 2)))
        ++visual;
    if (visual + 2 >= keys.size())
        return false;
    size_t first = visual + 3;
    while (first < keys.size() && space(first))
        ++first;
    std::string_view const clr = keys.substr(first);
    if (clr.compare(0, 1, "#") == 0 || clr.compare(0, 4, "None") == 0 || clr.compare(0, 4, "none") == 0)
        return true;
    for (int beyond = 0; beyond < 4; ++beyond) {
        std::string_view const name = xpm_colour_name(clr, beyond);
        auto const is = [&](size_t i, char lower) { return name[i] == lower || name[i] == lower - 'a' + 'A'; };
        bool const grey = name.size() >= 4 && is(0, 'g') && is(1, 'r') && (is(2, 'e') || is(2, 'a')) && is(3, 'y');
        if (grey)
            continue;
        std::string const looked_up(name.substr(0, 63));
        bool const unsettled = std::any_of(looked_up.begin(), looked_up.end(),
            [](char c) { return (c & 0x80) || c == ' ' || (c >= '\t' && c <= '\r'); });
        BYTE r = 0, g = 0, b = 0;
        if (unsettled || !FreeImage_LookupX11Color(looked_up.c_str(), &r, &g, &b))
            return false;
    }
    return true;
}

// X pixmap: after the opening brace, strings between successive double
// quotes (the image library's reader takes them so, whatever lies between):
// the values, a string per colour, then one per row. The reader copies the
// first `cpp` characters of each colour string and `cpp` characters for every
// pixel of a row without looking at the string's length, so every string must
// hold them. It keeps a string up to its first NUL byte, which thus ends it
// here too: a colour string cut short by one is left behind by the reader
// when it gives up, and a row cut short reads what the block held before.
// Every colour must be one the reader finds.
stated xpm_file(bytes b)
{
    char const* const text = reinterpret_cast<char const*>(b.data);
    char const* const end = text + b.size;
    char const* at = std::find(text, end, '{');
    auto next_string = [&](std::string_view& out) {
        char const* const open = std::find(at, end, '"');
        if (open == end)
            return false;
        char const* const close = std::find(open + 1, end, '"');
        if (close == end)
            return false;
        out = std::string_view(open + 1, size_t(std::find(open + 1, close, '\0') - (open + 1)));
        at = close + 1;
        return true;
    };
    std::string_view values;
    if (at == end || !next_string(values))
        return damaged();
    long long numbers[4] = {};
    char const* read = values.data();
    for (long long& n : numbers)
        read = read ? read_integer(read, values.data() + values.size(), n) : nullptr;
    long long const width = numbers[0], height = numbers[1], colours = numbers[2], per_pixel = numbers[3];
    if (!read || width <= 0 || height <= 0 || colours <= 0 || per_pixel <= 0 || per_pixel > 8
        || !sides_sound(uint64_t(width), uint64_t(height)))
        return damaged();
    // Each string takes at least its two quotes: counts beyond the file's
    // size cannot be there.
    if (uint64_t(colours) + uint64_t(height) > b.size / 2)
        return damaged();
    std::string_view line;
    for (long long c = 0; c < colours; ++c)
        if (!next_string(line) || line.size() < uint64_t(per_pixel) || !xpm_colour_known(line.substr(per_pixel)))
            return damaged();
    for (long long y = 0; y < height; ++y)
        if (!next_string(line) || line.size() < uint64_t(width) * uint64_t(per_pixel))
            return damaged();
    return image(uint64_t(width), uint64_t(height), colours <= 256 ? 8 : 24, 0, b.size);
}

// Dr. Halo: an 8-byte header, then run-length packets that fill the rows
// from the top, a zero count ending a row (two bytes follow it). The image
// library's reader steps down a row at every zero count without looking where
// it is: a packet after as many row ends as there are rows would be written
// before the bitmap. The walk follows the reader packet by packet.
stated cut_file(bytes b)
{
    if (!b.has(0, 8))
        return damaged();
    uint64_t const width = b.le(0, 2), height = b.le(2, 2);
    if (!sides_sound(width, height))
        return damaged();
    uint64_t const pixels = width * height;
    uint64_t at = 8, filled = 0, column = 0, row_ends = 0;
    while (filled < pixels) {
        if (!b.has(at, 1))
            return damaged();
        uint64_t count = b.data[at++];
        if (count == 0) {
            ++row_ends;
            column = 0;
            at += 2;
            continue;
        }
        bool const run = count & 0x80;
        count &= 0x7F;
        if (row_ends >= height || column + count > width)
            return damaged();
        uint64_t const stored = run ? 1 : count;
        if (!b.has(at, stored))
            return damaged();
        at += stored;
        column += count;
        filled += count;
    }
    return image(width, height, 8, 0, b.size - 8);
}

// Photo CD: the base image at its fixed place.
stated photo_cd_file(bytes b)
{
    constexpr uint64_t base_offset = 0x30000;
    if (!b.starts(0x800, "PCD_IPI"))
        return damaged();
    return image(768, 512, 24, base_offset + 768 * 512 * 3 / 2, b.size);
}

// JPEG 2000 code stream: the image and tile size marker, the main header's
// marker segments, then the tile-parts by their lengths (one of length 0
// runs to the end marker). Only the tile-parts and the main header's packed
// packet headers hold the picture. OpenJPEG makes the structures of every
// tile the size marker states, a few kilobytes each, before it reads one:
// a sound stream has a tile-part for every tile.
stated j2k_stream(bytes b)
{
    if (!b.has(0, 4) || b.be(0, 4) != 0xFF4FFF51 || !b.has(4, 40))
        return damaged();
    uint64_t const x = b.be(8, 4), y = b.be(12, 4), x_origin = b.be(16, 4), y_origin = b.be(20, 4);
    uint64_t const tile_width = b.be(24, 4), tile_height = b.be(28, 4);
    uint64_t const tile_x_origin = b.be(32, 4), tile_y_origin = b.be(36, 4);
    uint64_t const components = b.be(40, 2);
    if (x <= x_origin || y <= y_origin || components == 0 || tile_width == 0 || tile_height == 0 || tile_x_origin >= x
        || tile_y_origin >= y)
        return damaged();
    uint64_t const width = x - x_origin, height = y - y_origin;
    if (!sides_sound(width, height))
        return damaged();

    uint64_t at = 2, picture = 0;
    for (;;) {
        if (!b.has(at, 4) || b.data[at] != 0xFF)
            return damaged();
        unsigned const marker = b.be(at, 2);
        if (marker == 0xFF90)
            break;
        uint64_t const length = b.be(at + 2, 2);
        if (length < 2 || !b.has(at + 2, length))
            return damaged();
        if (marker == 0xFF60)
            picture += length;
        at += 2 + length;
    }
    uint64_t tile_parts = 0;
    while (b.has(at, 12) && b.be(at, 2) == 0xFF90) {
        uint64_t length = b.be(at + 6, 4);
        if (length == 0) {
            uint64_t end = b.size;
            while (end >= at + 14 && !(b.data[end - 2] == 0xFF && b.data[end - 1] == 0xD9))
                --end;
            length = end >= at + 14 ? end - 2 - at : b.size - at;
        }
        if (length < 12)
            return damaged();
        length = std::min<uint64_t>(length, b.size - at);
        picture += length;
        ++tile_parts;
        at += length;
    }
    uint64_t const across = (x - tile_x_origin + tile_width - 1) / tile_width;
    uint64_t const down = (y - tile_y_origin + tile_height - 1) / tile_height;
    if (across > tile_parts || down > tile_parts / across)
        return damaged();
    return image(
        width, height, 16 * std::min<uint64_t>(components, 4), width * height / sparse_pixels_per_byte, picture);
}

// Boxes that hold boxes, which ExifTool walks as well.
bool jp2_superbox(bytes b, uint64_t at)
{
    for (char const* type : { "jp2h", "res ", "uinf", "asoc", "jpch", "jplh", "cgrp", "ftbl", "comp" })
        if (b.starts(at + 4, type))
            return true;
    return false;
}

// Whether a JPEG 2000 file holds more boxes than ExifTool walks in time: it
// walks every box to the file's end and within the boxes that hold boxes; a
// sound file's hold kilobytes each but for a few dozen.
bool jp2_boxes_past_bound(bytes b)
{
    metadata_tally tally(b.size, 1024);
    std::vector<uint64_t> ends { b.size };
    for (uint64_t at = 0; !ends.empty();) {
        if (!b.has(at, 8) || at >= ends.back()) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        if (tally.walk(1))
            return true;
        uint64_t length = b.be(at, 4);
        uint64_t header = 8;
        if (length == 1 && b.has(at, 16)) {
            length = uint64_t(b.be(at + 8, 4)) << 32 | b.be(at + 12, 4);
            header = 16;
        } else if (length == 0) {
            length = ends.back() - at;
        }
        if (length < header || length > ends.back() - at)
            length = ends.back() - at;
        if (jp2_superbox(b, at) && length > header) {
            ends.push_back(at + length);
            at += header;
        } else {
            at += length;
        }
    }
    return false;
}

// The code stream box, found through the box lengths.
stated jp2_code_stream(bytes b)
{
    for (uint64_t at = 0; b.has(at, 8);) {
        uint64_t length = b.be(at, 4);
        uint64_t header = 8;
        if (length == 1) {
            if (!b.has(at, 16) || b.be(at + 8, 4) != 0)
                return damaged();
            length = b.be(at + 12, 4);
            header = 16;
        } else if (length == 0) {
            length = b.size - at;
        }
        if (length < header || !b.has(at, length))
            return damaged();
        if (b.starts(at + 4, "jp2c"))
            return j2k_stream(bytes { b.data + at + header, length - header });
        at += length;
    }
    return damaged();
}

// JPEG 2000 file: its code stream, and its boxes counted as ExifTool walks
// them.
stated jp2_file(bytes b)
{
    stated s = jp2_code_stream(b);
    s.metadata_past_bound = jp2_boxes_past_bound(b);
    return s;
}

// WebP: the size of the lossy, lossless or extended canvas. The chunks of
// the picture's bit streams (lossy or lossless data, alpha, animation
// frames) hold it; the others hold metadata.
stated webp_file(bytes b)
{
    if (!b.starts(0, "RIFF") || !b.starts(8, "WEBP") || !b.has(12, 18))
        return damaged();
    uint64_t width = 0, height = 0;
    if (b.starts(12, "VP8 ")) {
        if (!b.has(20, 10) || b.data[23] != 0x9D || b.data[24] != 0x01 || b.data[25] != 0x2A)
            return damaged();
        width = b.le(26, 2) & 0x3FFF;
        height = b.le(28, 2) & 0x3FFF;
    } else if (b.starts(12, "VP8L")) {
        if (!b.has(20, 5) || b.data[20] != 0x2F)
            return damaged();
        uint32_t const bits = b.le(21, 4);
        width = (bits & 0x3FFF) + 1;
        height = ((bits >> 14) & 0x3FFF) + 1;
    } else if (b.starts(12, "VP8X")) {
        width = b.le(24, 3) + 1;
        height = b.le(27, 3) + 1;
    } else {
        return damaged();
    }
    if (!sides_sound(width, height))
        return damaged();
    uint64_t picture = 0;
    // libwebp walks every chunk within the file's stated size: a sound file
    // has a few, or a frame's for each of thousands of frames.
    uint64_t const stated_end = 8 + uint64_t(b.le(4, 4));
    metadata_tally chunks(b.size, 1024);
    for (uint64_t at = 12; b.has(at, 8);) {
        if (at < stated_end && chunks.walk(1))
            return refused(image_refusal::unsupported);
        uint64_t const length = b.le(at + 4, 4);
        if (b.starts(at, "VP8 ") || b.starts(at, "VP8L") || b.starts(at, "ALPH") || b.starts(at, "ANMF"))
            picture += std::min<uint64_t>(length, b.size - at - 8);
        at += 8 + length + length % 2;
    }
    return image(width, height, 32, width * height / sparse_pixels_per_byte, picture);
}

// The JPEG data chunks of a sound MNG or JNG before the first image end,
// `size` bytes, as one stream.
pieced_bytes jpeg_data_chunks(bytes b, uint64_t size)
{
    return pieced_bytes(size, [b](pieced_bytes::piece& p) {
        uint64_t at = p.data ? uint64_t(p.data - b.data) + p.size + 4 : 8;
        for (; b.has(at, 12); at += 12 + uint64_t(b.be(at, 4))) {
            if (b.starts(at + 4, "IEND") || b.starts(at + 4, "MEND"))
                return false;
            if (b.starts(at + 4, "JDAT")) {
                p = { b.data + at + 8, b.be(at, 4) };
                return true;
            }
        }
        return false;
    });
}

// Multiple-image network graphics: the frame and every embedded image. The
// reader joins the JPEG data chunks before the first image end and decodes
// them with the library's JPEG reader; they are read where they lie.
stated mng_file(bytes b, bool jng)
{
    uint64_t width = 0, height = 0;
    bool sized = false;
    uint64_t jpeg_bytes = 0;
    bool jpeg_ended = false;
    // The reader walks every chunk, and makes a tag of every text: a file of
    // more chunks than ExifTool walks in time is more chunks than picture.
    metadata_tally chunks(b.size, 256);
    for (uint64_t at = 8; b.has(at, 12);) {
        if (chunks.walk(1))
            return refused(image_refusal::unsupported);
        uint64_t const length = b.be(at, 4);
        if (length > INT_MAX || !b.has(at + 8, length + 4))
            return damaged();
        jpeg_ended = jpeg_ended || b.starts(at + 4, "IEND") || b.starts(at + 4, "MEND");
        if (!jpeg_ended && b.starts(at + 4, "JDAT"))
            jpeg_bytes += length;
        bool const header = b.starts(at + 4, "MHDR") || b.starts(at + 4, "IHDR") || b.starts(at + 4, "JHDR");
        if (header) {
            if (length < 8)
                return damaged();
            width = std::max<uint64_t>(width, b.be(at + 8, 4));
            height = std::max<uint64_t>(height, b.be(at + 12, 4));
            sized = true;
        }
        at += 12 + length;
    }
    if (!sized || !sides_sound(width, height)
        || (jpeg_bytes > 0 && !embedded_jpeg_sound(jpeg_data_chunks(b, jpeg_bytes))))
        return damaged();
    uint64_t const ratio = jng ? jpeg_pixels_per_byte : deflate_ratio;
    stated s = image(width, height, 32, width * height / ratio, b.size);
    s.metadata_past_bound = png_metadata_past_bound(b.data, b.size) != 0;
    return s;
}

// JPEG XR: the size tags of its first directory.
stated jxr_file(bytes b)
{
    if (!b.has(0, 8) || b.le(0, 4) != 0x01BC4949)
        return damaged();
    uint64_t const directory = b.le(4, 4);
    if (!b.has(directory, 2))
        return damaged();
    uint64_t const count = b.le(directory, 2);
    if (!b.has(directory + 2, count * 12))
        return damaged();
    uint64_t width = 0, height = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t const entry = directory + 2 + i * 12;
        uint64_t const tag = b.le(entry, 2);
        uint64_t const value = b.le(entry + 2, 2) == 3 ? b.le(entry + 8, 2) : b.le(entry + 8, 4);
        if (tag == 0xBC80)
            width = value;
        else if (tag == 0xBC81)
            height = value;
    }
    if (!sides_sound(width, height))
        return damaged();
    return image(width, height, 128, width * height / sparse_pixels_per_byte, b.size);
}

// Macintosh PICT. The library's reader trusts every count and length in the
// file: it unpacks rows into their buffers without bounds, copies a colour
// table of up to 65536 entries into one of 256, follows lengths that point
// backwards, and reads on at the end of the file as if it held zeros. The
// walk below reads a file as that reader does, opcode by opcode, and refuses
// it wherever the reader would write past a buffer, read past the end or
// fail to move forward.

// A place in the file that only moves forward and stays within it; the first
// read or skip that cannot spoils the walk.
struct pict_cursor {
    bytes b;
    uint64_t at;
    bool sound = true;

    uint32_t read(int count)
    {
        if (!sound || !b.has(at, uint64_t(count))) {
            sound = false;
            return 0;
        }
        uint32_t const v = b.be(at, count);
        at += uint64_t(count);
        return v;
    }
    void skip(int64_t count)
    {
        if (!sound || count < 0 || !b.has(at, uint64_t(count)))
            sound = false;
        else
            at += uint64_t(count);
    }
};

constexpr int pict_word_length = -1;

// The bytes the reader passes over after an opcode below 0xA2 that it does
// not decode; pict_word_length where a 16-bit length comes first.
int pict_opcode_length(unsigned opcode)
{
    static constexpr signed char first[0x30] = {
        0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4, //
        8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6, //
        8, 4, 6, 2, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, //
    };
    if (opcode < 0x30)
        return first[opcode];
    // Shapes: a rectangle (arcs add two angles), none for the "same" kinds.
    if (opcode < 0x60)
        return opcode & 8 ? 0 : 8;
    if (opcode < 0x70)
        return opcode & 8 ? 4 : 12;
    if ((opcode >= 0x92 && opcode <= 0x97) || (opcode >= 0x9B && opcode <= 0x9F))
        return pict_word_length;
    return opcode == 0xA0 ? 2 : 0;
}

// What the reader takes from a pixel map record: its bounds as unsigned
// words, whose differences are the size it allocates, and its pixel layout.
struct pict_map {
    int64_t width;
    int64_t height;
    unsigned pixel_size;
    unsigned components;
};

pict_map read_pict_map(pict_cursor& c)
{
    int64_t const top = c.read(2), left = c.read(2), bottom = c.read(2), right = c.read(2);
    c.skip(18);
    unsigned const pixel_size = c.read(2);
    unsigned const components = c.read(2);
    c.skip(14);
    return { right - left, bottom - top, pixel_size, components };
}

// The reader copies each entry to the index it names (a device's table in
// order) in an array of 256.
bool pict_colour_table_sound(pict_cursor& c)
{
    c.skip(4);
    uint32_t const flags = c.read(2);
    uint32_t const count = (c.read(2) + 1) & 0xFFFF;
    if (count > 256)
        return false;
    for (uint32_t i = 0; i < count && c.sound; ++i) {
        uint32_t const index = c.read(2);
        if (!(flags & 0x8000) && index >= count)
            return false;
        c.skip(6);
    }
    return c.sound;
}

// A region or polygon: a length that counts itself, taken as a 16-bit word.
void skip_pict_region(pict_cursor& c)
{
    uint32_t const length = c.read(2);
    c.skip((length - 2) & 0xFFFF);
}

// What the reader's expansion of `count` units of a row reads and writes and
// how far it moves along the row. Pixels below 8 bits become a byte each,
// and a count that is not a whole number of bytes reads and writes one more
// byte per leftover pixel but the first; 16-bit pixels become four bytes.
struct pict_units {
    uint64_t read;
    uint64_t written;
    uint64_t advance;
};

pict_units pict_expand(unsigned pixel_size, uint64_t count)
{
    switch (pixel_size) {
    case 16:
        return { 2 * count, 4 * count, 4 * count };
    case 4:
        return { count + (count & 1), 2 * count + (count & 1), 2 * count };
    case 2:
    case 1: {
        uint64_t const per_byte = 8 / pixel_size;
        uint64_t const left = count & (per_byte - 1);
        uint64_t const extra = left > 0 ? left - 1 : 0;
        return { count + extra, per_byte * count + extra, per_byte * count };
    }
    default:
        return { count, count, count };
    }
}

// How far a row's writes reached and where its last packet left the row.
struct pict_row {
    uint64_t reach = 0;
    uint64_t end = 0;
};

// PackBits packets of a row whose stated length counts its source bytes;
// the last packet is read whole even where it runs past that length.
pict_row pict_packed_row(pict_cursor& c, unsigned pixel_size, uint64_t length)
{
    uint64_t const unit = pixel_size == 16 ? 2 : 1;
    pict_row row;
    for (uint64_t j = 0; j < length && c.sound;) {
        uint32_t const flag = c.read(1);
        if (flag == 0x80) {
            ++j;
        } else if (flag > 0x80) {
            uint64_t const n = 257 - flag;
            pict_units const one = pict_expand(pixel_size, 1);
            c.skip(int64_t(one.read));
            row.reach = std::max(row.reach, row.end + std::max(one.written, n * one.advance));
            row.end += n * one.advance;
            j += unit + 1;
        } else {
            uint64_t const n = flag + 1;
            pict_units const all = pict_expand(pixel_size, n);
            c.skip(int64_t(all.read));
            row.reach = std::max(row.reach, row.end + all.written);
            row.end += all.advance;
            j += n * unit + 1;
        }
    }
    return row;
}

// The rows of a pixel map as the reader unpacks them. 32-bit planes go
// through a line buffer of the row bytes, 8-bit pixels straight into the
// bitmap's 8-bit rows, other sizes through the expansion above into 8-bit
// rows or, for 16 bits, 32-bit rows. Row bytes below 8 mean rows stored
// whole. Each row must stay within its buffer. A row that fills less of it
// leaves what the buffer held: the bitmap's zeros, or the line buffer's last
// row, which the reader allocates without clearing: the rows taken from it
// before any row filled it are undefined. Run-length packets bound how many
// pixels the file's bytes can state.
stated pict_pixels(pict_cursor& c, pict_map const& map, uint32_t row_bytes)
{
    if (map.width <= 0 || map.height <= 0)
        return damaged();
    auto const width = uint64_t(map.width);
    uint64_t const pitch8 = (width + 3) / 4 * 4;
    uint64_t stride = 0, capacity = 0, needed = 0;
    unsigned unpacking = 8;
    bool counted = true;
    switch (map.pixel_size) {
    case 32:
        stride = row_bytes != 0 ? row_bytes : (width * 4) & 0xFFFF;
        capacity = stride;
        needed = (map.components == 3 ? 3 : 4) * width;
        break;
    case 8:
        stride = row_bytes & 0x7FFF;
        if (stride == 0)
            stride = width & 0xFFFF;
        capacity = pitch8;
        needed = width;
        break;
    case 16:
        stride = row_bytes != 0 ? row_bytes : (width * 2) & 0xFFFF;
        capacity = needed = 4 * width;
        unpacking = 16;
        counted = false;
        break;
    case 4:
    case 2:
    case 1:
        stride = row_bytes & 0x7FFF;
        if (stride == 0)
            stride = width & 0xFFFF;
        capacity = pitch8;
        needed = width;
        unpacking = map.pixel_size;
        counted = false;
        break;
    default:
        return damaged();
    }
    if (needed > capacity)
        return damaged();
    bool const line_buffer = map.pixel_size == 32;
    uint64_t filled = 0;
    uint64_t undefined_rows = 0;
    for (int64_t y = 0; y < map.height; ++y) {
        pict_row row;
        if (stride < 8 && !counted) {
            pict_units const whole = pict_expand(unpacking, width);
            c.skip(int64_t(whole.read));
            row = { whole.written, whole.advance };
        } else {
            uint64_t const length = c.read(stride > 250 ? 2 : 1);
            if (stride < 8) {
                c.skip(int64_t(stride));
                row = { stride, stride };
            } else {
                row = pict_packed_row(c, unpacking, length);
            }
        }
        if (!c.sound || row.reach > capacity)
            return damaged();
        filled = std::max(filled, row.end);
        if (line_buffer && filled < needed)
            ++undefined_rows;
    }
    if (line_buffer && filled < needed)
        return damaged();
    uint64_t const source_bits = map.pixel_size == 32 ? 8 * (map.components == 3 ? 3 : 4) : map.pixel_size;
    uint64_t const stored = (width * source_bits + 7) / 8 * uint64_t(map.height);
    // A run packet of 16-bit pixels states 256 bytes in three.
    uint64_t const least = stored / (2 * run_length_ratio);
    stated s = image(width, uint64_t(map.height), map.pixel_size > 8 ? 32 : 8, least, c.b.size);
    s.undefined_rows = undefined_rows;
    return s;
}

// A pattern opcode's pixel pattern, whose rows the reader passes over by
// their lengths.
bool pict_pattern_sound(pict_cursor& c)
{
    uint32_t const kind = c.read(2);
    if (kind == 2) {
        c.skip(13);
        return c.sound;
    }
    if (kind != 1)
        return false;
    c.skip(8);
    uint32_t const row_bytes = c.read(2);
    pict_map const map = read_pict_map(c);
    if (!pict_colour_table_sound(c))
        return false;
    uint32_t stride = map.pixel_size <= 8 ? row_bytes & 0x7FFF : row_bytes;
    if (stride == 0)
        stride = uint32_t(map.pixel_size == 16 ? map.width * 2 : map.width) & 0xFFFF;
    if (stride < 8) {
        c.skip(int64_t(stride) * map.height);
        return c.sound;
    }
    for (int64_t y = 0; y < map.height && c.sound; ++y)
        c.skip(c.read(stride > 250 ? 2 : 1));
    return c.sound;
}

// A pixel opcode with its row bytes: a pixel map (with a colour table) when
// the high bit is set, else a 1-bit bitmap; the region form has a region
// before the rows.
stated pict_copy_bits(pict_cursor& c, uint32_t row_bytes, bool region)
{
    pict_map map { 0, 0, 1, 1 };
    if (row_bytes & 0x8000) {
        map = read_pict_map(c);
        if (!pict_colour_table_sound(c))
            return damaged();
        c.skip(16);
    } else {
        int64_t const top = c.read(2), left = c.read(2), bottom = c.read(2), right = c.read(2);
        map.width = right - left;
        map.height = bottom - top;
        c.skip(16);
    }
    c.skip(2);
    if (region)
        skip_pict_region(c);
    if (!c.sound)
        return damaged();
    return pict_pixels(c, map, row_bytes);
}

stated pict_file(bytes b)
{
    if (!b.has(0, 512))
        return damaged();
    pict_cursor c { b, 512 };
    c.skip(2 + 8);
    // The reader looks for the version opcode past any zeros, without end.
    uint32_t mark = 0;
    do
        mark = c.read(1);
    while (c.sound && mark == 0);
    uint32_t const version = c.read(1);
    if (!c.sound || mark != 0x11 || (version != 1 && version != 2) || (version == 2 && c.read(1) != 0xFF))
        return damaged();
    for (;;) {
        // Version 2 opcodes are words at even places.
        if (version == 2 && c.at % 2 != 0)
            c.skip(1);
        uint32_t const opcode = c.read(version == 1 ? 1 : 2);
        if (!c.sound)
            return damaged();
        if (opcode == 0xFF || opcode == 0xFFFF)
            return refused(image_refusal::unsupported);
        switch (opcode) {
        case 0x01: {
            uint32_t const length = c.read(2);
            c.skip(length == 10 ? 8 : int64_t(length) - 2);
            break;
        }
        case 0x12:
        case 0x13:
        case 0x14:
            if (!pict_pattern_sound(c))
                return damaged();
            break;
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99: {
            uint32_t const row_bytes = c.read(2);
            return pict_copy_bits(c, row_bytes, opcode & 1);
        }
        case 0x9A: {
            c.skip(6);
            pict_map const map = read_pict_map(c);
            c.skip(18);
            if (!c.sound)
                return damaged();
            return pict_pixels(c, map, 0);
        }
        case 0xA1:
            c.skip(2);
            c.skip(c.read(2));
            break;
        case 0x0C00:
            c.skip(24);
            break;
        // Pictures compressed for another decoder are not walked.
        case 0x8200:
            return refused(image_refusal::unsupported);
        default:
            if (opcode >= 0x70 && opcode <= 0x77) {
                skip_pict_region(c);
            } else if (opcode < 0xA2) {
                int const length = pict_opcode_length(opcode);
                c.skip(length == pict_word_length ? c.read(2) : length);
            } else if (opcode <= 0xAF) {
                c.skip(c.read(2));
            } else if (opcode <= 0xCF || (opcode >= 0x8000 && opcode <= 0x80FF)) {
                // No data.
            } else if (opcode <= 0xFE || opcode >= 8100) {
                // The reader takes a 32-bit length from opcode 8100 (decimal) on.
                c.skip(int32_t(c.read(4)));
            } else {
                c.skip((opcode >> 7) & 0xFF);
            }
            break;
        }
    }
}

// OpenEXR: the header check of its own, which holds the data windows to
// the chunks' data; the picture stated is the largest window as RGBA floats,
// as FreeImage's reader makes it.
stated exr_file(bytes b)
{
    exr_window_size window;
    if (!exr_header_is_sound(b.data, b.size, largest_image_bytes() / (16 + 8), &window))
        return damaged();
    return image(window.width, window.height, 128, 0, b.size);
}

stated stated_image(FREE_IMAGE_FORMAT format, bytes b)
{
    switch (format) {
    case FIF_BMP:
        return bmp_file(b);
    case FIF_ICO:
        return icon_file(b);
    case FIF_JPEG:
        return jpeg_file(b);
    case FIF_JNG:
        return mng_file(b, true);
    case FIF_MNG:
        return mng_file(b, false);
    case FIF_LBM:
        return iff_file(b);
    case FIF_PCD:
        return photo_cd_file(b);
    case FIF_PCX:
        return pcx_file(b);
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PBM:
    case FIF_PBMRAW:
        return pnm_file(b);
    case FIF_PNG:
        return png_file(b);
    case FIF_RAS:
        return ras_file(b);
    case FIF_TARGA:
        return targa_file(b);
    case FIF_TIFF:
        return tiff_file(b);
    case FIF_PSD:
        return psd_file(b);
    case FIF_CUT:
        return cut_file(b);
    case FIF_XPM:
        return xpm_file(b);
    case FIF_DDS:
        return dds_file(b);
    case FIF_GIF:
        return gif_file(b);
    case FIF_HDR:
        return radiance_file(b);
    case FIF_SGI:
        return sgi_file(b);
    case FIF_EXR:
        return exr_file(b);
    case FIF_J2K:
        return j2k_stream(b);
    case FIF_JP2:
        return jp2_file(b);
    case FIF_PFM:
        return pfm_file(b);
    case FIF_WEBP:
        return webp_file(b);
    case FIF_JXR:
        return jxr_file(b);
    case FIF_PICT:
        return pict_file(b);
    default:
        return refused(image_refusal::unsupported);
    }
}

// Readers that are not run at all: those whose every image has fewer than
// 8 bits per pixel, which the loader refuses after decoding.
bool never_decoded(FREE_IMAGE_FORMAT format)
{
    return format == FIF_XBM || format == FIF_WBMP || format == FIF_FAXG3 || format == FIF_KOALA;
}

// Formats without a signature (PICT has one in version 2 only), recognised by
// their name and then by their layout.
bool named_only(FREE_IMAGE_FORMAT format)
{
    return format == FIF_TARGA || format == FIF_PCD || format == FIF_CUT || format == FIF_WBMP || format == FIF_FAXG3
        || format == FIF_PICT;
}

// What the checks make of the picture a file of `size` bytes states.
image_file_verdict verdict_of(int format, stated const& s, size_t size)
{
    if (s.refusal != image_refusal::none)
        return { -1, s.refusal };
    if (!sides_sound(s.width, s.height))
        return { -1, image_refusal::damaged };
    if (!stated_size_fits(s.width, s.height, unsigned(std::min<uint64_t>(s.bits, UINT_MAX))))
        return { -1, image_refusal::too_large };
    if (s.least_bytes > s.available)
        return { -1, image_refusal::damaged };
    return { format, image_refusal::none, s.undefined_rows, s.width, s.height,
        unsigned(std::min<uint64_t>(s.bits, UINT_MAX)), unsigned(s.sample_bits), std::min<uint64_t>(s.read_bytes, size),
        s.metadata_past_bound };
}

} // namespace

image_file_verdict check_image_file(unsigned char const* data, size_t size, int content_format, int name_format)
{
    if (size == 0)
        return { -1, image_refusal::empty };
    auto format = static_cast<FREE_IMAGE_FORMAT>(content_format);
    if (format == FIF_UNKNOWN && named_only(static_cast<FREE_IMAGE_FORMAT>(name_format)))
        format = static_cast<FREE_IMAGE_FORMAT>(name_format);
    if (format == FIF_UNKNOWN) {
        bytes const b { data, size };
        return { -1, b.starts(0, "P7\n") ? pam_file(b) : image_refusal::not_an_image };
    }
    if (never_decoded(format))
        return { format, image_refusal::unsupported };
    // Formats beyond FreeImage's own are plugins of the toolkit, which
    // check what they read themselves.
    if (format > FIF_JXR)
        return { format, image_refusal::none };

    return verdict_of(format, stated_image(format, bytes { data, size }), size);
}

image_refusal check_jpeg_layout(jpeg_layout const& layout)
{
    return verdict_of(FIF_JPEG, jpeg_stated(layout), SIZE_MAX).refusal;
}

} // namespace hv
