#include "hv/io/exif_block.h"

#include "hv/io/byte_order.h"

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
    if (size < 8)
        return false;
    bool const big = std::memcmp(block, "MM\0*", 4) == 0;
    if (!big && std::memcmp(block, "II*\0", 4) != 0)
        return false;
    uint64_t const first = read_uint(block + 4, 4, big);
    if (first > size || size - first < 2)
        return false;
    uint64_t const entries = read_uint(block + first, 2, big);
    // The entries and the link to the next directory, which follows them.
    std::size_t const room = size - std::size_t(first) - 2;
    if (room / entry_size < entries || room - entries * entry_size < 4)
        return false;
    unsigned char* const directory = block + first + 2;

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
