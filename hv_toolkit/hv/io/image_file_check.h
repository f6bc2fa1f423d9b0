#pragma once
// Our own reading of an image file's structure before the image library sees
// it: which of the supported formats the content holds, and whether a sound
// file of that format could be these bytes. The library's readers on this
// platform crash, hang or fill memory on files that fail these checks, so
// such files are refused first.
#include <cstddef>
#include <cstdint>

namespace hv {

struct jpeg_layout;

// Why a file did not become an image.
enum class image_refusal {
    none,
    // It cannot be opened or read, or it is not a regular file.
    unreadable,
    empty,
    // No supported image format holds these bytes.
    not_an_image,
    // An image of a kind the loader does not read (pictures of fewer than
    // 8 bits per pixel, codings the library lacks).
    unsupported,
    // Its structure is broken, or it states more pixels than it holds.
    damaged,
    // Its stated size does not fit in memory.
    too_large,
    // The program's image decoder is missing or broken: no file can be
    // decoded.
    no_decoder,
    // The system forbids the program to read its image decoder's memory,
    // where each picture's pixels are: no file can be decoded.
    decoder_memory_unreadable,
};

struct image_file_verdict {
    // The FreeImage format the bytes are decoded as; -1 when refused.
    int format = -1;
    image_refusal refusal = image_refusal::not_an_image;
    // Rows at the top that the library's reader fills from memory it never
    // wrote; the loader clears them.
    uint64_t undefined_rows = 0;
    // The picture the file states, which bounds its decoding; zero where
    // the checks leave the file to a reader of the toolkit's own.
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits = 0;
    // The bits of each sample, where the checks read them from the header
    // (a PNG's depth); 0 where they do not.
    unsigned sample_bits = 0;
    // The bytes the library's reader takes in: all of them, unless the checks
    // found some withheld from it or lying past the file's end marker.
    uint64_t read_bytes = UINT64_MAX;
    // Its metadata passes the bound of png_chunks.h: ExifTool, which would
    // hold all of it, is not asked for its tags.
    bool metadata_past_bound = false;
};

// `content_format` is what the library's detection finds in the bytes (-1
// for nothing), `name_format` what the file's name says. The name only counts
// for formats without a signature, and then the content must have that
// format's layout.
image_file_verdict check_image_file(
    unsigned char const* data, size_t size, int content_format, int name_format);

// What the checks make of a JPEG's layout, wherever its bytes lie.
image_refusal check_jpeg_layout(jpeg_layout const& layout);

} // namespace hv
