#pragma once
// BMP files in the decoder. FreeImage's reader on this platform takes only
// the first version of Windows' info header, reads every 16-bit picture as
// 5-5-5 or 5-6-5 and every 32-bit one as 8-bit B, G, R, A whatever its colour
// masks say, and gives up on a run-length picture whose last row ends in an
// end-of-line before the end of the bitmap, as most writers end it. So
// bit-field pixels are decoded here, and every other BMP reaches FreeImage's
// reader in the form it reads.
#include "hv/image/image_freeimage.h"

#include <QByteArray>

#include <cstddef>

namespace hv {

enum class bmp_decode_outcome {
    decoded,
    // No bit-field pixels: FreeImage's reader decodes it.
    not_handled,
    // Its masks or planes are not a sound file's, or its rows are not all
    // there.
    damaged,
    no_memory,
};

struct bmp_decoded {
    bmp_decode_outcome outcome = bmp_decode_outcome::not_handled;
    image_freeimage pixels;
};

// 16-bit pixels, and 32-bit ones with colour masks, row 0 at the top: each
// channel scaled from its mask's width to the full range, into 8-bit B, G,
// R, A, or into 16-bit R, G, B, A words where a mask is wider than 8 bits;
// opaque where the header has no alpha mask. The bitmap carries the file's
// resolution, as FreeImage's reader gives it.
bmp_decoded decode_bmp_bit_fields(unsigned char const* bytes, std::size_t size);

// The bytes as FreeImage's reader takes them: a later version's info header,
// or an OS/2 2.x one, as the first version's 40 bytes (and the colour masks
// after them), and the end-of-line that closes a run-length picture's last
// row made its end-of-bitmap, which changes no pixel.
QByteArray bmp_for_freeimage(QByteArray const& bytes);

// FreeImage's reader takes the fourth byte of 32-bit pixels without colour
// masks for alpha, but many writers leave it zero: where the header states
// no alpha mask and every pixel's fourth byte is zero, the decoded B, G, R, A
// pixels are made opaque, as browsers show such a file.
void bmp_unstated_alpha_made_opaque(unsigned char const* bytes, std::size_t size, FIBITMAP* decoded);

} // namespace hv
