#pragma once
// A bitmap's metadata as bytes: every model's tags with their keys,
// descriptions, ids, types, counts and values, the resolution and the
// background colour, as FreeImage's readers leave them. The decoder process
// writes them, the program lays them on the bitmap it builds.
#include <cstddef>
#include <vector>

struct FIBITMAP;

namespace hv {

std::vector<unsigned char> metadata_bytes(FIBITMAP* bitmap);

// False, with whatever was laid on before, when the bytes are not what
// metadata_bytes writes, or a tag is not one FreeImage itself would make.
bool lay_metadata(unsigned char const* bytes, std::size_t size, FIBITMAP* bitmap);

} // namespace hv
