#include "hv/io/jpeg_metadata.h"

#include "hv/io/byte_order.h"
#include "hv/io/image_file_check.h"
#include "hv/io/jpeg_layout.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace hv {

namespace {

// FreeImage decodes every thumbnail it finds, and the thumbnail's own; no
// file nests them this deep.
constexpr int most_nested_thumbnails = 4;

// FreeImage walks a directory again from every entry it is entered at, so
// directories that overlap can make it visit far more entries than the 5461
// a segment holds.
constexpr uint64_t most_entries = 65536;

// Bytes per value of each EXIF type; type 0 passes FreeImage's type check
// with no bytes at all.
constexpr uint32_t type_bytes[] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8 };
constexpr uint16_t last_type = 12;

// The value buffers FreeImage holds for the main directory's Make and Model
// tags: they choose the maker-note parser, which reads them.
struct camera_names {
    std::optional<std::vector<unsigned char>> make;
    std::optional<std::vector<unsigned char>> model;
};

// The directory kinds FreeImage's parser treats differently.
enum class directory { main, sub, canon, maker_note, unknown };

bool thumbnail_sound(unsigned char const* data, std::size_t size, int depth);

// FreeImage's EXIF parser over one segment, read for read in its order, each
// read checked against the end of the segment.
class exif_walk {
public:
    exif_walk(unsigned char const* tiff, uint64_t length, bool big_endian, camera_names& names, int depth)
        : tiff(tiff)
        , length(length)
        , big_endian(big_endian)
        , names(names)
        , depth(depth)
    {
    }

    bool sound(uint64_t first)
    {
        struct position {
            uint64_t directory_at;
            uint32_t entry;
            directory kind;
        };
        std::vector<position> stack;
        std::set<std::pair<uint64_t, uint32_t>> visited;
        position at { first, 0, directory::main };
        uint64_t entries = 0;
        do {
            if (!stack.empty()) {
                at = stack.back();
                stack.pop_back();
            }
            if (!visited.insert({ at.directory_at, at.entry }).second)
                continue;
            if (!within(at.directory_at, 2))
                return false;
            uint32_t const count = read(at.directory_at, 2);
            // The parser's own check leaves out the count's two bytes.
            if (at.directory_at + 12 * uint64_t(count) > length)
                continue;
            for (uint32_t e = at.entry; e < count; ++e) {
                if (++entries > most_entries)
                    return false;
                uint64_t const entry = at.directory_at + 2 + 12 * uint64_t(e);
                if (!within(entry, 4))
                    return false;
                auto const id = uint16_t(read(entry, 2));
                auto const type = uint16_t(read(entry + 2, 2));
                if (type > last_type)
                    break;
                if (!within(entry + 4, 4))
                    return false;
                uint32_t const values = read(entry + 4, 4);
                uint32_t const width = type_bytes[type];
                if (width != 0 && values > UINT32_MAX / width)
                    continue;
                uint32_t const bytes = values * width;
                uint64_t value = entry + 8;
                if (bytes > 4) {
                    if (!within(entry + 8, 4))
                        return false;
                    value = read(entry + 8, 4);
                    if (value > length || bytes > length - value)
                        continue;
                } else if (!within(value, bytes)) {
                    return false;
                }
                if (id == 0x8769 || id == 0x8825 || id == 0xA005 || id == 0x927C) {
                    uint64_t offset = 0;
                    uint64_t next = 0;
                    directory kind = directory::sub;
                    if (id == 0x927C) {
                        maker_note(value, offset, kind);
                        next = value + offset;
                    } else if (within(value, 4)) {
                        offset = read(value, 4);
                        next = offset;
                    } else {
                        outside = true;
                    }
                    if (outside)
                        return false;
                    if (offset < length && kind != directory::unknown) {
                        stack.push_back({ at.directory_at, e + 1, at.kind });
                        stack.push_back({ next, 0, kind });
                        break;
                    }
                }
                if (!keep(id, type, values, bytes, value, at.kind))
                    return false;
            }
        } while (!stack.empty());
        return thumbnail(first);
    }

private:
    bool within(uint64_t at, uint64_t n) const { return at <= length && n <= length - at; }

    uint32_t read(uint64_t at, int n) const { return uint32_t(read_uint(tiff + at, n, big_endian)); }

    // memcmp against the segment, which reads all n bytes.
    bool signature(uint64_t at, char const* text, std::size_t n)
    {
        if (!within(at, n)) {
            outside = true;
            return false;
        }
        return std::memcmp(tiff + at, text, n) == 0;
    }

    // FreeImage's comparison of a constant with a stored name, without regard
    // to case: it reads the name up to the first NUL or difference.
    bool named(std::optional<std::vector<unsigned char>> const& name, char const* text, std::size_t n)
    {
        if (!name)
            return false;
        unsigned char c1 = 0, c2 = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (k >= name->size()) {
                outside = true;
                return false;
            }
            c1 = static_cast<unsigned char>(text[k]);
            c2 = (*name)[k];
            if (!c1 || !c2)
                break;
            if (c1 == c2)
                continue;
            c1 = static_cast<unsigned char>(std::tolower(c1));
            c2 = static_cast<unsigned char>(std::tolower(c2));
            if (c1 != c2)
                break;
        }
        return c1 == c2;
    }

    // The maker-note parser chosen by the note's signature or the camera's
    // make, and where its directory starts within the note. The first
    // comparison reads seven bytes of the note whatever it holds.
    void maker_note(uint64_t at, uint64_t& offset, directory& kind)
    {
        kind = directory::maker_note;
        offset = 0;
        if (!within(at, 7)) {
            outside = true;
        } else if (signature(at, "OLYMP\0\1", 7) || signature(at, "OLYMP\0\2", 7) || signature(at, "EPSON", 5)
            || signature(at, "AGFA", 4)) {
            offset = 8;
        } else if (signature(at, "OLYMPUS\0II\3\0", 12)) {
            kind = directory::unknown;
        } else if (signature(at, "Nikon", 5)) {
            unsigned const version = tiff[at + 6];
            offset = version == 1 ? 8 : 18;
            if (version != 1 && version != 2)
                kind = directory::unknown;
        } else if (named(names.make, "NIKON", 5)) {
        } else if (named(names.make, "Canon", 5)) {
            kind = directory::canon;
        } else if (named(names.make, "Casio", 5)) {
            offset = signature(at, "QVC\0\0\0", 6) ? 6 : 0;
        } else if (signature(at, "FUJIFILM", 8) || named(names.make, "Fujifilm", 8)) {
            if (within(at + 8, 4))
                offset = read(at + 8, 4);
            else
                outside = true;
        } else if (signature(at, "KYOCERA            \0\0\0", 22)) {
            offset = 22;
        } else if (named(names.make, "Minolta", 7)) {
        } else if (signature(at, "Panasonic\0\0\0", 12)) {
            offset = 12;
        } else if (named(names.make, "LEICA", 5)) {
            signature(at, "LEICA\0\0\0", 8);
            kind = directory::unknown;
        } else if (named(names.make, "Pentax", 6) || named(names.make, "Asahi", 5)) {
            offset = signature(at, "AOC\0", 4) ? 6 : 0;
        } else if (signature(at, "SONY CAM \0\0\0", 12) || signature(at, "SONY DSC \0\0\0", 12)) {
            offset = 12;
        } else if (signature(at, "SIGMA\0\0\0", 8) || signature(at, "FOVEON\0\0", 8)) {
            // The model is compared over ten bytes.
            if (names.model && names.model->size() < 10)
                outside = true;
            offset = 10;
        } else {
            kind = directory::unknown;
        }
    }

    // What the parser stores of a tag: the values in the machine's byte
    // order, text with a NUL after it. A Canon note's tags of several values
    // are then read as 16-bit values from that stored copy.
    bool keep(uint16_t id, uint16_t type, uint32_t values, uint32_t bytes, uint64_t value, directory kind)
    {
        uint64_t const stored = uint64_t(bytes) + (type == 2 ? 1 : 0);
        if (kind == directory::canon) {
            int first = -1;
            switch (id) {
            case 0x01:
            case 0x04:
            case 0xA0:
            case 0xE0:
                first = 1;
                break;
            case 0x02:
            case 0x12:
                first = 0;
                break;
            default:
                break;
            }
            return first < 0 || values <= uint32_t(first) || 2 * uint64_t(values) <= stored;
        }
        if (kind == directory::main && (id == 0x010F || id == 0x0110))
            (id == 0x010F ? names.make : names.model) = stored_value(type, bytes, value);
        return true;
    }

    std::vector<unsigned char> stored_value(uint16_t type, uint32_t bytes, uint64_t value) const
    {
        std::vector<unsigned char> out(tiff + value, tiff + value + bytes);
        int const unit = type == 3 || type == 8 ? 2 : type == 4 || type == 5 || type == 9 || type == 10 ? 4 : 0;
        for (uint32_t i = 0; unit != 0 && i + unit <= bytes; i += unit) {
            uint32_t const v = read(value + i, unit);
            if (unit == 2) {
                auto const half = uint16_t(v);
                std::memcpy(out.data() + i, &half, 2);
            } else {
                std::memcpy(out.data() + i, &v, 4);
            }
        }
        if (type == 2)
            out.push_back(0);
        return out;
    }

    // The first directory's link to the second, whose JPEG thumbnail the
    // parser decodes; its sum of offset and size is taken in 32 bits.
    bool thumbnail(uint64_t first)
    {
        if (!within(first, 2))
            return false;
        uint64_t const link = first + 2 + 12 * uint64_t(read(first, 2));
        if (!within(link, 4))
            return false;
        uint64_t const second = read(link, 4);
        if (second == 0 || second >= length)
            return true;
        if (!within(second, 2))
            return false;
        uint32_t const count = read(second, 2);
        uint32_t offset = 0, size = 0;
        for (uint32_t e = 0; e < count; ++e) {
            uint64_t const entry = second + 2 + 12 * uint64_t(e);
            if (entry + 12 >= length)
                return true;
            uint32_t const id = read(entry, 2);
            if (id == 0x0201)
                offset = read(entry + 8, 4);
            else if (id == 0x0202)
                size = read(entry + 8, 4);
        }
        if (offset == 0 || size == 0 || uint32_t(offset + size) > length)
            return true;
        if (uint64_t(offset) + size > length)
            return false;
        return thumbnail_sound(tiff + offset, size, depth + 1);
    }

    unsigned char const* tiff;
    uint64_t length;
    bool big_endian;
    camera_names& names;
    int depth;
    bool outside = false;
};

// An APP1 segment is given to the EXIF, XMP and raw EXIF readers in turn;
// two of them compare its first six bytes with the EXIF signature.
bool app1_sound(unsigned char const* data, std::size_t length, camera_names& names, int depth)
{
    if (length < 6)
        return false;
    if (std::memcmp(data, "Exif\0\0", 6) != 0)
        return true;
    unsigned char const* tiff = data + 6;
    uint64_t const tiff_length = length - 6;
    if (tiff_length < 4)
        return false;
    bool big_endian = false;
    if (std::memcmp(tiff, "MM\0*", 4) == 0)
        big_endian = true;
    else if (std::memcmp(tiff, "II*\0", 4) != 0)
        return true;
    if (tiff_length < 8)
        return false;
    uint64_t const first = read_uint(tiff + 4, 4, big_endian);
    if (first > tiff_length)
        return true;
    camera_names read_so_far = names;
    if (!exif_walk(tiff, tiff_length, big_endian, read_so_far, depth).sound(first))
        return false;
    names = std::move(read_so_far);
    return true;
}

// APP0 is compared with the JFIF and JFXX signatures over five bytes; a JFXX
// segment of type 0x10 holds a JPEG thumbnail.
bool app0_sound(unsigned char const* data, std::size_t length, int depth)
{
    if (length < 5)
        return false;
    if (std::memcmp(data, "JFXX\0", 5) != 0 || length < 6 || data[5] != 0x10)
        return true;
    return thumbnail_sound(data + 6, length - 6, depth + 1);
}

// IPTC datasets: the record version's two bytes are read whatever length
// the dataset states.
bool iptc_sound(unsigned char const* data, std::size_t length)
{
    if (length == 0 || (length > 8 && std::memcmp(data, "Adobe_CM", 8) == 0))
        return true;
    std::size_t at = 0;
    while (at < length - 1 && !(data[at] == 0x1C && data[at + 1] == 0x02))
        ++at;
    while (at < length && data[at] == 0x1C && at + 5 < length) {
        unsigned const id = unsigned(data[at + 1]) << 8 | data[at + 2];
        std::size_t const count = std::size_t(data[at + 3]) << 8 | data[at + 4];
        at += 5;
        if (at + count > length)
            break;
        if (id == 0x0200 && count > 0 && at + 2 > length)
            return false;
        at += count;
    }
    return true;
}

// `data` is where the segment's data lies.
bool segment_sound(unsigned char const* data, jpeg_segment const& segment, camera_names& names, int depth)
{
    if (segment.cut)
        return false;
    switch (segment.marker) {
    case 0xE0:
        return app0_sound(data, segment.length, depth);
    case 0xE1:
        return app1_sound(data, segment.length, names, depth);
    case 0xED:
        return iptc_sound(data, segment.length);
    default:
        return true;
    }
}

// Which of the segments FreeImage's reader parses may be given to it, in
// order: an EXIF segment's parse depends on the names the ones before set.
std::vector<bool> sound_segments(unsigned char const* file, jpeg_layout const& layout, int depth)
{
    camera_names names;
    std::vector<bool> sound;
    for (jpeg_segment const& segment : layout.metadata)
        sound.push_back(segment_sound(file + segment.at, segment, names, depth));
    return sound;
}

// Nothing can be withheld from a JPEG inside another file: one whose
// segments pass the bound is not sound. `data_of` gives where a segment's
// data lies.
template <typename DataOf> bool embedded_sound(jpeg_layout const& layout, int depth, DataOf&& data_of)
{
    if (check_jpeg_layout(layout) != image_refusal::none || layout.past_metadata_bound)
        return false;
    camera_names names;
    for (jpeg_segment const& segment : layout.metadata)
        if (!segment_sound(data_of(segment), segment, names, depth))
            return false;
    return true;
}

bool embedded_sound(unsigned char const* data, std::size_t size, int depth)
{
    return embedded_sound(
        read_jpeg_layout(data, size), depth, [data](jpeg_segment const& segment) { return data + segment.at; });
}

bool thumbnail_sound(unsigned char const* data, std::size_t size, int depth)
{
    if (!has_jpeg_start(data, size))
        return true;
    return depth <= most_nested_thumbnails && embedded_sound(data, size, depth);
}

// A picture of one grey pixel in a single baseline scan, which a read
// without pixels leaves undecoded.
unsigned char const one_pixel[] = {
    // quantisation table 0
    0xFF, 0xDB, 0x00, 0x43, 0x00, //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
    // baseline frame, 1 x 1, one component
    0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00, //
    // DC and AC tables 0, each with one code of one bit
    0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, //
    0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, //
    // the scan: no difference, end of block
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, //
    0xFF, 0xD9, //
};

// The segments whose content FreeImage keeps on its bitmap; libjpeg takes
// the resolution from a JFIF segment.
bool kept_on_bitmap(unsigned char const* file, jpeg_segment const& segment)
{
    if (segment.marker == 0xE0)
        return segment.length >= 5 && std::memcmp(file + segment.at, "JFIF\0", 5) == 0;
    return segment.marker == 0xE1 || segment.marker == 0xED || segment.marker == 0xFE;
}

} // namespace

QByteArray jpeg_for_freeimage(QByteArray const& file)
{
    auto const* data = reinterpret_cast<unsigned char const*>(file.constData());
    std::size_t const size = std::size_t(file.size());
    QByteArray out;
    std::size_t copied = 0;
    // In one walk, for a file of many segments: the parsed ones are judged in
    // order as sound_segments judges them.
    camera_names names;
    for_each_jpeg_segment(data, size, [&](jpeg_segment const& segment, jpeg_segment_fate fate) {
        if (fate == jpeg_segment_fate::given
            || (fate == jpeg_segment_fate::parsed && segment_sound(data + segment.at, segment, names, 0)))
            return;
        // From the marker's code, with the 0xFF before it, to the data's end.
        std::size_t const start = segment.at - 4;
        out.append(file.constData() + copied, int(start - copied));
        copied = segment.cut ? size : segment.at + segment.length;
    });
    if (copied == 0)
        return file;
    out.append(file.constData() + copied, int(size - copied));
    return out;
}

QByteArray jpeg_metadata_stream(QByteArray const& file)
{
    auto const* data = reinterpret_cast<unsigned char const*>(file.constData());
    jpeg_layout const layout = read_jpeg_layout(data, std::size_t(file.size()));
    std::vector<bool> const sound = sound_segments(data, layout, 0);
    QByteArray out("\xFF\xD8", 2);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        jpeg_segment const& segment = layout.metadata[i];
        if (sound[i] && kept_on_bitmap(data, segment))
            out.append(file.constData() + segment.at - 4, int(segment.length + 4));
    }
    out.append(reinterpret_cast<char const*>(one_pixel), int(sizeof one_pixel));
    return out;
}

bool embedded_jpeg_sound(unsigned char const* data, std::size_t size) { return embedded_sound(data, size, 0); }

bool embedded_jpeg_sound(pieced_bytes const& data)
{
    // A segment whole is at most 64 kB: each is taken out of its pieces alone,
    // but one the data ends in, which is not read.
    std::vector<unsigned char> segment_data;
    return embedded_sound(read_jpeg_layout(data), 0, [&](jpeg_segment const& segment) -> unsigned char const* {
        if (segment.cut)
            return nullptr;
        segment_data.resize(segment.length);
        data.copy(segment.at, segment.length, segment_data.data());
        return segment_data.data();
    });
}

} // namespace hv
