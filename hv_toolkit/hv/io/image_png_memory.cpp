// PNG transfer through memory for every image store: pixels only, the bytes
// of each pixel handed over as they lie in the store (so a 4-byte store's
// PNG holds red and blue exchanged for other readers).
#include "hv/image/image_unified.h"

#include "hv/io/fpng.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <type_traits>
#include <vector>

namespace hv {

namespace {

// The PNG channel count for each store type: 3 for the three-byte store, 0 for the grey store,
// which both directions refuse, and 4 for every other type. Saving from a FreeImage store replaces
// this with the bitmap's own pixel size.
template <typename Impl> constexpr uint32_t png_channels()
{
    if constexpr (std::is_same<Impl, image_simple<3, unsigned char>>::value)
        return 3;
    else if constexpr (std::is_same<Impl, image_simple<1, unsigned char>>::value)
        return 0; // no PNG transfer for grey planes
    else
        return 4;
}

} // namespace

template <typename Impl> memory_plain<char> image_unified<Impl>::save_to_memory_fpng() const
{
    // The product is taken in 64 bits so that an oversized image is refused rather than wrapping:
    // 50000 × 50000 × 4 gives 10^10, above INT_MAX. An empty image gives 0 and is refused too.
    int64_t const bytes = int64_t(width()) * height() * bytes_per_pixel();
    if (bytes <= 0 || bytes > INT_MAX)
        return {};
    uint32_t channels = png_channels<Impl>();
    // A FreeImage bitmap of 1 or 2 bytes per pixel ends up here with 1 or 2 channels and is
    // refused by the next check.
    if constexpr (std::is_same<Impl, image_freeimage>::value)
        channels = uint32_t(bytes_per_pixel());
    if (channels != 3 && channels != 4)
        return {};

    int const w = width();
    int const h = height();
    size_t const row_bytes = size_t(w) * channels;
    std::vector<unsigned char> packed;
    unsigned char const* pixels = row(0);
    // Only a padded stride forces the repacking. A 3-pixel row of 3-byte pixels holds 9 bytes but
    // is stored as 12, so each row's 9 bytes are copied into a tight buffer.
    if (size_t(bytes_per_line()) != row_bytes) {
        // FreeImage pads 3-byte rows to a multiple of 4 bytes.
        packed.resize(row_bytes * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(&packed[row_bytes * size_t(y)], row(y), row_bytes);
        pixels = packed.data();
    }

    std::vector<uint8_t> png;
    // An encode that reports success but yields no bytes still counts as a failure.
    if (!fpng::fpng_encode_image_to_memory(pixels, uint32_t(w), uint32_t(h), channels, png, 0) || png.empty())
        return {};
    memory_plain<char> result;
    // The bytes go into malloc storage. A failed allocation throws, so an empty result only ever
    // means the image could not be encoded.
    result.data = static_cast<char*>(std::malloc(png.size()));
    if (!result.data)
        throw std::bad_alloc();
    std::memcpy(result.data, png.data(), png.size());
    result.size = png.size();
    return result;
}

// Decodes a PNG with fpng into a new store of this type. The image's own store is replaced only
// after the new one is built and filled; on any failure the image stays as it was.
template <typename Impl> bool image_unified<Impl>::load_from_memory_fpng(memory_plain<char> const& data)
{
    constexpr uint32_t channels = png_channels<Impl>();
    // fpng takes a 32-bit length, so larger buffers are refused.
    if (data.size == 0 || !data.data || channels == 0 || data.size > UINT32_MAX)
        return false;
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0, channels_in_file = 0;
    if (fpng::fpng_decode_memory(data.data, uint32_t(data.size), pixels, w, h, channels_in_file, channels)
        != fpng::FPNG_DECODE_SUCCESS)
        return false;
    // The store constructors take int sizes.
    if (w > uint32_t(INT_MAX) || h > uint32_t(INT_MAX))
        return false;
    std::cout << "w"
              << ": " << w << " "
              << "h"
              << ": " << h << " "
              << "channels"
              << ": " << channels_in_file << " " << std::endl;

    // Rows are stepped with the requested channel count, since that count, and not
    // channels_in_file, is the one asked of the decoder.
    size_t const row_bytes = size_t(w) * channels;
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        image_freeimage store(int(w), int(h), false);
        // FreeImage could not allocate the bitmap: the image stays as it was.
        if (store.width() != int(w) || store.height() != int(h))
            return false;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(store.data_row(int(y)), &pixels[row_bytes * y], row_bytes);
        impl = std::move(store);
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        // The store starts filled with 0xFFFFFFFF and is then overwritten row by row. isNull means
        // Qt could not allocate it.
        image_crossbreed store(int(w), int(h), pixel_argb(0xFFFFFFFFu));
        if (store.isNull())
            return false;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(store.scanLine(int(y)), &pixels[row_bytes * y], row_bytes);
        impl = store;
    } else {
        Impl store { int(w), int(h) };
        // The whole decoded buffer goes over in one copy, with none of the per-row stride handling
        // of the branches above.
        std::memcpy(store.data, pixels.data(), pixels.size());
        impl = std::move(store);
    }
    return true;
}

// Explicit instantiations for every store type, since these member templates are defined only in
// this file.
template memory_plain<char> image_unified<image_freeimage>::save_to_memory_fpng() const;
template memory_plain<char> image_unified<image_crossbreed>::save_to_memory_fpng() const;
template memory_plain<char> image_unified<image_simple<1, unsigned char>>::save_to_memory_fpng() const;
template memory_plain<char> image_unified<image_simple<3, unsigned char>>::save_to_memory_fpng() const;
template memory_plain<char> image_unified<image_simple<4, unsigned char>>::save_to_memory_fpng() const;
template bool image_unified<image_freeimage>::load_from_memory_fpng(memory_plain<char> const&);
template bool image_unified<image_crossbreed>::load_from_memory_fpng(memory_plain<char> const&);
template bool image_unified<image_simple<1, unsigned char>>::load_from_memory_fpng(memory_plain<char> const&);
template bool image_unified<image_simple<3, unsigned char>>::load_from_memory_fpng(memory_plain<char> const&);
template bool image_unified<image_simple<4, unsigned char>>::load_from_memory_fpng(memory_plain<char> const&);

} // namespace hv
