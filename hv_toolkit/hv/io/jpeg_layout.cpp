#include "hv/io/jpeg_layout.h"

#include <cstring>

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

// The next marker from `at` on, found as libjpeg finds it between segments
// and as its entropy decoders stop at it: any byte but 0xFF is passed over,
// 0xFF bytes are fill, and 0xFF then 0 is a stuffed data byte. On return
// `at` is past the marker's code; false when the file ends first.
bool next_marker(unsigned char const* data, std::size_t size, std::size_t& at, unsigned& code)
{
    while (at < size) {
        void const* found = std::memchr(data + at, 0xFF, size - at);
        if (!found)
            break;
        at = std::size_t(static_cast<unsigned char const*>(found) - data) + 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at == size)
            break;
        code = data[at++];
        if (code != 0)
            return true;
    }
    at = size;
    return false;
}

} // namespace

jpeg_layout read_jpeg_layout(unsigned char const* data, std::size_t size)
{
    jpeg_layout out;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return out;
    bool progressive = false;
    bool in_scan = false;
    bool metadata_read = true;
    std::size_t at = 2;
    auto has = [size](std::size_t from, std::size_t length) { return from <= size && length <= size - from; };
    for (;;) {
        std::size_t const searched_from = at;
        unsigned code = 0;
        bool const found = next_marker(data, size, at, code);
        marker_kind const kind = found ? kind_of(code) : marker_kind::end;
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
            break;
        }
        // Every other marker is followed by its length, which counts itself.
        if (kind == marker_kind::start || kind == marker_kind::other_frame || !has(at, 2))
            break;
        std::size_t const length = std::size_t(data[at]) << 8 | data[at + 1];
        if (kind == marker_kind::kept || kind == marker_kind::skipped) {
            // libjpeg takes a length below 2 for none and reads on after it.
            if (length < 2) {
                at += 2;
                continue;
            }
            if (kind == marker_kind::kept && metadata_read)
                out.metadata.push_back({ static_cast<unsigned char>(code), at + 2,
                    has(at, length) ? length - 2 : size - at - 2, !has(at, length) });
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
    return out;
}

} // namespace hv
