/*
 * Encodes 8-bit RGB or RGBA pixel buffers to PNG, in memory or to a file, and decodes PNG data
 * from memory, all through libpng's simplified png_image API. Both encoders check their arguments
 * and fill the image description through describe. The decoder begins the read, chooses an output
 * format of 3 or 4 channels, checks the size and then finishes the read. Every path that begins a
 * png_image frees it before returning.
 */
#include "hv/fpng.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace fpng {

namespace {

// The largest decoded image accepted: the caller's buffers are addressed with
// 32-bit sizes.
constexpr uint64_t max_image_bytes = std::numeric_limits<uint32_t>::max();

bool describe(png_image& image, uint32_t width, uint32_t height, uint32_t channels, uint32_t flags)
{
    // Rejects zero sizes, dimensions above PNG's 31-bit limit and any image over 4 GiB. For
    // example, 65536 × 65536 × 4 bytes is 2^34, which is too large.
    if ((channels != 3 && channels != 4) || width == 0 || height == 0 || width > PNG_UINT_31_MAX ||
        height > PNG_UINT_31_MAX || uint64_t(width) * height * channels > max_image_bytes)
        return false;
    // Zeroes every field, including libpng's opaque pointer, before the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Fast compression unless FPNG_ENCODE_SLOWER is set.
    image.flags = (flags & FPNG_ENCODE_SLOWER) ? 0 : PNG_IMAGE_FLAG_FAST;
    return true;
}

} // namespace

bool fpng_encode_image_to_memory(void const* pixels, uint32_t width, uint32_t height, uint32_t channels,
                                 std::vector<uint8_t>& out, uint32_t flags)
{
    png_image image;
    if (!pixels || !describe(image, width, height, channels, flags))
        return false;
    // Compressed data never exceeds this bound, so one pass suffices.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    out.resize(size);
    // The size is passed in as the buffer's capacity and comes back as the bytes actually written.
    // A row stride of 0 means tightly packed rows.
    int const ok = png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr);
    png_image_free(&image);
    if (!ok) {
        out.clear();
        return false;
    }
    // Trims the buffer from the bound down to the real length.
    out.resize(size);
    return true;
}

bool fpng_encode_image_to_file(char const* path, void const* pixels, uint32_t width, uint32_t height,
                               uint32_t channels, uint32_t flags)
{
    png_image image;
    if (!path || !pixels || !describe(image, width, height, channels, flags))
        return false;
    // libpng removes a partly written file itself when the write fails.
    int const ok = png_image_write_to_file(&image, path, 0, pixels, 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

int fpng_decode_memory(void const* data, uint32_t size, std::vector<uint8_t>& out, uint32_t& width,
                       uint32_t& height, uint32_t& channels_in_file, uint32_t desired_channels)
{
    // Zeroed first, so every failure reports zero dimensions; `out` is left untouched on failure.
    width = height = channels_in_file = 0;
    if (!data || size == 0 || (desired_channels != 3 && desired_channels != 4))
        return FPNG_DECODE_INVALID_ARG;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return FPNG_DECODE_FAILED;
    // The file's own channel count, which is 1 or 2 for grey files.
    uint32_t const file_channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // Alpha is dropped, not composited, when three channels are asked of a
    // file with alpha: the colour bytes come back as they were written.
    bool const strip_alpha = desired_channels == 3 && (image.format & PNG_FORMAT_FLAG_ALPHA);
    // Alpha cannot be dropped inside libpng without compositing, so RGBA is read and compacted
    // afterwards.
    uint32_t const read_channels = strip_alpha ? 4 : desired_channels;
    image.format = read_channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    uint64_t const pixel_count = uint64_t(image.width) * image.height;
    // A file whose pixels would exceed 4 GiB is rejected before allocation.
    if (pixel_count == 0 || pixel_count * read_channels > max_image_bytes) {
        png_image_free(&image);
        return FPNG_DECODE_FAILED;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(pixel_count * read_channels));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return FPNG_DECODE_FAILED;
    }
    if (strip_alpha) {
        for (size_t i = 0; i < pixel_count; ++i)
            std::memmove(&pixels[3 * i], &pixels[4 * i], 3);
        pixels.resize(static_cast<size_t>(pixel_count * 3));
    }
    width = image.width;
    height = image.height;
    channels_in_file = file_channels;
    // `out` receives the pixels only here, on success.
    out.swap(pixels);
    return FPNG_DECODE_SUCCESS;
}

} // namespace fpng
