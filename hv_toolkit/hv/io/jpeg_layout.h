#pragma once
// The markers of a JPEG file as libjpeg reads them: the frame, the scans with
// their entropy-coded bytes, whether the end marker comes, and the
// application and comment segments that FreeImage's JPEG reader has read by
// the time it parses them. Walked the way libjpeg walks, so that the
// segments found are those the library sees.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv {

struct jpeg_segment {
    unsigned char marker = 0;
    // Offset of the segment's data, after its marker and length.
    std::size_t at = 0;
    std::size_t length = 0;
    // The file ends inside the segment: `length` counts what is there.
    bool cut = false;
};

struct jpeg_layout {
    // A start marker, then a frame header before any scan, in bytes libjpeg
    // reads without giving up.
    bool framed = false;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t components = 0;
    // The first scan does not hold the whole picture (progressive, or
    // components in scans of their own): libjpeg then reads every scan
    // before the reader takes the markers.
    bool multi_scan = false;
    uint64_t scans = 0;
    uint64_t entropy_bytes = 0;
    bool reached_end_marker = false;
    // Application and comment segments up to the first scan, or up to the
    // end marker when the file has several scans.
    std::vector<jpeg_segment> metadata;
};

// More scans than any camera or encoder writes: libjpeg's own progressive
// script makes at most six per component, 60 for the ten components a frame
// may have, and every scan costs a pass over the whole picture.
constexpr uint64_t jpeg_most_scans = 100;

jpeg_layout read_jpeg_layout(unsigned char const* data, std::size_t size);

} // namespace hv
