#pragma once
// TIFF files read by libtiff from memory. 16-bit RGB and RGBA files are
// decoded straight into the 64-bit store the loader keeps them in (16-bit R,
// G, B, A words, row 0 at the top, memory kept for reuse), bands of strips on
// all workers, each through a libtiff handle of its own. The pixels are those
// of FreeImage's reader (the same library reads the same samples) turned
// upright and given an opaque alpha, without its zero-filled bitmap, its flip
// and the widening copy. Grey or a palette with alpha, which FreeImage's
// reader gets wrong, and RGB in tiles plane by plane, which it refuses, are
// decoded here too. The other files FreeImage's reader decodes; what it does
// not tell about them is asked here.
#include "hv/image/image_freeimage.h"

#include <cstddef>

namespace hv {

enum class tiff_decode_outcome {
    decoded,
    // Not 16-bit RGB or RGBA of unsigned samples interleaved in strips, not
    // a TIFF libtiff opens, or no memory for the pixels: FreeImage's reader
    // decodes it its own way.
    not_handled,
    // libtiff failed on a row; its error went to the handlers in place.
    damaged,
};

struct tiff_decoded {
    tiff_decode_outcome outcome = tiff_decode_outcome::not_handled;
    image_freeimage pixels;
};

// The first directory's picture.
tiff_decoded decode_tiff16(unsigned char const* bytes, std::size_t size);

// The first directory's picture when FreeImage's reader gets it wrong or
// refuses it, in 8 or 16-bit unsigned samples: grey (black or white at zero)
// or an 8-bit palette, then its first extra sample as alpha, in strips or
// tiles, interleaved or plane by plane; RGB, or RGBA by its one extra sample,
// in tiles plane by plane. Into the working pixels, row 0 at the top: 4-byte
// B, G, R, A for 8-bit samples, 16-bit R, G, B, A words for 16-bit ones, the
// alpha as stored, a palette's colours narrowed as that reader narrows them.
// FreeImage's reader makes 8-bit grey or palette with alpha a palette whose
// transparency it makes up from the pixels, takes the bytes of 16-bit grey
// samples for 8-bit colours, and refuses tiles plane by plane.
tiff_decoded decode_tiff_pieces(unsigned char const* bytes, std::size_t size);

// Whether libtiff reads every strip or tile of the first directory, the one
// FreeImage's reader decodes, without an error. Nothing is reported: the
// reader that read them reported.
bool tiff_pixels_read_in_full(unsigned char const* bytes, std::size_t size);

// Whether the first directory states extra samples: without them a file
// has no alpha, whatever transparency FreeImage's reader makes up for a
// file that leaves out its samples per pixel.
bool tiff_extra_samples_stated(unsigned char const* bytes, std::size_t size);

// Whether the first directory's alpha is associated (its colours
// premultiplied), as its first extra sample says.
bool tiff_alpha_associated(unsigned char const* bytes, std::size_t size);

// The first directory's ICC profile and resolution onto the bitmap, as
// FreeImage's reader sets them, for a file whose header that reader does not
// read.
void copy_tiff_profile_and_resolution(unsigned char const* bytes, std::size_t size, FIBITMAP* to);

} // namespace hv
