/*
 * Tests fpng's encoding to and decoding from memory, the channel conversion its decoder does, its
 * refusal of bad arguments and damaged data, and a file it writes being read by Qt. Pixels come
 * from seeded noise, so every run sees the same bytes and a failing case can be repeated.
 */
#include "hv/io/fpng.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Fills n bytes from a Mersenne Twister with the given seed, keeping the low eight bits of each
// draw; the same seed always gives the same bytes.
std::vector<uint8_t> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

} // namespace

// Every byte comes back, including colour under fully transparent alpha, in
// both encoding modes and for odd sizes.
TEST(fpng, memory_round_trip_keeps_every_byte)
{
    struct shape {
        uint32_t w, h, channels, flags;
    };
    for (shape s : { shape { 1, 1, 3, 0 }, shape { 3, 2, 4, 0 }, shape { 37, 11, 3, fpng::FPNG_ENCODE_SLOWER },
             shape { 64, 33, 4, fpng::FPNG_ENCODE_SLOWER }, shape { 513, 7, 4, 0 } }) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.channels << " flags " << s.flags);
        // The seed follows from the shape, so each shape has its own bytes: 37 by 11 gives 37 * 31
        // + 11 = 1158. The size is worked out in size_t.
        auto const pixels = noise(size_t(s.w) * s.h * s.channels, s.w * 31 + s.h);
        std::vector<uint8_t> png;
        ASSERT_TRUE(fpng::fpng_encode_image_to_memory(pixels.data(), s.w, s.h, s.channels, png, s.flags));
        std::vector<uint8_t> back;
        uint32_t w = 0, h = 0, c = 0;
        // The last argument is the channel count wanted in `back`; `c` is set to the count stored
        // in the file.
        ASSERT_EQ(fpng::fpng_decode_memory(png.data(), uint32_t(png.size()), back, w, h, c, s.channels),
            fpng::FPNG_DECODE_SUCCESS);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        EXPECT_EQ(c, s.channels);
        EXPECT_EQ(back, pixels);
    }
}

TEST(fpng, other_channel_counts_are_converted_on_decode)
{
    std::vector<uint8_t> const rgba = { 10, 20, 30, 0, 40, 50, 60, 255 };
    std::vector<uint8_t> png;
    ASSERT_TRUE(fpng::fpng_encode_image_to_memory(rgba.data(), 2, 1, 4, png));
    std::vector<uint8_t> rgb;
    uint32_t w, h, c;
    // Asking for three channels from a four-channel file gives three bytes per pixel, while `c`
    // still reports the four stored.
    ASSERT_EQ(fpng::fpng_decode_memory(png.data(), uint32_t(png.size()), rgb, w, h, c, 3), 0);
    EXPECT_EQ(c, 4u);
    EXPECT_EQ(rgb, (std::vector<uint8_t> { 10, 20, 30, 40, 50, 60 })); // alpha dropped, not composited

    // The same two pixels, encoded again without alpha, come back with alpha 255 when four
    // channels are asked for.
    ASSERT_TRUE(fpng::fpng_encode_image_to_memory(rgb.data(), 2, 1, 3, png));
    std::vector<uint8_t> opaque;
    ASSERT_EQ(fpng::fpng_decode_memory(png.data(), uint32_t(png.size()), opaque, w, h, c, 4), 0);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(opaque, (std::vector<uint8_t> { 10, 20, 30, 255, 40, 50, 60, 255 }));
}

TEST(fpng, refuses_bad_arguments_and_broken_data)
{
    std::vector<uint8_t> const pixels(64, 7);
    std::vector<uint8_t> png;
    // Two channels, a zero width and null pixels are each refused before anything is written.
    EXPECT_FALSE(fpng::fpng_encode_image_to_memory(pixels.data(), 4, 4, 2, png));
    EXPECT_FALSE(fpng::fpng_encode_image_to_memory(pixels.data(), 0, 4, 4, png));
    EXPECT_FALSE(fpng::fpng_encode_image_to_memory(nullptr, 4, 4, 4, png));

    // Noise hardly compresses, so most of the file is image data and the middle byte flipped on
    // the next lines lies in it.
    auto const busy = noise(64 * 64 * 4, 3);
    ASSERT_TRUE(fpng::fpng_encode_image_to_memory(busy.data(), 64, 64, 4, png));
    // `out` is filled beforehand so that the loop can check that a failed decode leaves it as it
    // was.
    std::vector<uint8_t> out = { 1, 2, 3 };
    uint32_t w, h, c;
    auto truncated = png;
    truncated.resize(truncated.size() / 2);
    auto flipped = png;
    flipped[flipped.size() / 2] ^= 0x55;
    // The third input has no PNG signature at all: a hundred zero bytes.
    for (auto const& bad : { truncated, flipped, std::vector<uint8_t>(100, 0) }) {
        EXPECT_NE(fpng::fpng_decode_memory(bad.data(), uint32_t(bad.size()), out, w, h, c, 4), 0);
        EXPECT_EQ(out, (std::vector<uint8_t> { 1, 2, 3 }));
    }
    // Two output channels and a length of zero are refused even though the data is sound.
    EXPECT_NE(fpng::fpng_decode_memory(png.data(), uint32_t(png.size()), out, w, h, c, 2), 0);
    EXPECT_NE(fpng::fpng_decode_memory(png.data(), 0, out, w, h, c, 4), 0);
}

// What the file road writes is a PNG that another reader sees with the first
// three bytes of each pixel as red, green and blue.
TEST(fpng, file_is_read_by_qt)
{
    QTemporaryDir dir;
    auto const pixels = noise(5 * 3 * 4, 9);
    // fpng takes a narrow path, so Qt's path is handed over as UTF-8.
    QByteArray const path = dir.filePath("x.png").toUtf8();
    ASSERT_TRUE(fpng::fpng_encode_image_to_file(path.constData(), pixels.data(), 5, 3, 4));
    QImage const image(QString::fromUtf8(path));
    ASSERT_EQ(image.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Each pixel takes four bytes in row order: x 2, y 1 starts at (1 * 5 + 2) * 4 = 28.
            uint8_t const* p = &pixels[(y * 5 + x) * 4];
            EXPECT_EQ(image.pixel(x, y), qRgba(p[0], p[1], p[2], p[3])) << x << "," << y;
        }
    // The folder does not exist, so the file cannot be made and the call returns false.
    EXPECT_FALSE(
        fpng::fpng_encode_image_to_file(dir.filePath("missing/x.png").toUtf8().constData(), pixels.data(), 5, 3, 4));
}
