#include "hv/lut/lut_grading.h"

#include "hv/core/simd_availability.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using color = hv::lut_rgba_variable::color;

std::vector<hv::lut_grading_path> table_paths()
{
    std::vector<hv::lut_grading_path> paths{hv::lut_grading_path::baseline};
    if (simd_availability::instance().avx2)
        paths.push_back(hv::lut_grading_path::avx2);
    return paths;
}

std::vector<hv::lut_grading_path> all_paths()
{
    std::vector<hv::lut_grading_path> paths{hv::lut_grading_path::reference};
    for (auto p : table_paths())
        paths.push_back(p);
    return paths;
}

std::string name_of(hv::lut_grading_path p)
{
    switch (p) {
    case hv::lut_grading_path::reference:
        return "reference";
    case hv::lut_grading_path::baseline:
        return "baseline";
    case hv::lut_grading_path::avx2:
        return "avx2";
    case hv::lut_grading_path::automatic:
        break;
    }
    return "automatic";
}

// Every 24-bit colour once, with alphas that vary so that a kept alpha shows.
std::vector<hv::pixel_argb> every_colour()
{
    std::vector<hv::pixel_argb> pixels(1u << 24);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = hv::pixel_argb(((i * 7u) & 0xFFu) << 24 | i);
    return pixels;
}

// Irregular node values, some outside 0..1 and a few not finite, as a LUT
// read from a file may hold.
hv::lut_rgba_variable wild_lut(unsigned edge)
{
    hv::lut_rgba_variable lut(edge, false);
    for (std::size_t i = 0; i < lut.nodes.size(); ++i) {
        unsigned const k = static_cast<unsigned>(i) * 2654435761u;
        auto v = [k](int shift) { return (int((k >> shift) % 1400) - 200) / 1000.0f; };
        lut.nodes[i] = color(v(0), v(7), v(14), v(21));
    }
    lut.nodes[lut.index(0, 1, 2)][1] = std::numeric_limits<float>::quiet_NaN();
    lut.nodes[lut.index(1, 1, 1)][2] = std::numeric_limits<float>::infinity();
    lut.nodes[lut.index(1, 0, 1)][0] = -std::numeric_limits<float>::infinity();
    return lut;
}

} // namespace

TEST(lut_grading, channel_rule_rounds_and_saturates)
{
    struct {
        float v;
        int byte;
    } const cases[] = {
        {0.0f, 0},     {1.0f, 255},   {0.5f, 128},  // 127.5 + 0.5 truncated
        {0.4980392f, 127}, {1.0f / 255.0f, 1}, {254.5f / 255.0f, 255},
        {1.5f, 255},   // wrapped to 127 before the saturation was added
        {1.0039216f, 255}, {-0.002f, 0}, {-0.5f, 0}, {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(int(hv::lut_grade_channel(c.v)), c.byte) << c.v;
}

// The identity LUT through sample8 and the rule returns every colour
// unchanged and opaque, on every path.
TEST(lut_grading, identity_returns_every_colour)
{
    hv::lut_rgba_variable const identity(17, true);
    std::vector<hv::pixel_argb> const original = every_colour();
    for (auto path : all_paths()) {
        hv::lut_grading const grading(identity, path);
        ASSERT_EQ(grading.path(), path);
        std::vector<hv::pixel_argb> pixels = original;
        grading.apply(pixels.data(), pixels.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i].value != (original[i].value | 0xFF000000u);
        EXPECT_EQ(wrong, 0u) << name_of(path);
    }
}

// The table kernels give the reference's bytes for every colour, also where
// nodes lie outside 0..1 or are not finite.
TEST(lut_grading, table_paths_match_reference_bit_for_bit)
{
    hv::lut_rgba_variable const lut = wild_lut(17);
    std::vector<hv::pixel_argb> expected = every_colour();
    hv::lut_grading(lut, hv::lut_grading_path::reference).apply(expected.data(), expected.size());
    for (auto path : table_paths()) {
        std::vector<hv::pixel_argb> pixels = every_colour();
        hv::lut_grading(lut, path).apply(pixels.data(), pixels.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i].value != expected[i].value;
        EXPECT_EQ(wrong, 0u) << name_of(path);
    }
    // Graded images keep each pixel's own alpha, on every path.
    std::vector<hv::pixel_argb> const original = every_colour();
    for (auto path : all_paths()) {
        std::vector<hv::pixel_argb> pixels = original;
        hv::lut_grading(lut, path).apply_keeping_alpha(pixels.data(), pixels.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i].value != ((expected[i].value & 0x00FFFFFFu) | (original[i].value & 0xFF000000u));
        EXPECT_EQ(wrong, 0u) << name_of(path);
    }

    // The preview's grading: single precision on the AVX2 path, so a channel
    // whose value lies within a rounding error of a half may round the other
    // way; never further than that, and alpha kept.
    std::vector<hv::pixel_argb> shown(original.size());
    hv::lut_grading(lut).apply_for_display(original.data(), shown.data(), shown.size());
    std::size_t off_by_more = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        uint32_t const exact = (expected[i].value & 0x00FFFFFFu) | (original[i].value & 0xFF000000u);
        for (int shift = 0; shift < 32; shift += 8)
            off_by_more += std::abs(int((shown[i].value >> shift) & 0xFF) - int((exact >> shift) & 0xFF))
                > (shift < 24 ? 1 : 0);
    }
    EXPECT_EQ(off_by_more, 0u);

    // Other edges, on a lattice of colours that crosses every cell boundary.
    for (unsigned edge : {2u, 3u, 5u, 33u}) {
        hv::lut_rgba_variable const other = wild_lut(edge);
        std::vector<hv::pixel_argb> colours;
        for (int r = 0; r < 256; r += 3)
            for (int g = 1; g < 256; g += 5)
                for (int b = 0; b < 256; ++b)
                    colours.push_back(hv::pixel_argb(0, r, g, b));
        colours.push_back(hv::pixel_argb(0xFFFFFFFFu));
        std::vector<hv::pixel_argb> reference = colours;
        for (auto& p : reference)
            p = hv::lut_grade_pixel(other, p);
        for (auto path : table_paths()) {
            std::vector<hv::pixel_argb> pixels = colours;
            hv::lut_grading(other, path).apply(pixels.data(), pixels.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                wrong += pixels[i].value != reference[i].value;
            EXPECT_EQ(wrong, 0u) << name_of(path) << " edge " << edge;
        }
    }
}

TEST(lut_grading, corners_take_the_corner_nodes)
{
    hv::lut_rgba_variable lut(17, false);
    for (auto& n : lut.nodes)
        n = color(0.25f, 0.25f, 0.25f, 1.0f);
    lut.nodes[lut.index(0, 0, 0)] = color(0.0f, 0.5f, 1.0f, 1.0f);
    lut.nodes[lut.index(16, 16, 16)] = color(1.0f, 1.0f, 1.0f, 1.0f);
    lut.nodes[lut.index(16, 0, 16)] = color(1.5f, -0.25f, 0.5f, 0.0f);
    for (auto path : all_paths()) {
        hv::pixel_argb px[3] = {hv::pixel_argb(0x80000000u), hv::pixel_argb(0x00FFFFFFu), hv::pixel_argb(0xFFFF00FFu)};
        hv::lut_grading(lut, path).apply(px, 3);
        EXPECT_EQ(px[0].value, 0xFFFF8000u) << name_of(path); // partly transparent comes out opaque
        EXPECT_EQ(px[1].value, 0xFFFFFFFFu) << name_of(path);
        EXPECT_EQ(px[2].value, 0x008000FFu) << name_of(path); // saturated, not wrapped
    }
}

TEST(lut_grading, rows_with_pitch_leave_the_gap_alone)
{
    hv::lut_rgba_variable lut(17, false);
    for (auto& n : lut.nodes)
        n = color(0.0f, 0.0f, 1.0f, 1.0f);
    for (auto path : all_paths()) {
        // Three rows of two pixels, rows 12 bytes apart.
        std::vector<uint32_t> buffer(9, 0x11223344u);
        hv::lut_grading(lut, path).apply(reinterpret_cast<unsigned char*>(buffer.data()), 2, 3, 12);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(buffer[i], i % 3 == 2 ? 0x11223344u : 0xFFFF0000u) << name_of(path) << " word " << i;
    }
}

TEST(lut_grading, automatic_path_choice)
{
    hv::lut_rgba_variable const small(17, true);
    hv::lut_grading const fast(small);
    EXPECT_EQ(fast.path(),
              simd_availability::instance().avx2 ? hv::lut_grading_path::avx2 : hv::lut_grading_path::baseline);

    // Too large for a table: every pixel goes through sample8.
    hv::lut_rgba_variable const large(hv::lut_grading::max_table_edge + 1, true);
    hv::lut_grading const plain(large);
    EXPECT_EQ(plain.path(), hv::lut_grading_path::reference);
    hv::pixel_argb p(0x12345678u);
    plain.apply(&p, 1);
    EXPECT_EQ(p.value, 0xFF345678u);
}

// A whole image graded in bands of rows: every pixel as the reference rule
// grades it, with its own alpha kept (a transparent pixel stays transparent).
TEST(lut_grading, whole_image_in_parallel_rows)
{
    hv::lut_rgba_variable const lut = wild_lut(17);
    // Large enough to be split into several runs.
    int const width = 601, height = 437, pad = 3;
    std::vector<hv::pixel_argb> buffer(std::size_t(width + pad) * height);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = hv::pixel_argb(uint32_t(i * 2654435761u));
    std::vector<hv::pixel_argb> const original = buffer;
    hv::lut_grade_image(hv::image_access_argb32{buffer.data(), width, height, pad}, lut);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width + pad; ++x) {
            std::size_t const i = std::size_t(y) * (width + pad) + x;
            uint32_t const expected = x < width
                ? (hv::lut_grade_pixel(lut, original[i]).value & 0x00FFFFFFu) | (original[i].value & 0xFF000000u)
                : original[i].value;
            ASSERT_EQ(buffer[i].value, expected) << x << "," << y;
        }
    // Fewer rows than workers, and no rows at all.
    std::vector<hv::pixel_argb> line(5, hv::pixel_argb(0x00FFFFFFu));
    hv::lut_grade_image(hv::image_access_argb32{line.data(), 5, 1, 0}, hv::lut_rgba_variable(17, true));
    for (auto const& p : line)
        EXPECT_EQ(p.value, 0x00FFFFFFu);
    hv::lut_grade_image(hv::image_access_argb32{}, lut);
}
