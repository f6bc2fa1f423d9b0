#include "hv/io/exif_block.h"

#include "hv/io/byte_order.h"
#include "hv/io/tiff_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hv {

namespace {

constexpr uint64_t orientation_tag = 0x0112;
constexpr uint64_t x_resolution_tag = 0x011A;
constexpr uint64_t y_resolution_tag = 0x011B;
constexpr uint64_t short_type = 3;
constexpr std::size_t entry_size = 12;

} // namespace

bool make_exif_block_upright(unsigned char* block, std::size_t size, bool quarter_turn)
{
    if (size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0) {
        block += 6;
        size -= 6;
    }
    // EXIF is classic TIFF; the link to the next directory follows the
    // entries.
    tiff_directory const d = find_tiff_directory(block, size);
    if (!d.found || d.big || size - d.first_entry - d.count * entry_size < 4)
        return false;
    bool const big = d.big_endian;
    uint64_t const entries = d.count;
    unsigned char* const directory = block + d.first_entry;

    // Everything is looked at before anything is written: a block that
    // cannot be rewritten stays as it came.
    unsigned char* x_resolution = nullptr;
    unsigned char* y_resolution = nullptr;
    for (uint64_t i = 0; i < entries; ++i) {
        unsigned char* const entry = directory + i * entry_size;
        uint64_t const tag = read_uint(entry, 2, big);
        if (tag == orientation_tag && (read_uint(entry + 2, 2, big) != short_type || read_uint(entry + 4, 4, big) != 1))
            return false;
        if (tag == x_resolution_tag)
            x_resolution = entry;
        if (tag == y_resolution_tag)
            y_resolution = entry;
    }
    for (uint64_t i = 0; i < entries; ++i) {
        unsigned char* const entry = directory + i * entry_size;
        if (read_uint(entry, 2, big) == orientation_tag)
            write_uint(entry + 8, 2, 1, big);
    }
    // Each entry keeps its tag, so that the directory stays in tag order, and
    // takes the other's type, count and value, or where the value lies.
    if (quarter_turn && x_resolution && y_resolution)
        std::swap_ranges(x_resolution + 2, x_resolution + entry_size, y_resolution + 2);
    write_uint(directory + entries * entry_size, 4, 0, big);
    return true;
}

} // namespace hv
