#include "hv/io/png_chunks.h"

#include "hv/io/byte_order.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace hv {

namespace {

// PNG's, MNG's and JNG's.
constexpr unsigned char signatures[][8] = { { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' },
    { 0x8A, 'M', 'N', 'G', '\r', '\n', 0x1a, '\n' }, { 0x8B, 'J', 'N', 'G', '\r', '\n', 0x1a, '\n' } };

// libpng and ExifTool both refuse a chunk that states more bytes than this.
constexpr uint64_t largest_chunk = 0x7fffffff;

struct chunk {
    uint64_t at = 0;
    uint64_t length = 0;
    unsigned char const* type = nullptr;
    unsigned char const* data = nullptr;

    bool is(char const* name) const { return std::memcmp(type, name, 4) == 0; }
    uint64_t end() const { return at + 12 + length; }
};

// The chunk whose header begins at `at`, when its data and checksum lie
// within the bytes.
std::optional<chunk> chunk_at(unsigned char const* data, std::size_t size, uint64_t at)
{
    if (at > size || size - at < 8)
        return std::nullopt;
    uint64_t const length = read_uint(data + at, 4, true);
    if (length > largest_chunk || length + 4 > size - at - 8)
        return std::nullopt;
    return chunk { at, length, data + at + 4, data + at + 8 };
}

// libpng and ExifTool keep the text of every text chunk, compressed or not.
bool is_text(chunk const& c) { return c.is("tEXt") || c.is("zTXt") || c.is("iTXt"); }

// The ancillary chunks libpng reads besides text; it passes over any other
// (an ancillary chunk's type begins with a small letter), and FreeImage's
// reader asks it to keep none.
constexpr char const* ancillary_read_by_libpng[] = { "bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "oFFs", "pCAL",
    "pHYs", "sBIT", "sCAL", "sPLT", "sRGB", "tIME", "tRNS" };

bool read_by_libpng(chunk const& c)
{
    return std::any_of(std::begin(ancillary_read_by_libpng), std::end(ancillary_read_by_libpng),
        [&c](char const* type) { return c.is(type); });
}

bool passed_over_by_libpng(chunk const& c) { return (c.type[0] & 0x20) != 0 && !is_text(c) && !read_by_libpng(c); }

// The chunks whose content libpng or ExifTool keeps one by one: text, what
// ExifTool inflates, what libpng reads. Others are only walked.
bool kept_as_metadata(chunk const& c) { return is_text(c) || c.is("zxIf") || read_by_libpng(c); }

// What FreeImage's reader is not given from the chunk on where the metadata
// passes the bound (`past`, 0 for nowhere): text, chunks libpng passes over,
// and image data chunks that hold none, which leave the picture as it is.
bool withheld(chunk const& c, uint64_t past)
{
    return past != 0 && c.at >= past && (is_text(c) || passed_over_by_libpng(c) || (c.is("IDAT") && c.length == 0));
}

// Where a deflate stream that ExifTool inflates begins in a chunk's data, by
// each chunk's layout as ExifTool splits it; a stream that states another
// compression method than deflate is not inflated.
std::optional<uint64_t> compressed_stream(chunk const& c)
{
    unsigned char const* const end = c.data + c.length;
    auto const after_nul = [end](unsigned char const* from) -> unsigned char const* {
        auto const* nul = static_cast<unsigned char const*>(std::memchr(from, 0, std::size_t(end - from)));
        return nul ? nul + 1 : nullptr;
    };
    // A keyword, its NUL, the method, the stream.
    if (c.is("zTXt") || c.is("iCCP")) {
        unsigned char const* const method = after_nul(c.data);
        if (!method || method == end || *method != 0)
            return std::nullopt;
        return uint64_t(method + 1 - c.data);
    }
    // A keyword, its NUL, the compression flag and method, a language and a
    // translated keyword each ended by a NUL, the text.
    if (c.is("iTXt")) {
        unsigned char const* const flag = after_nul(c.data);
        if (!flag || end - flag < 2 || flag[0] == 0 || flag[1] != 0)
            return std::nullopt;
        unsigned char const* const translated = after_nul(flag + 2);
        unsigned char const* const text = translated ? after_nul(translated) : nullptr;
        if (!text)
            return std::nullopt;
        return uint64_t(text - c.data);
    }
    // EXIF after an optional "Exif\0\0"; a zero byte there says it is
    // compressed, with the stream five bytes on.
    if (c.is("eXIf") || c.is("zxIf")) {
        uint64_t const header = c.length >= 6 && std::memcmp(c.data, "Exif\0\0", 6) == 0 ? 6 : 0;
        if (c.length <= header || c.data[header] != 0)
            return std::nullopt;
        return std::min<uint64_t>(header + 5, c.length);
    }
    return std::nullopt;
}

// The bytes a zlib stream inflates to, counted no further than the first
// block past `most`; what a broken stream gives up to where it breaks.
uint64_t inflated_size(unsigned char const* data, uint64_t size, uint64_t most)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    unsigned char block[32768];
    uint64_t total = 0;
    for (;;) {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        int const result = inflate(&stream, Z_NO_FLUSH);
        total += sizeof block - stream.avail_out;
        if (result != Z_OK || total > most)
            break;
    }
    inflateEnd(&stream);
    return total;
}

// The bytes the chunk's metadata takes once held: a compressed stream as it
// inflates, with what precedes it (the keyword), and an uncompressed text
// chunk whole; counted no further than the first block past `most`.
uint64_t held_size(chunk const& c, uint64_t most)
{
    if (std::optional<uint64_t> const start = compressed_stream(c))
        return *start + inflated_size(c.data + *start, c.length - *start, most);
    return is_text(c) ? c.length : 0;
}

// Where the PNG that FreeImage's reader reads begins: at the start of a PNG,
// or at the first image of an icon, which its reader hands on to the PNG
// reader; the size when there is none.
// libpng writes its image data in chunks of 8 kB, other encoders in larger
// ones, and none writes more than a few small chunks besides. ExifTool walks
// zeros after the end chunk as chunks of 12 bytes: a sound file's padding of
// most of a megabyte stays within.
constexpr uint64_t png_sound_chunk_bytes = 256;

uint64_t png_start(unsigned char const* data, std::size_t size)
{
    auto const png_at
        = [&](uint64_t at) { return at <= size && size - at >= 8 && std::memcmp(data + at, signatures[0], 8) == 0; };
    if (png_at(0))
        return 0;
    if (size < 22 || read_uint(data, 2, false) != 0 || read_uint(data + 2, 2, false) != 1
        || read_uint(data + 4, 2, false) == 0)
        return size;
    uint64_t const first_image = read_uint(data + 18, 4, false);
    return png_at(first_image) ? first_image : size;
}

} // namespace

bool has_png_chunks(unsigned char const* data, std::size_t size)
{
    return size >= 8
        && std::any_of(std::begin(signatures), std::end(signatures),
            [data](unsigned char const(&signature)[8]) { return std::memcmp(data, signature, 8) == 0; });
}

png_layout read_png_layout(unsigned char const* data, std::size_t size)
{
    png_layout layout;
    uint64_t const past = png_metadata_past_bound(data, size);
    layout.past_metadata_bound = past != 0;
    uint64_t withheld_bytes = 0;
    for (uint64_t at = 8;;) {
        std::optional<chunk> const c = chunk_at(data, size, at);
        if (!c) {
            // Bytes too few for a header state no length: the reader finds
            // the file cut short itself.
            layout.bounded = at >= size || size - at < 8;
            layout.read = size - withheld_bytes;
            return layout;
        }
        if (c->is("IDAT"))
            layout.image_data += c->length;
        if (withheld(*c, past))
            withheld_bytes += c->end() - c->at;
        if (c->is("IEND")) {
            layout.bounded = true;
            layout.read = c->end() - withheld_bytes;
            return layout;
        }
        at = c->end();
    }
}

uint64_t png_metadata_past_bound(unsigned char const* data, std::size_t size)
{
    metadata_tally tally(size, png_sound_chunk_bytes);
    uint64_t at = 8;
    bool after_frame_control = false;
    for (std::optional<chunk> c; (c = chunk_at(data, size, at)); at = c->end()) {
        // An animation's frame is a control chunk and its data: one part.
        bool const frame_data = after_frame_control && (c->is("fdAT") || c->is("IDAT"));
        after_frame_control = c->is("fcTL");
        // The framing first: a chunk past the bound by it is not inflated.
        if (tally.walk(frame_data ? 0 : 1) || tally.add(12, kept_as_metadata(*c))
            || tally.add(held_size(*c, tally.room()), false))
            return at;
    }
    return 0;
}

namespace {

// A level of the picture's depth in 8 bits: a grey level below 8 bits
// scaled, a 16-bit one narrowed to the nearest as the program narrows
// 16-bit pixels.
uint8_t eight_bit_level(unsigned level, unsigned depth)
{
    if (depth == 16)
        return uint8_t((level * 255u + 32767u) / 65535u);
    return uint8_t(level * 255u / ((1u << depth) - 1u));
}

// Whether a bKGD chunk holds what libpng keeps of one: a grey level or three
// colour levels for the picture's colour type, each within its depth (a
// level of 8 bits or fewer in the low byte), and the chunk's checksum.
bool sound_background(chunk const& c, unsigned depth, bool colour)
{
    if (c.length != (colour ? 6u : 2u)
        || crc32(crc32(0, c.type, 4), c.data, uInt(c.length)) != read_uint(c.data + c.length, 4, true))
        return false;
    for (uint64_t i = 0; i < c.length; i += 2) {
        unsigned const level = unsigned(read_uint(c.data + i, 2, true));
        if (depth < 16 && level >= (1u << depth))
            return false;
    }
    return true;
}

} // namespace

std::optional<png_colour> png_background(unsigned char const* data, std::size_t size)
{
    if (size < 8 || std::memcmp(data, signatures[0], 8) != 0)
        return std::nullopt;
    std::optional<chunk> const header = chunk_at(data, size, 8);
    if (!header || !header->is("IHDR") || header->length != 13)
        return std::nullopt;
    unsigned const depth = header->data[8];
    unsigned const colour_type = header->data[9];
    // Grey (with alpha or not) or colour (with alpha or not); a palette
    // picture's colour is its reader's to look up.
    bool const grey = colour_type == 0 || colour_type == 4;
    bool const colour = colour_type == 2 || colour_type == 6;
    bool const stated_depth
        = depth == 8 || depth == 16 || (colour_type == 0 && (depth == 1 || depth == 2 || depth == 4));
    if (!(grey || colour) || !stated_depth)
        return std::nullopt;
    uint64_t at = header->end();
    for (std::optional<chunk> c; (c = chunk_at(data, size, at)); at = c->end()) {
        // libpng leaves out a bKGD after the image data, and one that is not
        // sound, keeping the first sound one.
        if (c->is("IDAT") || c->is("IEND"))
            return std::nullopt;
        if (!c->is("bKGD") || !sound_background(*c, depth, colour))
            continue;
        auto const level = [&](int i) { return eight_bit_level(unsigned(read_uint(c->data + 2 * i, 2, true)), depth); };
        if (!colour)
            return png_colour { level(0), level(0), level(0) };
        return png_colour { level(0), level(1), level(2) };
    }
    return std::nullopt;
}

QByteArray png_for_freeimage(QByteArray const& file)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(file.constData());
    std::size_t const size = std::size_t(file.size());
    uint64_t const start = png_start(data, size);
    if (start == size)
        return file;
    unsigned char const* const png = data + start;
    std::size_t const png_size = size - start;
    uint64_t const past = png_metadata_past_bound(png, png_size);
    if (past == 0)
        return file;
    QByteArray kept;
    kept.reserve(file.size());
    uint64_t copied = 0;
    uint64_t at = 8;
    for (std::optional<chunk> c; (c = chunk_at(png, png_size, at)); at = c->end()) {
        if (c->is("IEND"))
            break;
        if (withheld(*c, past)) {
            kept.append(file.constData() + copied, int(start + at - copied));
            copied = start + c->end();
        }
    }
    kept.append(file.constData() + copied, int(size - copied));
    return kept;
}

} // namespace hv
