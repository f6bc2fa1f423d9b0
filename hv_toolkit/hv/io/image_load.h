#pragma once
// Image file loading into the toolkit's image stores; the loaders themselves
// are members of hv::image_unified and hv::image_freeimage.
#include <QString>

#include <cstdint>

namespace hv {

// The most memory a decoded image may take; a file whose stated size needs
// more is refused before it is decoded, like a file that does not decode.
// At start the machine's physical memory.
uint64_t largest_image_bytes();
void set_largest_image_bytes(uint64_t bytes);

// Whether an image of this stated size fits: its pixels as decoded and once
// more as working pixels of up to 8 bytes.
bool stated_size_fits(uint64_t width, uint64_t height, unsigned bits_per_pixel);

// A FreeImage format id guessed from a file name's extension, or -1.
int FreeImage_get_file_type(QString const& path);

} // namespace hv
