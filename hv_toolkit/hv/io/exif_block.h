#pragma once
// The raw EXIF block FreeImage's readers keep with a picture, which its JPEG
// and WebP writers put into a saved file as it is: made to describe the
// picture once the loader has turned it upright.
#include <cstddef>

namespace hv {

// Rewrites the block in place, its size and layout unchanged: the first
// directory's orientation states the picture upright, its X and Y resolution
// are exchanged after a quarter turn, and the thumbnail's directory, whose
// picture stands as the file did, is no longer linked. The block is laid out
// as FreeImage keeps it, "Exif\0\0" and the TIFF-structured data, or the
// latter alone (a WebP's EXIF chunk). False, the block left as it was, where
// it cannot be read so within its bytes.
bool make_exif_block_upright(unsigned char* block, std::size_t size, bool quarter_turn);

} // namespace hv
