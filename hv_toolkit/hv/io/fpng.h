#pragma once
// The toolkit's fast PNG road: 8-bit images of 3 or 4 channels encoded to a
// file or to memory and decoded from memory, rows packed without padding.
// Bytes pass through unchanged: a pixel's first three bytes are written as
// red, green and blue, whatever the caller's store holds there. Encoding runs
// on libpng's write API (so that the fast mode can choose its filter and
// deflate level), decoding on libpng's simplified API, which reads any PNG.
#include <cstdint>
#include <vector>

namespace fpng {

enum : uint32_t {
    // Smaller files at several times the encoding time.
    FPNG_ENCODE_SLOWER = 1,
};

enum : int {
    FPNG_DECODE_SUCCESS = 0,
    FPNG_DECODE_INVALID_ARG = 1,
    FPNG_DECODE_FAILED = 2,
};

bool fpng_encode_image_to_memory(void const* image, uint32_t width, uint32_t height, uint32_t channels,
    std::vector<uint8_t>& out, uint32_t flags = 0);

bool fpng_encode_image_to_file(
    char const* path, void const* image, uint32_t width, uint32_t height, uint32_t channels, uint32_t flags = 0);

// Decodes any 8- or 16-bit PNG into `desired_channels` (3 or 4) 8-bit
// channels; `channels_in_file` tells what the file held (1 to 4). Returns
// FPNG_DECODE_SUCCESS or an error code; `out` is only filled on success.
int fpng_decode_memory(void const* data, uint32_t size, std::vector<uint8_t>& out, uint32_t& width, uint32_t& height,
    uint32_t& channels_in_file, uint32_t desired_channels);

} // namespace fpng
