#pragma once
// The decoding of an image file's bytes by the image libraries (FreeImage,
// its camera RAW plugin on LibRaw, libjpeg and libtiff). The loader runs it
// only inside the decoder process (hv/io/decoder/program_side.h), and only on
// bytes that passed the checks of hv/io/image_file_check.h: a library reader
// that crashes, hangs or floods there costs that process, not the program.
#include "hv/image/image_freeimage.h"
#include "hv/io/image_file_check.h"
#include "hv/io/tiff_decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hv {

// The FreeImage format the bytes' content names, the camera RAW plugin's
// included (LibRaw reads the file to decide); -1 for none.
int image_content_format(unsigned char const* data, std::size_t size);

// The frame a camera RAW file states, as LibRaw processes it (pixels that
// are not square stretched to the aspect the file states); zero when it
// reads none.
struct raw_frame {
    uint64_t width = 0;
    uint64_t height = 0;
};
raw_frame raw_stated_frame(unsigned char const* data, std::size_t size);

struct decoded_image {
    // damaged, unsupported (pixels of a size the toolkit has no store for)
    // or too_large (no memory for the working pixels); none when decoded.
    image_refusal refusal = image_refusal::none;
    // The decoder's bits per pixel in whole bytes, as the loader reports a
    // size it does not take.
    unsigned bits = 0;
    // The working pixels, row 0 at the top: 4-byte B, G, R, A, or 16-bit R,
    // G, B, A words; the bitmap carries the metadata and resolution the
    // library's reader gave its own.
    image_freeimage pixels;
    // The embedded ICC profile's bytes as the file holds them; empty when it
    // has none.
    std::vector<unsigned char> icc_profile;
    // Where the rows lie in the file, when `pixels` holds none of them (it
    // is the picture's header, of its size and type, with its metadata).
    std::optional<rows_in_file> in_file;
};

// The most bytes of working pixels decode_image makes of a picture stated as
// width by height in this format: 4 a pixel where the format's reader makes
// 8-bit samples alone or the file states samples of 8 bits or fewer
// (sample_bits, 0 where it is not known), else 8.
uint64_t widest_working_pixels(int format, uint64_t width, uint64_t height, unsigned sample_bits = 0);

// format is the verdict's; undefined_rows the rows at the top the reader
// fills from memory it never wrote, which are cleared. Where rows_may_stay
// and they lie in the file as its working pixels take them but for their
// alpha and byte order (tiff16_rows_in_file), they are left there.
decoded_image decode_image(
    unsigned char const* data, std::size_t size, int format, uint64_t undefined_rows, bool rows_may_stay = false);

} // namespace hv
