#pragma once
// BMP files laid out by hand, for the headers, codings and colour masks no
// writer here makes.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace tw_test {

struct bmp_spec {
    // The info header's size: 40, 52, 56, 108 or 124 for Windows' versions,
    // 16 to 64 for OS/2 2.x.
    uint32_t header = 124;
    unsigned bits = 32;
    unsigned compression = 3;
    unsigned planes = 1;
    // Red, green, blue and alpha, where the header has room for them, and
    // after the first version's 40 bytes for the bit-field codings.
    std::array<uint32_t, 4> masks {};
    int width = 1;
    // Rows of `width` pixel values, the top row first.
    std::vector<uint32_t> pixels;
    bool top_down = false;
};

QByteArray bmp_file(bmp_spec const& spec);

} // namespace tw_test
