/*
 * Checks the text forms of 128- and 256-bit integer registers. Each 32-bit lane is shown as its
 * four bytes in memory order in hex, then all lanes follow as unsigned decimals. The labelled form
 * puts "name: " in front and ends with a space. The 256-bit helpers are compiled for AVX2 and are
 * called only when the processor has it.
 */
#include "hv/effects/simd_print.h"
#include "support/effect_reference.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

TEST(simd_print, lanes_show_bytes_in_memory_order_then_unsigned_values)
{
    // Lane value 1 is stored little-endian as bytes 01 00 00 00, so its hex group reads 0x01000000
    // while its decimal part reads 1.
    EXPECT_EQ(stringify_m128i(_mm_setr_epi32(1, 2, 3, 4)), "0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4");
    // Lanes print unsigned, so -1 shows as 4294967295, and 0x12345678 reads byte by byte as
    // 0x78563412.
    EXPECT_EQ(stringify_m128i(_mm_setr_epi32(-1, 0x12345678, 0, 255)),
        "0xFFFFFFFF,0x78563412,0x00000000,0xFF000000 4294967295,305419896,0,255");
    EXPECT_EQ(stringify_m128i("acc", _mm_setzero_si128()), "acc: 0x00000000,0x00000000,0x00000000,0x00000000 0,0,0,0 ");
    // stream_capture redirects std::cout so the printed line, newline included, can be compared.
    tw_test::stream_capture out(std::cout);
    print_m128i(_mm_setr_epi32(1, 2, 3, 4));
    EXPECT_EQ(out.text.str(), "0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4\n");
}

// 256-bit registers exist only in code built for AVX2.
__attribute__((target("avx2"))) std::string zero_m256i_text(bool labelled)
{
    return labelled ? stringify_m256i("v", _mm256_setzero_si256()) : stringify_m256i(_mm256_setzero_si256());
}

__attribute__((target("avx2"))) std::string counting_m256i_text()
{
    return stringify_m256i(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, -1));
}

TEST(simd_print, wide_registers_show_eight_lanes)
{
    // Skipping keeps the AVX2-compiled helpers from running on a processor without those
    // instructions.
    if (!tw_test::cpu_has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::string const zero_group = "0x00000000";
    std::string hex = zero_group;
    for (int i = 1; i < 8; ++i)
        hex += "," + zero_group;
    EXPECT_EQ(zero_m256i_text(false), hex + " 0,0,0,0,0,0,0,0");
    EXPECT_EQ(zero_m256i_text(true), "v: " + hex + " 0,0,0,0,0,0,0,0 ");
    EXPECT_EQ(counting_m256i_text(),
        "0x00000000,0x01000000,0x02000000,0x03000000,0x04000000,0x05000000,0x06000000,0xFFFFFFFF "
        "0,1,2,3,4,5,6,4294967295");
}

} // namespace
