#pragma once
// Colour JPEG files decoded by libjpeg straight into the 32-bit store the
// program keeps (B, G, R, A, row 0 at the top, memory kept for reuse), with
// the same library and settings FreeImage's reader uses, so the pixels are
// those of FreeImage's decode turned upright and widened to 32 bits, without
// its zero-filled 24-bit bitmap, its flip and the widening copy.
#include "hv/image/image_freeimage.h"

#include <cstddef>
#include <vector>

namespace hv {

enum class jpeg_decode_outcome {
    decoded,
    // Not a three-component colour JPEG: grey, CMYK and YCCK files go to
    // FreeImage's reader, which converts them its own way.
    not_handled,
    // libjpeg gave up on the file, or it ended before its image did.
    damaged,
    // No memory for the pixels.
    no_memory,
};

struct jpeg_decoded {
    jpeg_decode_outcome outcome = jpeg_decode_outcome::not_handled;
    image_freeimage pixels;
    // The embedded ICC profile's bytes, empty when there is none.
    std::vector<unsigned char> icc_profile;
};

// Messages and warnings go through FreeImage's message handler as its JPEG
// reader's do. A file whose data ends before its image does is damaged,
// whatever libjpeg warned first.
jpeg_decoded decode_jpeg(unsigned char const* bytes, std::size_t size);

} // namespace hv
