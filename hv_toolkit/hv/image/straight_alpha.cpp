/*
 * Undoes premultiplied alpha in place on 8-bit or 16-bit four-channel images, one band of rows per
 * worker. Opaque pixels are skipped.
 */
#include "hv/image/straight_alpha.h"

#include "hv/core/assert.h"
#include "hv/image/image_threaded_process.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace hv {

namespace {

// Four channels a pixel, alpha last.
template <typename Channel> void straighten_row(Channel* pixel, int width)
{
    constexpr uint32_t max = std::numeric_limits<Channel>::max();
    for (int x = 0; x < width; ++x, pixel += 4) {
        // Example with 8-bit channels: alpha 128 and colour 64 give (64×255+64)/128 = 128; colour
        // 200 gives 398, clamped to 255.
        uint32_t const alpha = pixel[3];
        if (alpha == max)
            continue;
        for (int c = 0; c < 3; ++c)
            pixel[c]
                = alpha == 0 ? 0 : Channel(std::min<uint64_t>(max, (uint64_t(pixel[c]) * max + alpha / 2) / alpha));
    }
}

} // namespace

void straighten_alpha(image_freeimage& image)
{
    // The pixel size picks the channel type: 8 bytes means four 16-bit words.
    int const bytes = image.bytes_per_pixel();
    assert_check(bytes == 4 || bytes == 8, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes==4||bytes==8");
    int const width = image.width();
    // Each worker gets a half-open range of rows; rows are independent, so bands never touch the
    // same bytes.
    loops::run_row_bands(image.height(), int64_t(width) * image.height(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            if (bytes == 8)
                straighten_row(reinterpret_cast<uint16_t*>(image.data_row(y)), width);
            else
                straighten_row(image.data_row(y), width);
        }
    });
}

} // namespace hv
