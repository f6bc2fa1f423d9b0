/*
 * Pins down the memory layout of pixel types. A pixel_argb lies in memory as blue, green, red,
 * alpha, the same bytes as a four-channel pixel built in that order. A three-channel pixel keeps
 * its first argument in its first byte.
 */
#include "hv/image/pixel.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(pixel, argb_bytes_in_memory_are_bgra)
{
    unsigned char buffer[4] = {1, 2, 3, 4};
    auto& p = *reinterpret_cast<hv::pixel_argb*>(buffer);
    p = hv::pixel_argb(0xFF000000u);
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0xFF);

    hv::pixel<4, unsigned char> bgra(0x11, 0x22, 0x33, 0x44);
    hv::pixel_argb same;
    // Bytes 11, 22, 33, 44 read back as 0x44332211, so the first byte is blue and the last is
    // alpha.
    std::memcpy(static_cast<void*>(&same), &bgra, 4);
    EXPECT_EQ(same.value, 0x44332211u);
    EXPECT_EQ(same.a(), 0x44);
    EXPECT_EQ(same.r(), 0x33);
    EXPECT_EQ(same.g(), 0x22);
    EXPECT_EQ(same.b(), 0x11);
}

TEST(pixel, three_channels_keep_red_first)
{
    hv::pixel<3, unsigned char> rgb(10, 20, 30);
    auto const* bytes = reinterpret_cast<unsigned char const*>(&rgb);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[2], 30);
    // The four-argument constructor takes a, r, g, b, which fill the value from the high byte
    // down.
    EXPECT_EQ(hv::pixel_argb(0x80, 1, 2, 3).value, 0x80010203u);
}
