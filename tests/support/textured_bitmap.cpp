/*
 * Fills a newly allocated 16-bit FreeImage bitmap, scanline by scanline, with a linear
 * congruential noise whose high half is XORed with a ramp over sample index and row.
 */
#include "support/textured_bitmap.h"

#include <cstdint>

namespace tw_test {

FIBITMAP* textured_16(FREE_IMAGE_TYPE type, int w, int h, unsigned seed)
{
    FIBITMAP* dib = FreeImage_AllocateT(type, w, h);
    // Null when allocation fails; otherwise the caller owns the bitmap.
    if (!dib)
        return nullptr;
    int const channels = type == FIT_RGBA16 ? 4 : 3;
    uint32_t noise = seed;
    for (int y = 0; y < h; ++y) {
        auto* words = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(dib, y));
        for (int i = 0; i < w * channels; ++i) {
            noise = noise * 1664525u + 1013904223u;
            words[i] = uint16_t((noise >> 16) ^ uint32_t(i * 97 + y * 389));
        }
    }
    return dib;
}

} // namespace tw_test
