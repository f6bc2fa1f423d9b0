#pragma once
// A check of an OpenEXR file's headers made before the image library reads
// them: its header reader can spin for minutes or reserve gigabytes on a few
// malformed bytes, so such files are refused first.
#include <cstddef>
#include <cstdint>

namespace hv {

// True when the bytes begin with the OpenEXR magic number.
bool is_exr(unsigned char const* data, size_t size);

// The sides of the largest data window of a file's parts.
struct exr_window_size {
    uint64_t width = 0;
    uint64_t height = 0;
};

// The most attributes of all headers together: OpenEXR reads each into a map
// of its own, a microsecond or more apiece, where writers write a few dozen.
constexpr uint64_t exr_most_attributes = 65536;

// True when every header's attributes, no more than the most, lie inside the
// file, the required attributes are present and well formed, and each data
// window is non-empty with a pixel count that stays below
// `largest_pixel_count` and that the data of the chunks the offset tables
// point to can hold. The largest window goes to `largest` where given.
bool exr_header_is_sound(
    unsigned char const* data, size_t size, uint64_t largest_pixel_count, exr_window_size* largest = nullptr);

} // namespace hv
