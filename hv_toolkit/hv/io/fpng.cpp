/*
 * Wraps libpng behind the fpng interface. Encoding checks the size, then drives libpng's write API
 * row by row into a vector through a write callback; the file variant encodes to memory first and
 * then writes the whole buffer. Decoding uses libpng's simplified read API and bounds the decoded
 * size before allocating. When three channels are asked of a file with alpha, it reads RGBA and
 * repacks the result.
 */
#include "hv/io/fpng.h"

#include "hv/io/atomic_file.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace fpng {

namespace {

// The largest decoded image accepted: the caller's buffers are addressed with
// 32-bit sizes.
constexpr uint64_t max_image_bytes = std::numeric_limits<uint32_t>::max();

// Refuses dimensions PNG cannot hold (2^31-1 at most) and packed sizes above max_image_bytes; the
// product is taken in 64 bits so it cannot wrap. Example: 32768 x 32768 x 4 is 2^32, one over the
// bound, so it is refused, while 32768 x 32767 x 4 passes.
bool valid_size(uint32_t width, uint32_t height, uint32_t channels)
{
    return (channels == 3 || channels == 4) && width > 0 && height > 0 && width <= PNG_UINT_31_MAX
        && height <= PNG_UINT_31_MAX && uint64_t(width) * height * channels <= max_image_bytes;
}

// This is the write callback, and its I/O pointer is the vector set in encode(). A failed
// allocation becomes png_error, which jumps to encode()'s setjmp branch, so no C++ exception
// propagates through libpng.
void append_to_vector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void no_flush(png_structp) { }

// The fast mode (flags 0) filters every row with SUB and deflates at level 1:
// several times faster than libpng's default of adaptive filters at level 6,
// which the slower mode keeps for smaller files. No colour chunk is written:
// the bytes are the caller's, whatever they stand for.
bool encode(
    void const* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t flags, std::vector<uint8_t>& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any later png_error, including one from append_to_vector, returns here with a nonzero value;
    // out is cleared so a partial stream is never handed back.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, no_flush);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!(flags & FPNG_ENCODE_SLOWER)) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
    }
    png_write_info(png, info);
    auto const* row = static_cast<png_const_bytep>(pixels);
    size_t const row_bytes = size_t(width) * channels;
    for (uint32_t y = 0; y < height; ++y, row += row_bytes)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool fpng_encode_image_to_memory(
    void const* pixels, uint32_t width, uint32_t height, uint32_t channels, std::vector<uint8_t>& out, uint32_t flags)
{
    if (!pixels || !valid_size(width, height, channels))
        return false;
    return encode(pixels, width, height, channels, flags, out);
}

bool fpng_encode_image_to_file(
    char const* path, void const* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t flags)
{
    std::vector<uint8_t> png;
    // The PNG is built in memory first, so no file is opened when encoding fails.
    if (!path || !fpng_encode_image_to_memory(pixels, width, height, channels, png, flags))
        return false;
    hv::atomic_file file(QString::fromUtf8(path));
    // This is true only when opening, a full-length write and the commit all succeed; a short
    // write skips the commit.
    return file.open()
        && file.device().write(reinterpret_cast<char const*>(png.data()), qint64(png.size())) == qint64(png.size())
        && file.commit();
}

int fpng_decode_memory(void const* data, uint32_t size, std::vector<uint8_t>& out, uint32_t& width, uint32_t& height,
    uint32_t& channels_in_file, uint32_t desired_channels)
{
    width = height = channels_in_file = 0;
    if (!data || size == 0 || (desired_channels != 3 && desired_channels != 4))
        return FPNG_DECODE_INVALID_ARG;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return FPNG_DECODE_FAILED;
    uint32_t const file_channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // Alpha is dropped, not composited, when three channels are asked of a
    // file with alpha: the colour bytes come back as they were written.
    bool const strip_alpha = desired_channels == 3 && (image.format & PNG_FORMAT_FLAG_ALPHA);
    // With alpha to strip, libpng is asked for RGBA and the alpha bytes are dropped afterwards;
    // otherwise libpng converts straight to the requested layout, grey to RGB for instance.
    uint32_t const read_channels = strip_alpha ? 4 : desired_channels;
    image.format = read_channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    uint64_t const pixel_count = uint64_t(image.width) * image.height;
    if (pixel_count == 0 || pixel_count * read_channels > max_image_bytes) {
        png_image_free(&image);
        return FPNG_DECODE_FAILED;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(pixel_count * read_channels));
    // Row stride 0 asks for packed rows, which matches the buffer's size.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return FPNG_DECODE_FAILED;
    }
    if (strip_alpha) {
        // This packs RGBA into RGB in place, front to back, so pixel 2 moves from bytes 8..10 to
        // 6..8. The ranges overlap, hence memmove, but since 3i <= 4i no unmoved pixel is
        // overwritten.
        for (size_t i = 0; i < pixel_count; ++i)
            std::memmove(&pixels[3 * i], &pixels[4 * i], 3);
        pixels.resize(static_cast<size_t>(pixel_count * 3));
    }
    width = image.width;
    height = image.height;
    channels_in_file = file_channels;
    // The outputs are set only after success; a failure leaves out untouched.
    out.swap(pixels);
    return FPNG_DECODE_SUCCESS;
}

} // namespace fpng
