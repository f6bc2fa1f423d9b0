#pragma once
// The markers of a JPEG file as libjpeg reads them: the frame, the scans with
// their entropy-coded bytes, whether the end marker comes, and the
// application and comment segments that FreeImage's JPEG reader has read by
// the time it parses them. Walked the way libjpeg walks, so that the
// segments found are those the library sees. The application and comment
// segments count toward the metadata bound of png_chunks.h, each with its
// marker and length: past it, the readers are given none of them but a
// profile's, and none is recorded.
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // end marker when the file has several scans, within the bound.
    std::vector<jpeg_segment> metadata;
    // The application and comment segments libjpeg reads, up to the end
    // marker, pass the bound.
    bool past_metadata_bound = false;
    // Segments of an ICC profile among them, which the readers are given past
    // the bound as well: a profile has at most jpeg_most_profile_segments.
    uint64_t profile_segments = 0;
    // The bytes the readers take in: up to the end marker (or the file's
    // end), less the segments withheld past the bound.
    uint64_t read_bytes = 0;
};

// More scans than any camera or encoder writes: libjpeg's own progressive
// script makes at most six per component, 60 for the ten components a frame
// may have, and every scan costs a pass over the whole picture.
constexpr uint64_t jpeg_most_scans = 100;

// A profile's segments are numbered in one byte from 1; libjpeg reads none
// from a file with more.
constexpr uint64_t jpeg_most_profile_segments = 255;

// Whether the bytes begin with the start marker, without which libjpeg
// gives up at once.
bool has_jpeg_start(unsigned char const* data, std::size_t size);

jpeg_layout read_jpeg_layout(unsigned char const* data, std::size_t size);

// Bytes that lie in pieces one after another, read as one stream where they
// lie: a JNG's JPEG data, which its data chunks carry between other chunks.
// Reading moves forward piece by piece, from the first piece again when it
// goes back; the pieces are never joined.
class pieced_bytes {
public:
    struct piece {
        unsigned char const* data = nullptr;
        std::size_t size = 0;
    };
    // `next` replaces a piece by the one after it (a piece without data by
    // the first), false past the last; the pieces hold `size` bytes.
    pieced_bytes(std::size_t size, std::function<bool(piece&)> next);

    std::size_t size() const { return total; }
    unsigned char operator[](std::size_t at) const
    {
        if (at - start >= current.size)
            seek(at);
        return current.data[at - start];
    }
    // Where `byte` first lies from `at` on; size() where it does not.
    std::size_t find(unsigned char byte, std::size_t at) const;
    void copy(std::size_t at, std::size_t length, unsigned char* to) const;

private:
    void seek(std::size_t at) const;

    std::size_t total;
    std::function<bool(piece&)> next;
    mutable piece current;
    mutable std::size_t start = 0;
};

bool has_jpeg_start(pieced_bytes const& data, std::size_t size);
jpeg_layout read_jpeg_layout(pieced_bytes const& data);

// What becomes of an application or comment segment libjpeg reads.
enum class jpeg_segment_fate {
    // Within the bound, and parsed by FreeImage's reader: the layout's
    // metadata records it.
    parsed,
    // Given to the readers, but not parsed by FreeImage's: it comes after the
    // first scan of a file of one scan, states a length below 2, or is a
    // profile's past the bound.
    given,
    // Past the bound, and not given to the readers.
    withheld,
};

// The layout without its metadata record: `visit` is called with each
// application and comment segment libjpeg reads instead, in the file's
// order, and what becomes of it.
jpeg_layout for_each_jpeg_segment(unsigned char const* data, std::size_t size,
    std::function<void(jpeg_segment const&, jpeg_segment_fate)> const& visit);

} // namespace hv
