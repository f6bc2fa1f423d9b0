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
#include <cstdint>
#include <optional>
#include <vector>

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

// Where the rows of a picture lie in its file's bytes as 16-bit R, G, B
// words, which its working pixels take widened with an opaque alpha: spans
// of consecutive rows, each row right after the one before, from the top.
struct rows_in_file {
    struct span {
        uint64_t offset = 0;
        uint32_t first_row = 0;
        uint32_t rows = 0;
    };
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<span> spans;
    // The words are stored in the other byte order than this machine's.
    bool swapped = false;
};

// The most spans rows_in_file holds of a picture.
constexpr std::size_t most_spans_in_file = 65536;

// Where the rows of the first directory's picture lie in the bytes, for
// uncompressed 16-bit RGB in strips, whose rows libtiff copies as they lie
// but for their byte order: a picture decode_tiff16 decodes to the same
// pixels, which need no reader's work. Empty for any other layout, a strip
// that does not hold its rows within the bytes, or more strips than
// most_spans_in_file.
std::optional<rows_in_file> tiff16_rows_in_file(unsigned char const* bytes, std::size_t size);

// The working pixels of rows that lie in the bytes as `rows` says (16-bit
// R, G, B, A words), into the picture's rows, `pitch` bytes apart from the
// first, on all workers; false, the rows left unfinished, where the spans do
// not cover the picture's rows in order or reach past the bytes.
bool widen_rows_in_file(
    unsigned char const* bytes, std::size_t size, rows_in_file const& rows, unsigned char* first_row, std::size_t pitch);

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
