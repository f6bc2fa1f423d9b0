#include "hv/io/jpeg_layout.h"

#include "hv/io/png_chunks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hv {

namespace {

// What libjpeg's marker reader does with each marker code.
enum class marker_kind {
    start,
    frame,
    // Frames of codings libjpeg gives up on.
    other_frame,
    scan,
    end,
    // Tables and the restart interval: a length and data libjpeg checks.
    table,
    // Application segments and comments, which the readers keep.
    kept,
    // Number of lines: a length and data libjpeg skips.
    skipped,
    // Restart markers, and the reserved codes that libjpeg reports and
    // FreeImage's reader and ours read past: no length follows.
    bare,
};

marker_kind kind_of(unsigned code)
{
    switch (code) {
    case 0xD8:
        return marker_kind::start;
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC9:
    case 0xCA:
        return marker_kind::frame;
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC8:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return marker_kind::other_frame;
    case 0xDA:
        return marker_kind::scan;
    case 0xD9:
        return marker_kind::end;
    case 0xC4:
    case 0xCC:
    case 0xDB:
    case 0xDD:
        return marker_kind::table;
    case 0xDC:
        return marker_kind::skipped;
    case 0xFE:
        return marker_kind::kept;
    default:
        return code >= 0xE0 && code <= 0xEF ? marker_kind::kept : marker_kind::bare;
    }
}

// The walk reads a block of bytes and pieced bytes alike through these.
std::size_t find_byte(unsigned char const* data, std::size_t size, unsigned char byte, std::size_t at)
{
    void const* found = std::memchr(data + at, byte, size - at);
    return found ? std::size_t(static_cast<unsigned char const*>(found) - data) : size;
}

std::size_t find_byte(pieced_bytes const& data, std::size_t, unsigned char byte, std::size_t at)
{
    return data.find(byte, at);
}

bool starts_with(unsigned char const* data, std::size_t at, char const* text, std::size_t length)
{
    return std::memcmp(data + at, text, length) == 0;
}

bool starts_with(pieced_bytes const& data, std::size_t at, char const* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (data[at + i] != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

// The next marker from `at` on, found as libjpeg finds it between segments
// and as its entropy decoders stop at it: any byte but 0xFF is passed over,
// 0xFF bytes are fill, and 0xFF then 0 is a stuffed data byte. On return
// `at` is past the marker's code, and `steps` counts the 0xFF bytes passed
// over, each of which ExifTool reads on its own; false when the file ends
// first.
template <typename Bytes>
bool next_marker(Bytes const& data, std::size_t size, std::size_t& at, unsigned& code, uint64_t& steps)
{
    steps = 0;
    while (at < size) {
        // Segments follow one another without a byte between them.
        if (data[at] != 0xFF) {
            at = find_byte(data, size, 0xFF, at);
            if (at == size)
                break;
        }
        std::size_t const fill_from = at;
        ++at;
        while (at < size && data[at] == 0xFF)
            ++at;
        steps += at - fill_from;
        if (at == size)
            break;
        code = data[at++];
        if (code != 0)
            return true;
    }
    at = size;
    return false;
}

// The bytes for each part a sound file holds at the most before its first
// scan: a few dozen tables and segments in kilobytes.
constexpr uint64_t jpeg_sound_part_bytes = 1024;

// libjpeg's test for a segment of an ICC profile.
template <typename Bytes> bool is_profile(Bytes const& data, unsigned code, std::size_t at, std::size_t length)
{
    return code == 0xE2 && length >= 14 && starts_with(data, at, "ICC_PROFILE", 12);
}

// The markers walked as libjpeg walks them, the frame, the scans and the
// bound noted in `out`; `visit` is called with every application and comment
// segment libjpeg reads and what becomes of it. Each segment counts toward
// the bound with its marker, its length and its data. ExifTool walks every
// marker before the first scan, and every 0xFF byte before one, and stops
// there: those count as parts it walks, of which a sound file has a few
// dozen.
template <typename Bytes, typename Visit>
void walk(Bytes const& data, std::size_t size, jpeg_layout& out, Visit&& visit)
{
    out.read_bytes = size;
    if (!has_jpeg_start(data, size))
        return;
    bool progressive = false;
    bool in_scan = false;
    bool metadata_read = true;
    metadata_tally tally(size, jpeg_sound_part_bytes);
    uint64_t withheld = 0;
    auto const segment = [&](jpeg_segment const& found, bool parsed) {
        bool const profile = is_profile(data, found.marker, found.at, found.length);
        out.profile_segments += profile ? 1 : 0;
        if (!out.past_metadata_bound)
            out.past_metadata_bound = tally.add(4 + found.length, true);
        if (out.past_metadata_bound && !profile) {
            withheld += 4 + found.length;
            visit(found, jpeg_segment_fate::withheld);
        } else {
            visit(found, parsed && !out.past_metadata_bound ? jpeg_segment_fate::parsed : jpeg_segment_fate::given);
        }
    };
    std::size_t at = 2;
    auto has = [size](std::size_t from, std::size_t length) { return from <= size && length <= size - from; };
    for (;;) {
        std::size_t const searched_from = at;
        unsigned code = 0;
        uint64_t steps = 0;
        bool const found = next_marker(data, size, at, code, steps);
        marker_kind const kind = found ? kind_of(code) : marker_kind::end;
        if (out.scans == 0 && !out.past_metadata_bound)
            out.past_metadata_bound = tally.walk(steps);
        if (in_scan) {
            // A restart marker belongs to the scan's data.
            std::size_t const scan_end = !found ? size : kind == marker_kind::bare ? at : at - 2;
            out.entropy_bytes += scan_end > searched_from ? scan_end - searched_from : 0;
            in_scan = kind == marker_kind::bare;
        }
        if (!found)
            break;
        if (kind == marker_kind::bare)
            continue;
        if (kind == marker_kind::end) {
            out.reached_end_marker = true;
            out.read_bytes = at;
            break;
        }
        // Every other marker is followed by its length, which counts itself.
        if (kind == marker_kind::start || kind == marker_kind::other_frame || !has(at, 2))
            break;
        std::size_t const length = std::size_t(data[at]) << 8 | data[at + 1];
        if (kind == marker_kind::kept || kind == marker_kind::skipped) {
            // libjpeg takes a length below 2 for none, keeps nothing, and
            // reads on after it.
            if (length < 2) {
                if (kind == marker_kind::kept)
                    segment(jpeg_segment { static_cast<unsigned char>(code), at + 2, 0, false }, false);
                at += 2;
                continue;
            }
            if (kind == marker_kind::kept)
                segment(jpeg_segment { static_cast<unsigned char>(code), at + 2,
                            has(at, length) ? length - 2 : size - at - 2, !has(at, length) },
                    metadata_read);
            if (!has(at, length))
                break;
            at += length;
            continue;
        }
        if (length < 2 || !has(at, length))
            break;
        if (kind == marker_kind::frame) {
            if (out.framed || length < 8)
                break;
            out.framed = true;
            out.height = uint64_t(data[at + 3]) << 8 | data[at + 4];
            out.width = uint64_t(data[at + 5]) << 8 | data[at + 6];
            out.components = data[at + 7];
            progressive = code == 0xC2 || code == 0xCA;
        } else if (kind == marker_kind::scan) {
            if (!out.framed || length < 3)
                break;
            if (++out.scans == 1) {
                out.multi_scan = progressive || data[at + 2] < out.components;
                metadata_read = out.multi_scan;
            }
            in_scan = true;
        }
        at += length;
    }
    out.read_bytes -= std::min<uint64_t>(withheld, out.read_bytes);
}

template <typename Bytes> jpeg_layout layout_of(Bytes const& data, std::size_t size)
{
    jpeg_layout out;
    walk(data, size, out, [&out](jpeg_segment const& segment, jpeg_segment_fate fate) {
        if (fate == jpeg_segment_fate::parsed)
            out.metadata.push_back(segment);
    });
    return out;
}

} // namespace

pieced_bytes::pieced_bytes(std::size_t size, std::function<bool(piece&)> next)
    : total(size)
    , next(std::move(next))
{
}

void pieced_bytes::seek(std::size_t at) const
{
    if (at < start) {
        current = {};
        start = 0;
    }
    while (at - start >= current.size) {
        start += current.size;
        if (!next(current)) {
            current = {};
            start = 0;
            return;
        }
    }
}

std::size_t pieced_bytes::find(unsigned char byte, std::size_t at) const
{
    while (at < total) {
        seek(at);
        if (current.data == nullptr)
            break;
        std::size_t const offset = at - start;
        void const* found = std::memchr(current.data + offset, byte, current.size - offset);
        if (found)
            return start + std::size_t(static_cast<unsigned char const*>(found) - current.data);
        at = start + current.size;
    }
    return total;
}

void pieced_bytes::copy(std::size_t at, std::size_t length, unsigned char* to) const
{
    while (length > 0) {
        seek(at);
        std::size_t const offset = at - start;
        std::size_t const part = std::min(length, current.size - offset);
        std::memcpy(to, current.data + offset, part);
        to += part;
        at += part;
        length -= part;
    }
}

bool has_jpeg_start(unsigned char const* data, std::size_t size)
{
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool has_jpeg_start(pieced_bytes const& data, std::size_t size)
{
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

jpeg_layout read_jpeg_layout(unsigned char const* data, std::size_t size) { return layout_of(data, size); }

jpeg_layout read_jpeg_layout(pieced_bytes const& data) { return layout_of(data, data.size()); }

jpeg_layout for_each_jpeg_segment(unsigned char const* data, std::size_t size,
    std::function<void(jpeg_segment const&, jpeg_segment_fate)> const& visit)
{
    jpeg_layout out;
    walk(data, size, out, visit);
    return out;
}

} // namespace hv
