#pragma once
// 16-bit RGB and RGBA TIFF files decoded by libtiff straight into the 64-bit
// store the loader keeps them in (16-bit R, G, B, A words, row 0 at the top,
// memory kept for reuse), bands of strips on all workers, each through a
// libtiff handle of its own. The pixels are those of FreeImage's reader (the
// same library reads the same samples) turned upright and given an opaque
// alpha, without its zero-filled bitmap, its flip and the widening copy.
#include "hv/image/image_freeimage.h"

#include <cstddef>

namespace hv {

// The first directory's picture when it is 16-bit RGB or RGBA of unsigned
// samples, interleaved in strips, and libtiff reads every row of it without
// an error; an empty store otherwise (other layouts, damaged files, no
// memory), which FreeImage's reader then decodes its own way. Nothing is
// reported: the reader that decides reports.
image_freeimage decode_tiff16(unsigned char const* bytes, std::size_t size);

} // namespace hv
