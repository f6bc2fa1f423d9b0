/*
 * Reads the first directory of a classic TIFF or BigTIFF file straight from the bytes, without
 * libtiff. find_tiff_directory checks the header and finds the entries; read_tiff_layout walks
 * them once and keeps the first value of each tag it uses. From those values it works out how many
 * strips or tiles libtiff would read and how many file bytes they cover. tiff_layout_name turns
 * the result into words. An entry whose values lie outside the bytes, or are of a type other than
 * SHORT, LONG or LONG8, is treated as absent.
 */
#include "hv/io/tiff_layout.h"

#include "hv/io/byte_order.h"
#include "hv/io/covered_bytes.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace hv {

namespace {

constexpr uint64_t tag_width = 256;
constexpr uint64_t tag_height = 257;
constexpr uint64_t tag_bits = 258;
constexpr uint64_t tag_compression = 259;
constexpr uint64_t tag_photometric = 262;
constexpr uint64_t tag_strip_offsets = 273;
constexpr uint64_t tag_samples = 277;
constexpr uint64_t tag_rows_per_strip = 278;
constexpr uint64_t tag_strip_byte_counts = 279;
constexpr uint64_t tag_planar = 284;
constexpr uint64_t tag_tile_width = 322;
constexpr uint64_t tag_tile_length = 323;
constexpr uint64_t tag_tile_offsets = 324;
constexpr uint64_t tag_tile_byte_counts = 325;
constexpr uint64_t tag_extra_samples = 338;
constexpr uint64_t tag_sample_format = 339;
constexpr uint64_t tag_jpeg_stream = 513;
constexpr uint64_t tag_jpeg_stream_length = 514;

constexpr uint64_t compression_none = 1;
constexpr uint64_t compression_old_jpeg = 6;

// Rounds up: 10 rows in strips of 4 give 3 strips. A zero divisor gives 0, so a missing tile size
// yields no tiles.
uint64_t divide_up(uint64_t a, uint64_t b) { return b == 0 ? 0 : a / b + (a % b != 0); }

// Products of sizes that a hostile directory can make overflow stay at the
// largest number instead.
uint64_t times(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The numbers of one entry of SHORT, LONG or LONG8 type, held in the entry
// itself or at its offset; none when they are of another type or not all
// in the file.
struct tiff_values {
    unsigned char const* at = nullptr;
    uint64_t count = 0;
    // Bytes per value (2, 4 or 8); 0 in an empty result, whose count is 0 too.
    int width = 0;
    bool big_endian = false;

    // Not bounds-checked: i must be below count, and values_of has checked that all count values
    // lie in the file.
    uint64_t operator[](uint64_t i) const { return read_uint(at + i * uint64_t(width), width, big_endian); }
};

tiff_values values_of(unsigned char const* data, uint64_t size, tiff_directory const& d, unsigned char const* entry)
{
    uint64_t const type = read_uint(entry + 2, 2, d.big_endian);
    // Any other type, such as BYTE or RATIONAL, gets width 0 and so no values.
    int const width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
    uint64_t const count = read_uint(entry + 4, d.big ? 8 : 4, d.big_endian);
    // Comparing with size / width rejects a count whose byte total would exceed the file, before
    // any multiplication can overflow.
    if (width == 0 || count == 0 || count > size / uint64_t(width))
        return {};
    unsigned char const* field = entry + 4 + d.offset_bytes();
    // Values that fit in the offset field (4 bytes classic, 8 BigTIFF) are stored in it: two
    // SHORTs of a classic entry sit in the entry, three lie at the offset.
    if (count * uint64_t(width) > uint64_t(d.offset_bytes())) {
        uint64_t const at = read_uint(field, d.offset_bytes(), d.big_endian);
        // Two comparisons, so that at + length cannot overflow.
        if (at > size || count * uint64_t(width) > size - at)
            return {};
        field = data + at;
    }
    return { field, count, width, d.big_endian };
}

} // namespace

tiff_directory find_tiff_directory(unsigned char const* in, std::size_t size)
{
    tiff_directory d;
    if (size < 8)
        return d;
    if (in[0] == 'M' && in[1] == 'M')
        d.big_endian = true;
    else if (in[0] != 'I' || in[1] != 'I')
        return d;
    uint64_t const version = read_uint(in + 2, 2, d.big_endian);
    // Version 43 is BigTIFF and 42 classic; any other version leaves found false.
    d.big = version == 43;
    if (!d.big && version != 42)
        return d;
    // A BigTIFF header must also state 8-byte offsets and a zero word after them.
    if (d.big && (size < 16 || read_uint(in + 4, 2, d.big_endian) != 8 || read_uint(in + 6, 2, d.big_endian) != 0))
        return d;
    d.at = read_uint(in + (d.big ? 8 : 4), d.offset_bytes(), d.big_endian);
    if (d.at >= size || size - d.at < uint64_t(d.count_bytes()))
        return d;
    d.count = read_uint(in + d.at, d.count_bytes(), d.big_endian);
    d.first_entry = d.at + uint64_t(d.count_bytes());
    // The division keeps count * entry_bytes from overflowing; found holds only when every entry
    // lies in the bytes.
    d.found = d.count <= (size - d.first_entry) / uint64_t(d.entry_bytes());
    return d;
}

tiff_layout read_tiff_layout(unsigned char const* in, std::size_t size)
{
    tiff_directory const d = find_tiff_directory(in, size);
    if (!d.found)
        return {};

    // libtiff takes the first of repeated tags and ignores the others; of
    // the strip and tile forms of the offsets (and of the byte counts) the
    // later in the directory wins.
    tiff_layout layout;
    // Without the tag the whole picture is one strip, which the min with the height below makes
    // it.
    uint64_t rows_per_strip = UINT32_MAX;
    uint64_t tile_length = 0;
    uint64_t planar = 1;
    uint64_t jpeg_at = 0, jpeg_length = 0;
    unsigned char const* offsets_entry = nullptr;
    unsigned char const* counts_entry = nullptr;
    // Tags are 16-bit, so this marks any tag the file can hold.
    std::vector<bool> seen(0x10000);
    for (uint64_t i = 0; i < d.count; ++i) {
        unsigned char const* entry = in + d.first_entry + i * uint64_t(d.entry_bytes());
        uint64_t const tag = read_uint(entry, 2, d.big_endian);
        if (seen[tag])
            continue;
        seen[tag] = true;
        tiff_values const v = values_of(in, size, d, entry);
        // An unusable entry still marks its tag as seen, so a later repeat of that tag is not
        // taken either.
        if (v.count == 0)
            continue;
        // Only the first value is kept; the offsets and byte-count entries are kept whole and read
        // again below.
        uint64_t const first = v[0];
        switch (tag) {
        case tag_width:
            layout.width = first;
            break;
        case tag_height:
            layout.height = first;
            break;
        case tag_bits:
            layout.bits_per_sample = first;
            break;
        case tag_samples:
            layout.samples = first;
            break;
        case tag_compression:
            layout.compression = first;
            break;
        case tag_photometric:
            layout.photometric = first;
            break;
        case tag_sample_format:
            layout.sample_format = first;
            break;
        case tag_extra_samples:
            layout.first_extra_sample = first;
            break;
        case tag_rows_per_strip:
            rows_per_strip = first;
            break;
        case tag_planar:
            planar = first;
            break;
        case tag_tile_width:
            // Either tile tag alone makes the layout tiled; a missing or zero size then gives no
            // tiles.
            layout.tiled = true;
            layout.tile_width = first;
            break;
        case tag_tile_length:
            layout.tiled = true;
            tile_length = first;
            break;
        case tag_strip_offsets:
        case tag_tile_offsets:
            offsets_entry = entry;
            break;
        case tag_strip_byte_counts:
        case tag_tile_byte_counts:
            counts_entry = entry;
            break;
        case tag_jpeg_stream:
            jpeg_at = first;
            break;
        case tag_jpeg_stream_length:
            jpeg_length = first;
            break;
        default:
            break;
        }
    }
    layout.separate_planes = planar == 2;
    // Beyond 16-bit fields the product is only marked as too large; 3 samples of 16 bits give 48.
    layout.bits_per_pixel = layout.samples > 0xFFFF || layout.bits_per_sample > 0xFFFF
        ? UINT64_MAX
        : layout.samples * layout.bits_per_sample;

    // The strips (or tiles) libtiff reads: one per block of rows (or tile),
    // and per sample when the planes are separate; entries beyond those are
    // never read. A strip without a byte count is read as its whole rows when
    // it is not compressed, and to wherever a decoder stops otherwise, which
    // the file does not state.
    uint64_t const across = layout.tiled ? layout.tile_width : layout.width;
    // Height 100 with 32 rows per strip gives strips of 32 rows and 4 strips; without the tag it
    // gives one strip of 100 rows.
    uint64_t const down = layout.tiled ? tile_length : std::min(rows_per_strip, layout.height);
    uint64_t strips = layout.tiled ? times(divide_up(layout.width, across), divide_up(layout.height, down))
                                   : divide_up(layout.height, down);
    // Planes stored separately put one sample in each strip; interleaved ones put all of them in
    // each.
    uint64_t const plane_samples = layout.separate_planes ? 1 : layout.samples;
    if (layout.separate_planes)
        strips = times(strips, layout.samples);
    // Bytes of a whole uncompressed strip, each row rounded up to bytes: width 10 at 1 bit and 1
    // sample makes 2 bytes a row. Saturating products keep a huge directory from wrapping round.
    uint64_t const whole_strip = times(divide_up(times(times(across, layout.bits_per_sample), plane_samples), 8), down);

    tiff_values const offsets = offsets_entry ? values_of(in, size, d, offsets_entry) : tiff_values {};
    tiff_values const counts = counts_entry ? values_of(in, size, d, counts_entry) : tiff_values {};
    // Strips without an offset are not read, and offsets beyond the strips are ignored.
    uint64_t const read_strips = std::min(strips, offsets.count);
    layout.strips = read_strips;
    // The region of strip i within the file; after the strips, an old-style
    // JPEG's stream.
    auto const region = [&](uint64_t i) {
        uint64_t at = jpeg_at, length = jpeg_length;
        // Indexes past the strips stand for the JPEG stream, and only that one is ever asked for.
        if (i < read_strips) {
            at = offsets[i];
            length = i < counts.count ? counts[i] : 0;
            if (length == 0 && layout.compression == compression_none)
                length = whole_strip;
        }
        // Clamped so that a region starting or running past the file covers only bytes that exist;
        // the end never exceeds size.
        at = std::min<uint64_t>(at, size);
        return std::pair { at, at + std::min<uint64_t>(length, size - at) };
    };
    // The bool adds the one extra region, the JPEG stream, only for old-style JPEG compression.
    layout.data_bytes = covered_bytes(read_strips + (layout.compression == compression_old_jpeg), region);
    return layout;
}

std::string tiff_layout_name(tiff_layout const& layout)
{
    struct model {
        uint64_t photometric;
        char const* name;
        uint64_t channels;
    };
    // Colour models by their tag value, with the colour channels each has; samples beyond them are
    // extra.
    static model const models[] = { { 0, "grey", 1 }, { 1, "grey", 1 }, { 2, "RGB", 3 }, { 3, "palette", 1 },
        { 4, "mask", 1 }, { 5, "CMYK", 4 }, { 6, "YCbCr", 3 }, { 8, "CIE L*a*b*", 3 }, { 9, "ICC L*a*b*", 3 },
        { 10, "ITU L*a*b*", 3 }, { 32844, "LogL", 1 }, { 32845, "LogLuv", 3 } };
    // Sample format 1 or any unknown value adds no word: "signed 16-bit RGB", "8-bit RGB".
    std::string name = layout.sample_format == 2 ? "signed " : layout.sample_format == 3 ? "floating-point " : "";
    name += std::to_string(layout.bits_per_sample) + "-bit ";
    auto const known = std::find_if(
        std::begin(models), std::end(models), [&](model const& m) { return layout.photometric == m.photometric; });
    // An unknown or absent model is named by its sample count, such as "8-bit 5 samples of colour
    // model 7".
    if (known == std::end(models)) {
        name += std::to_string(layout.samples) + (layout.samples == 1 ? " sample" : " samples");
        if (layout.photometric)
            name += " of colour model " + std::to_string(*layout.photometric);
    } else {
        name += known->name;
        // Fewer samples than channels count as no extra rather than wrapping round.
        uint64_t const extra = layout.samples > known->channels ? layout.samples - known->channels : 0;
        // Only a single extra sample stated as alpha reads "with alpha": 4 samples of RGB with
        // first extra sample 2 give "8-bit RGB with alpha".
        if (extra == 1 && (layout.first_extra_sample == 1 || layout.first_extra_sample == 2))
            name += " with alpha";
        else if (extra > 0)
            name += " with " + std::to_string(extra) + (extra == 1 ? " extra sample" : " extra samples");
    }
    if (layout.separate_planes)
        name += " plane by plane";
    return name;
}

} // namespace hv
