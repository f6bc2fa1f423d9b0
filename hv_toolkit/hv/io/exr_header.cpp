#include "hv/io/exr_header.h"

#include "hv/io/covered_bytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv {

namespace {

constexpr uint32_t flag_tiled = 0x200;
constexpr uint32_t flag_long_names = 0x400;
constexpr uint32_t flag_deep = 0x800;
constexpr uint32_t flag_multi_part = 0x1000;

int32_t read_int(unsigned char const* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Walks the bytes without ever reading past their end.
struct cursor {
    unsigned char const* data;
    size_t size;
    size_t at;

    // A NUL-terminated name of at most `longest` characters; false when it
    // runs past the end or is too long.
    bool name(std::string& out, size_t longest)
    {
        auto const* end = static_cast<unsigned char const*>(std::memchr(data + at, 0, size - at));
        if (!end || size_t(end - (data + at)) > longest)
            return false;
        out.assign(reinterpret_cast<char const*>(data + at), size_t(end - (data + at)));
        at = size_t(end - data) + 1;
        return true;
    }
};

struct window {
    int32_t x_min = 0, y_min = 0, x_max = -1, y_max = -1;
    bool present = false;
    bool non_empty() const { return present && x_max >= x_min && y_max >= y_min; }
    uint64_t width() const { return uint64_t(int64_t(x_max) - x_min + 1); }
    uint64_t height() const { return uint64_t(int64_t(y_max) - y_min + 1); }
};

struct header {
    bool channels = false, compression = false, line_order = false, tiles = false, chunk_count = false,
         type = false, name = false;
    // A part's type: tiles or scan lines, and deep data or not.
    bool tiled_type = false, deep_type = false;
    window data_window, display_window;
    unsigned compression_kind = 0;
    uint64_t bytes_per_pixel = 0;
    uint32_t tile_width = 0, tile_height = 0;
    unsigned level_mode = 0;
    int64_t chunks = 0;
};

bool read_window(unsigned char const* value, int32_t size, window& w)
{
    if (size != 16)
        return false;
    w.x_min = read_int(value);
    w.y_min = read_int(value + 4);
    w.x_max = read_int(value + 8);
    w.y_max = read_int(value + 12);
    w.present = true;
    return true;
}

// The channel list: names, each followed by its pixel type (uint, half or
// float), a linear flag, three reserved bytes and two sampling rates of at
// least 1; an empty name ends the list, which must fill the value exactly.
// Subsampled channels are left out of the bytes per pixel, which thus never
// exceed what the file needs.
bool walk_channels(unsigned char const* value, int32_t size, size_t longest_name, int& channels, uint64_t& bytes)
{
    cursor c { value, size_t(size), 0 };
    channels = 0;
    bytes = 0;
    for (;;) {
        std::string name;
        if (!c.name(name, longest_name))
            return false;
        if (name.empty())
            return c.at == c.size;
        if (c.size - c.at < 16)
            return false;
        int32_t const type = read_int(value + c.at);
        int32_t const x_sampling = read_int(value + c.at + 8);
        int32_t const y_sampling = read_int(value + c.at + 12);
        if (type < 0 || type > 2 || x_sampling < 1 || y_sampling < 1)
            return false;
        ++channels;
        if (x_sampling == 1 && y_sampling == 1)
            bytes += type == 1 ? 2 : 4;
        c.at += 16;
    }
}

// OpenEXR reads a value by its type, whatever size the file states: the
// fixed-size types in their own size, the channel list up to its end, the
// vectors element by element. A value whose stated size differs would have
// the attributes after it read from inside it, where a string can state a
// size of gigabytes that the reader then fills byte by byte.
int fixed_value_size(std::string const& type)
{
    static std::pair<char const*, int> const sizes[] = { { "box2i", 16 }, { "box2f", 16 }, { "chromaticities", 32 },
        { "compression", 1 }, { "deepImageState", 1 }, { "double", 8 }, { "envmap", 1 }, { "float", 4 },
        { "int", 4 }, { "keycode", 28 }, { "lineOrder", 1 }, { "m33d", 72 }, { "m33f", 36 }, { "m44d", 128 },
        { "m44f", 64 }, { "rational", 8 }, { "tiledesc", 9 }, { "timecode", 8 }, { "v2d", 16 }, { "v2f", 8 },
        { "v2i", 8 }, { "v3d", 24 }, { "v3f", 12 }, { "v3i", 12 } };
    for (auto const& [name, bytes] : sizes)
        if (type == name)
            return bytes;
    return -1;
}

bool value_fills_its_size(std::string const& type, unsigned char const* value, int32_t size, size_t longest_name)
{
    int const fixed = fixed_value_size(type);
    if (fixed >= 0)
        return size == fixed;
    if (type == "chlist") {
        int channels = 0;
        uint64_t bytes = 0;
        return walk_channels(value, size, longest_name, channels, bytes);
    }
    if (type == "floatvector")
        return size % 4 == 0;
    if (type == "stringvector") {
        int32_t at = 0;
        while (at < size) {
            if (size - at < 4)
                return false;
            int32_t const length = read_int(value + at);
            at += 4;
            if (length < 0 || length > size - at)
                return false;
            at += length;
        }
        return true;
    }
    if (type == "preview") {
        if (size < 8)
            return false;
        int32_t const width = read_int(value);
        int32_t const height = read_int(value + 4);
        return width >= 0 && height >= 0 && uint64_t(width) * uint64_t(height) * 4 + 8 == uint64_t(size);
    }
    return true;
}

// The channel list of the image: at least one channel.
bool read_channels(unsigned char const* value, int32_t size, size_t longest_name, header& h)
{
    int channels = 0;
    return walk_channels(value, size, longest_name, channels, h.bytes_per_pixel) && channels > 0;
}

bool read_attribute(std::string const& name, std::string const& type, unsigned char const* value, int32_t size,
    size_t longest_name, header& h)
{
    if (!value_fills_its_size(type, value, size, longest_name))
        return false;
    auto is = [&](char const* n, char const* t) { return name == n && type == t; };
    if (is("channels", "chlist"))
        return h.channels = read_channels(value, size, longest_name, h);
    if (is("compression", "compression")) {
        h.compression_kind = size == 1 ? value[0] : 255;
        return h.compression = h.compression_kind <= 9;
    }
    if (is("dataWindow", "box2i"))
        return read_window(value, size, h.data_window);
    if (is("displayWindow", "box2i"))
        return read_window(value, size, h.display_window);
    if (is("lineOrder", "lineOrder"))
        return h.line_order = size == 1 && value[0] <= 2;
    if (is("tiles", "tiledesc")) {
        if (size != 9)
            return false;
        h.tile_width = uint32_t(read_int(value));
        h.tile_height = uint32_t(read_int(value + 4));
        h.level_mode = value[8] & 0x0F;
        return h.tiles = h.tile_width >= 1 && h.tile_height >= 1 && h.tile_width <= 1u << 30
            && h.tile_height <= 1u << 30 && h.level_mode <= 2;
    }
    if (is("chunkCount", "int")) {
        if (size != 4)
            return false;
        h.chunks = read_int(value);
        return h.chunk_count = h.chunks >= 1;
    }
    if (is("type", "string")) {
        std::string_view const kind(reinterpret_cast<char const*>(value), size_t(size));
        h.tiled_type = kind == "tiledimage" || kind == "deeptile";
        h.deep_type = kind == "deepscanline" || kind == "deeptile";
        return h.type = true;
    }
    if (is("name", "string"))
        return h.name = true;
    return true;
}

// Scan lines per chunk of each compression: none, RLE, ZIPS, ZIP, PIZ,
// PXR24, B44, B44A, DWAA, DWAB.
int lines_per_chunk(unsigned compression)
{
    static int const lines[] = { 1, 1, 1, 16, 32, 16, 32, 32, 32, 256 };
    return lines[compression];
}

// The fewest bytes of chunk data that can hold `raw` bytes of pixels in
// each compression: RLE makes at most 128 bytes of a 2-byte run; deflate
// (ZIP, PXR24 after dropping a byte of every float) at most 1032 bytes of a
// byte, and PIZ's Huffman coding of runs fewer; B44 at best 3 bytes of a
// 4x4 block of halves; DWA keeps two bytes of every 8x8 block of halves
// (128 bytes), coded in a bit or deflated: more than a 32768th.
uint64_t least_chunk_bytes(unsigned compression, uint64_t raw)
{
    switch (compression) {
    case 0:
        return raw;
    case 1:
        return raw / 64;
    case 5:
        return raw * 3 / 4 / 1032;
    case 6:
    case 7:
        return raw * 3 / 32;
    case 8:
    case 9:
        return raw / 32768;
    default:
        return raw / 1032;
    }
}

uint64_t divide_up(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The chunks the offset table of a part lists: one per block of scan lines,
// or one per tile of every level.
uint64_t chunk_count(header const& h, bool tiled)
{
    uint64_t const w = h.data_window.width();
    uint64_t const ht = h.data_window.height();
    if (!tiled)
        return divide_up(ht, uint64_t(lines_per_chunk(h.compression_kind)));
    if (h.level_mode == 0)
        return divide_up(w, h.tile_width) * divide_up(ht, h.tile_height);
    uint64_t count = 0;
    uint64_t lw = w;
    uint64_t lh = ht;
    if (h.level_mode == 1) {
        for (;;) {
            count += divide_up(lw, h.tile_width) * divide_up(lh, h.tile_height);
            if (lw == 1 && lh == 1)
                break;
            lw = lw > 1 ? lw / 2 : 1;
            lh = lh > 1 ? lh / 2 : 1;
        }
        return count;
    }
    uint64_t columns = 0;
    for (uint64_t x = w;; x = x / 2) {
        columns += divide_up(x, h.tile_width);
        if (x == 1)
            break;
    }
    for (uint64_t y = ht;; y = y / 2) {
        count += divide_up(y, h.tile_height) * columns;
        if (y == 1)
            break;
    }
    return count;
}

} // namespace

bool is_exr(unsigned char const* data, size_t size)
{
    return size >= 4 && data[0] == 0x76 && data[1] == 0x2f && data[2] == 0x31 && data[3] == 0x01;
}

bool exr_header_is_sound(unsigned char const* data, size_t size, uint64_t largest_pixel_count, exr_window_size* largest)
{
    if (!is_exr(data, size) || size < 8 || data[4] != 2)
        return false;
    uint32_t const flags = uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    if (flags & ~(flag_tiled | flag_long_names | flag_deep | flag_multi_part))
        return false;
    // Deep data has no image of the kind this program reads.
    if (flags & flag_deep)
        return false;
    bool const multi_part = flags & flag_multi_part;
    bool const single_tiled = flags & flag_tiled;
    if (multi_part && single_tiled)
        return false;
    size_t const longest_name = (flags & flag_long_names) ? 255 : 31;

    cursor c { data, size, 8 };
    // Each part's chunks in the offset table, the bytes before a chunk's
    // data (its part number, its line or tile coordinates, its size), and
    // whether its chunks hold pixels of the kind the program reads.
    struct part {
        uint64_t chunks;
        uint64_t chunk_header;
        bool pixels;
    };
    std::vector<part> parts;
    exr_window_size widest;
    uint64_t chunks = 0;
    uint64_t least_data = 0;
    uint64_t attributes = 0;
    for (;;) {
        if (c.at >= size)
            return false;
        if (multi_part && !parts.empty() && data[c.at] == 0) {
            ++c.at;
            break;
        }
        header h;
        for (;;) {
            std::string name;
            std::string type;
            if (!c.name(name, longest_name))
                return false;
            if (name.empty())
                break;
            if (++attributes > exr_most_attributes)
                return false;
            if (!c.name(type, longest_name) || type.empty() || size - c.at < 4)
                return false;
            int32_t const value_size = read_int(data + c.at);
            c.at += 4;
            if (value_size < 0 || uint64_t(value_size) > size - c.at)
                return false;
            if (!read_attribute(name, type, data + c.at, value_size, longest_name, h))
                return false;
            c.at += size_t(value_size);
        }
        if (!h.channels || !h.compression || !h.line_order
            || !h.data_window.non_empty() || !h.display_window.non_empty() || (single_tiled && !h.tiles)
            || (multi_part && (!h.type || !h.name || !h.chunk_count)))
            return false;
        uint64_t const pixels = h.data_window.width() * h.data_window.height();
        if (h.data_window.width() > largest_pixel_count || h.data_window.height() > largest_pixel_count
            || pixels > largest_pixel_count)
            return false;
        if (pixels > widest.width * widest.height)
            widest = { h.data_window.width(), h.data_window.height() };
        bool const tiled = multi_part ? h.tiled_type : single_tiled;
        uint64_t const part_chunks = multi_part ? uint64_t(h.chunks) : chunk_count(h, single_tiled);
        parts.push_back({ part_chunks, (multi_part ? 4 : 0) + (tiled ? 16 : 4) + 4u, !h.deep_type });
        chunks += part_chunks;
        if (!h.deep_type)
            least_data += least_chunk_bytes(h.compression_kind, pixels * h.bytes_per_pixel);
        if (!multi_part)
            break;
    }
    // Each chunk takes an 8-byte entry in the offset table and at least a
    // coordinate and a size before its data.
    uint64_t const rest = size - c.at;
    if (chunks > rest / 16)
        return false;

    // The data of the chunks the offset table points to, within the file,
    // must be able to hold the pixels of the data windows: a window widened
    // over lines that hold a few bytes is decoded line by line into memory
    // the file never pays for. The table is read where it lies, an entry's
    // part found by the chunks of the parts before it.
    std::vector<uint64_t> parts_end;
    for (part const& p : parts)
        parts_end.push_back((parts_end.empty() ? 0 : parts_end.back()) + p.chunks);
    uint64_t const table_at = c.at;
    uint64_t const table_end = c.at + chunks * 8;
    auto const region = [&](uint64_t i) {
        unsigned char const* const entry = data + table_at + 8 * i;
        uint64_t const offset = uint64_t(uint32_t(read_int(entry))) | uint64_t(uint32_t(read_int(entry + 4))) << 32;
        part const& p = parts[size_t(std::upper_bound(parts_end.begin(), parts_end.end(), i) - parts_end.begin())];
        uint64_t const header_bytes = p.pixels ? p.chunk_header : 0;
        if (header_bytes == 0 || offset < table_end || offset > size || size - offset < header_bytes)
            return std::pair<uint64_t, uint64_t> { 0, 0 };
        uint64_t const from = offset + header_bytes;
        int32_t const length = read_int(data + from - 4);
        return std::pair { from, from + std::min<uint64_t>(std::max(length, 0), size - from) };
    };
    if (least_data > covered_bytes(chunks, region))
        return false;
    if (largest)
        *largest = widest;
    return true;
}

} // namespace hv
