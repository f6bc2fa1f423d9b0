#pragma once
// A bitmap's metadata as bytes: every model's tags with their keys,
// descriptions, ids, types, counts and values, the resolution and the
// background colour, as FreeImage's readers leave them. The decoder process
// writes them, the program lays them on the bitmap it builds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

struct FIBITMAP;

namespace hv {

std::vector<unsigned char> metadata_bytes(FIBITMAP* bitmap);

struct metadata_bounds {
    // The most tags laid on; the rest are left out.
    std::size_t most_tags = SIZE_MAX;
    // The rest are left out too once this has passed.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // The most memory the tags laid on may take as FreeImage holds them,
    // the copy it makes of each while laying it included; a tag past it is
    // left out.
    uint64_t most_bytes = UINT64_MAX;
};

struct metadata_laid {
    // False, with whatever was laid on before, when the bytes are not what
    // metadata_bytes writes.
    bool sound = true;
    // Tags beyond the bounds.
    std::size_t tags_left_out = 0;
};

// A tag FreeImage would not make itself (a model, type or id it has not, a
// key or description longer than its readers make, a value whose length is
// not its count times its type's width) is left out.
metadata_laid lay_metadata(
    unsigned char const* bytes, std::size_t size, FIBITMAP* bitmap, metadata_bounds const& bounds = {});

} // namespace hv
