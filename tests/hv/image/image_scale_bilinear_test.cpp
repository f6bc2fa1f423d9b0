/*
 * Checks scaled_bilinear on 1-byte and 4-byte images against a reference built in this file.
 * tap_at gives, for each axis, which source pixels are read and with what weight, and interpolated
 * mixes every channel down the rows and then along them with those taps, so results compare byte
 * for byte. The other tests cover area averaging when shrinking, interpolation and an "upscaling"
 * message when growing, coordinates past 32767, large zooms, empty sources and a refused depth.
 */
#include "hv/image/image_unified.h"

#include "support/image_values.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

using tw_test::bytes_of;
using tw_test::noise;
using tw_test::simple_image;

namespace {

// One row of grey values as a 4-byte image with every channel equal.
hv::image_unified<hv::image_simple<4>> grey_row_4(std::vector<int> const& values)
{
    // Each grey value is pushed four times so all channels of its pixel match.
    std::vector<int> bytes;
    for (int v : values)
        bytes.insert(bytes.end(), {v, v, v, v});
    return simple_image<4>(int(values.size()), 1, bytes);
}

// Reads channel 0 back by taking every fourth byte, starting at index 0.
std::vector<int> first_channel(std::vector<int> const& bytes)
{
    std::vector<int> values;
    for (size_t i = 0; i < bytes.size(); i += 4)
        values.push_back(bytes[i]);
    return values;
}

// Where the interpolation reads along one axis, as written: 4-byte pixels at
// i · (source / result) in single precision with 8-bit weights; 1-byte pixels
// in 1/1024 of a pixel, moved by the whole zoom factor less 480. Both clamped
// to the source, the neighbour repeating the last pixel.
struct axis_tap {
    // first and second are source indices; weight is the share of second, in 1/256.
    int first, second, weight;
};

axis_tap tap_at(int i, int source, int result, int pixel_size)
{
    int64_t index;
    int weight;
    // Four-byte case, 2 source pixels to 4: i = 1 gives f = 0.5, index 0 and weight 128, and i = 2
    // gives f = 1.0, index 1 and weight 0.
    if (pixel_size == 4) {
        float const f = float(i) * (float(source) / float(result));
        index = int64_t(f);
        weight = int((f - float(index)) * 256.0f);
    } else {
        // One-byte case, 2 to 4: the step is 2·1024/4 = 512 and the shift is 4/2 − 480 = −478
        // (integer division). So i = 1 gives u = 34, index 0 and weight 8, and i = 2 gives u =
        // 546, index 0 and weight 136.
        int64_t u = int64_t(float(i) * float(double(source) * 1024.0 / double(result))) + result / source - 480;
        // Negative positions near the start read the first pixel with weight 0.
        u = std::max<int64_t>(u, 0);
        index = u / 1024;
        // The remainder, 0 to 1023, divided by 4 gives a weight from 0 to 255.
        weight = int(u % 1024) / 4;
    }
    int const first = int(std::clamp<int64_t>(index, 0, source - 1));
    // At the last pixel both neighbours are the same pixel, so the weight changes nothing.
    return {first, std::min(first + 1, source - 1), weight};
}

// Every channel mixed down the rows first, then along them, each step
// truncating.
template <int N>
std::vector<int> interpolated(hv::image_unified<hv::image_simple<N>> const& source, int w, int h)
{
    int const sw = source.width();
    int const sh = source.height();
    std::vector<int> out;
    // The two weights add up to 256, so byte inputs stay within 0 to 255; the shift truncates
    // rather than rounds.
    auto const mix = [](int a, int b, int weight) { return (a * (256 - weight) + b * weight) >> 8; };
    for (int y = 0; y < h; ++y) {
        axis_tap const row = tap_at(y, sh, h, N);
        for (int x = 0; x < w; ++x) {
            axis_tap const column = tap_at(x, sw, w, N);
            for (int c = 0; c < N; ++c) {
                auto const at = [&](int sx, int sy) { return int(source.row(sy)[sx * N + c]); };
                // left and right are the vertical mixes at the two source columns, and the
                // horizontal mix of those two is the output.
                int const left = mix(at(column.first, row.first), at(column.first, row.second), row.weight);
                int const right = mix(at(column.second, row.first), at(column.second, row.second), row.weight);
                out.push_back(mix(left, right, column.weight));
            }
        }
    }
    return out;
}

} // namespace

// The cases cover growth, shrinking along one axis, an unchanged height and a single source pixel,
// each at both depths.
TEST(image_scaled_bilinear, interpolation_follows_the_rule_at_every_width)
{
    // Captured so that anything the scaler writes to std::cout stays off the console.
    tw_test::stream_capture out(std::cout);
    struct {
        int sw, sh, w, h;
    } const cases[] = {
        {5, 3, 37, 11}, {64, 20, 67, 41}, {2000, 3, 6001, 5}, {50, 4, 21, 9}, {3, 40, 29, 40}, {1, 1, 17, 2},
    };
    for (auto const& c : cases) {
        auto const grey = simple_image<1>(c.sw, c.sh, noise(size_t(c.sw) * c.sh, 3));
        EXPECT_EQ(bytes_of(grey.scaled_bilinear(c.w, c.h)), interpolated(grey, c.w, c.h)) << c.sw << " -> " << c.w;
        auto const colour = simple_image<4>(c.sw, c.sh, noise(size_t(c.sw) * c.sh * 4, 5));
        EXPECT_EQ(bytes_of(colour.scaled_bilinear(c.w, c.h)), interpolated(colour, c.w, c.h)) << c.sw << " -> " << c.w;
    }
}

// Shrinking averages by area: 0, 90, 180 into two pixels gives (0 + 0.5·90)/1.5 = 30 and (0.5·90 +
// 180)/1.5 = 150. The 1.5 average of 1 and 2 comes out as 2.
TEST(image_scaled_bilinear, area_averages_when_shrinking)
{
    struct {
        std::vector<int> row;
        int w;
        std::vector<int> expected;
    } const cases[] = {
        {{10, 20, 30, 40}, 2, {15, 35}},
        {{0, 90, 180}, 2, {30, 150}},
        {{1, 2}, 1, {2}},
    };
    for (auto const& c : cases) {
        int const n = int(c.row.size());
        EXPECT_EQ(bytes_of(simple_image<1>(n, 1, c.row).scaled_bilinear(c.w, 1)), c.expected);
        EXPECT_EQ(first_channel(bytes_of(grey_row_4(c.row).scaled_bilinear(c.w, 1))), c.expected);
        // The same along a column, through the second pass.
        EXPECT_EQ(bytes_of(simple_image<1>(1, n, c.row).scaled_bilinear(1, c.w)), c.expected);
    }

    // At the source size the bytes come back unchanged.
    hv::image_unified<hv::image_simple<4>> image(37, 23, true);
    tw_test::set_bytes(image, noise(37 * 23 * 4));
    EXPECT_EQ(bytes_of(image.scaled_bilinear(37, 23)), bytes_of(image));
}

TEST(image_scaled_bilinear, interpolates_when_growing)
{
    tw_test::stream_capture out(std::cout);
    // Four-byte rule: 0 and 255 into four pixels give 0, then (255·128) >> 8 = 127, then 255 twice
    // because the last pixel repeats. The one-byte shift of −478 gives weights 0, 8 and 136, hence
    // 0, 7, 135 and 255.
    EXPECT_EQ(first_channel(bytes_of(grey_row_4({0, 255}).scaled_bilinear(4, 1))), (std::vector<int>{0, 127, 255, 255}));
    EXPECT_EQ(bytes_of(simple_image<1>(2, 1, {0, 255}).scaled_bilinear(4, 1)), (std::vector<int>{0, 7, 135, 255}));

    // A single grown pixel keeps its exact 32-bit value everywhere, because both of its neighbours
    // are that same pixel.
    hv::image_unified<hv::image_crossbreed> dot(1, 1, false);
    dot.get(0, 0) = 0x80402010u;
    auto const grown = dot.scaled_bilinear(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(grown.get(x, y).value, 0x80402010u);

    // Wider but lower: the second result row interpolates rows 1 and 2 at
    // its sampled position (1568/1024) instead of averaging rows 2 and 3.
    auto const sampled = simple_image<1>(2, 4, {0, 0, 100, 100, 200, 200, 40, 40}).scaled_bilinear(4, 2);
    // Result row 1 maps to 2048 − 480 = 1568: index 1, weight 544/4 = 136, so (100·120 + 200·136)
    // >> 8 = 153. Row 0 clamps to source row 0, which gives 0.
    EXPECT_EQ(bytes_of(sampled), (std::vector<int>{0, 0, 0, 0, 153, 153, 153, 153}));
    // The growing calls write a message that contains "upscaling".
    EXPECT_NE(out.text.str().find("upscaling"), std::string::npos);
}

TEST(image_scaled_bilinear, sources_beyond_sixteen_bit_coordinates_and_large_zooms_stay_inside)
{
    tw_test::stream_capture out(std::cout);
    // A width of 40000 passes 32767, so positions at and beyond a 16-bit range are checked.
    int const w = 40000;
    hv::image_unified<hv::image_simple<4>> wide(w, 2, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x)
            tw_test::argb_at(wide, x, y) = hv::pixel_argb(uint32_t(x) * 7u + uint32_t(y));
    auto const taller = wide.scaled_bilinear(w, 4);
    for (int x : {0, 32767, 32768, 39999})
        EXPECT_EQ(tw_test::argb_at(taller, x, 0).value, uint32_t(x) * 7u) << x;

    auto const grey = simple_image<1>(2, 2, {10, 20, 30, 40});
    // A zoom of 1000 shifts the start by 1000 − 480 = 520, which is weight 130. Pixel (0, 0)
    // therefore mixes all four source pixels to 25, while the last position clamps to the
    // bottom-right value, 40.
    auto const zoomed = grey.scaled_bilinear(2000, 2000);
    EXPECT_EQ(zoomed.impl.row(1999)[1999], 40);
    EXPECT_EQ(zoomed.impl.row(0)[0], 25);
}

TEST(image_scaled_bilinear, empty_sources_and_unsupported_depths)
{
    hv::image_unified<hv::image_crossbreed> none;
    // An empty crossbreed image still scales to the requested size, filled with white.
    auto const white = none.scaled_bilinear(3, 2);
    EXPECT_EQ(white.width(), 3);
    EXPECT_EQ(white.get(2, 1).value, 0xFFFFFFFFu);
    // A default 1-byte image scaled to 0 by 0 yields 100 zero bytes.
    auto const defaulted = hv::image_unified<hv::image_simple<1>>().scaled_bilinear(0, 0);
    EXPECT_EQ(bytes_of(defaulted), std::vector<int>(100, 0));

    hv::image_unified<hv::image_freeimage> image(8, 8, true);
    // At three bytes per pixel the failed check is thrown as a std::string that holds its
    // condition.
    image.impl.set_bytes_per_pixel(3);
    try {
        image.scaled_bilinear(4, 4);
        FAIL() << "no assertion";
    } catch (std::string const& text) {
        EXPECT_NE(text.find("bpp==1||bpp==4"), std::string::npos);
    }
}
