/*
 * Tests get_average_colors, which averages an ARGB32 image as a whole and in dark, mid and light
 * ranges by level, and can leave out pixels a mask LUT rejects. measure wraps a pixel vector in an
 * image view, takes the height from the width plus padding, and collects the four averages and the
 * number of pixels used. rgb builds opaque pixels from red, green and blue, and skin_lut builds a
 * 17-node mask from select_skintones. The tests cover range boundaries and truncation, empty
 * ranges, row padding, the mask threshold, agreement of the mask shortcut with sampling, and equal
 * results for 1 and 7 cores.
 */
#include "engine/average_colors.h"

#include "support/core_count.h"
#include "hv/lut/lut_masks.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using average = hv::pixel<4, unsigned char>;

struct averages {
    average whole, dark, mid, light;
    // Pixels that entered the averages; masked-out pixels are not counted.
    uint64_t counted = 0;
};

averages measure(
    std::vector<hv::pixel_argb>& pixels, int width, hv::lut_rgba_variable const* mask = nullptr, int pad = 0)
{
    averages a;
    // A row is width + pad pixels long: for example 4 pixels with width 1 and pad 1 give height 2.
    int const height = int(pixels.size()) / (width + pad);
    hv::image_access_argb32 view { pixels.data(), width, height, pad };
    // 0.3 is the mask threshold: a pixel counts when the third channel of its sample is at least
    // 0.3.
    a.counted = get_average_colors(view, a.whole, a.dark, a.mid, a.light, mask, 0.3f);
    return a;
}

hv::pixel_argb rgb(int r, int g, int b, int a = 255)
{
    // The pixel constructor takes alpha first, then red, green, blue.
    return hv::pixel_argb(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}

// Sampling it gives the select_skintones weight of a colour in every channel.
hv::lut_rgba_variable skin_lut()
{
    hv::lut_rgba_variable skin(17, false);
    for (std::size_t i = 0; i < skin.nodes.size(); ++i) {
        float const m = hv::lut_masks::select_skintones[i];
        // The weight goes into the three colour channels, with alpha 1.
        skin.nodes[i] = hv::pixel<4, float>(m, m, m, 1.0f);
    }
    return skin;
}

} // namespace

TEST(get_average_colors, ranges_by_level_with_truncating_averages)
{
    // Level exactly 64 (sum 192) is dark, exactly 192 (sum 576) is mid.
    std::vector<hv::pixel_argb> px = { rgb(64, 64, 64), rgb(10, 20, 31, 0), rgb(192, 192, 192), rgb(100, 101, 102),
        rgb(255, 250, 200), rgb(193, 193, 193) };
    // Width 3 gives two rows of three pixels.
    averages a = measure(px, 3);
    // The alpha-0 pixel counts like the others.
    EXPECT_EQ(a.counted, 6u);
    EXPECT_EQ(a.dark, average(47, 42, 37, 255)); // (64+31)/2, (64+20)/2, (64+10)/2; alpha ignored
    EXPECT_EQ(a.mid, average(147, 146, 146, 255)); // (192+102)/2, (192+101)/2, (192+100)/2
    // Averages list blue, green, red, alpha: light is (200+193)/2 = 196, (250+193)/2 = 221,
    // (255+193)/2 = 224.
    EXPECT_EQ(a.light, average(196, 221, 224, 255));
    EXPECT_EQ(a.whole, average(130, 136, 135, 255)); // 782/6, 820/6, 814/6 truncated
}

TEST(get_average_colors, empty_ranges_borrow_from_their_neighbours)
{
    std::vector<hv::pixel_argb> dark_only = { rgb(10, 20, 30), rgb(12, 22, 32) };
    averages a = measure(dark_only, 2);
    EXPECT_EQ(a.mid, a.dark);
    EXPECT_EQ(a.light, a.dark);
    // Blue (30+32)/2 = 31, green (20+22)/2 = 21, red (10+12)/2 = 11.
    EXPECT_EQ(a.dark, average(31, 21, 11, 255));

    std::vector<hv::pixel_argb> light_only = { rgb(250, 240, 230) };
    a = measure(light_only, 1);
    EXPECT_EQ(a.dark, a.light);
    EXPECT_EQ(a.mid, a.light);

    std::vector<hv::pixel_argb> dark_and_light = { rgb(0, 0, 0), rgb(255, 255, 255) };
    a = measure(dark_and_light, 2);
    EXPECT_EQ(a.mid, a.dark) << "an empty mid range takes the dark average";
}

TEST(get_average_colors, row_padding_is_not_read)
{
    // Width 1, pad 1: each row holds a grey pixel followed by a red padding pixel, and only the
    // greys may be read.
    std::vector<hv::pixel_argb> px = { rgb(10, 10, 10), rgb(255, 0, 0), rgb(20, 20, 20), rgb(255, 0, 0) };
    averages a = measure(px, 1, nullptr, 1);
    EXPECT_EQ(a.counted, 2u);
    // (10+20)/2 = 15 in every channel.
    EXPECT_EQ(a.whole, average(15, 15, 15, 255));
}

TEST(get_average_colors, skin_mask_leaves_skin_tones_out)
{
    hv::lut_rgba_variable skin = skin_lut();
    // Node (16, 12, 0) is skin (weight 0); node (0, 0, 16) is blue (weight 1).
    std::vector<hv::pixel_argb> px = { rgb(255, 191, 0), rgb(0, 0, 255) };
    averages masked = measure(px, 2, &skin);
    // Only the blue pixel passes; it shows as (255, 0, 0) because averages list blue first.
    EXPECT_EQ(masked.counted, 1u);
    EXPECT_EQ(masked.whole, average(255, 0, 0, 255));

    std::vector<hv::pixel_argb> only_skin = { rgb(255, 191, 0) };
    averages none = measure(only_skin, 1, &skin);
    EXPECT_EQ(none.counted, 0u);
    // With no pixel counted, the whole and light averages come out black with alpha 255.
    EXPECT_EQ(none.whole, average(0, 0, 0, 255));
    EXPECT_EQ(none.light, average(0, 0, 0, 255));

    // A colour whose sample is exactly the threshold counts.
    hv::lut_rgba_variable flat(17, false);
    for (auto& n : flat.nodes)
        n = hv::pixel<4, float>(0.0f, 0.0f, 0.3f, 1.0f);
    std::vector<hv::pixel_argb> any = { rgb(1, 2, 3) };
    EXPECT_EQ(measure(any, 1, &flat).counted, 1u);
}

TEST(get_average_colors, mask_decision_matches_the_sampler_for_every_colour_class)
{
    // The cell shortcut must decide exactly as sampling would: compare
    // against the sampler on a dense random set and on every lattice level.
    hv::lut_rgba_variable skin = skin_lut();
    std::mt19937 random(7);
    std::vector<hv::pixel_argb> px;
    // OR-ing in 0xFF000000 gives every random pixel full alpha.
    for (int i = 0; i < 200000; ++i)
        px.push_back(hv::pixel_argb(random() | 0xFF000000u));
    // A grid of 52 levels per channel, 0 to 255 in steps of 5, adds 140608 colours.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5)
                px.push_back(rgb(r, g, b));
    uint64_t expected = 0;
    uint64_t sum_r = 0;
    for (hv::pixel_argb p : px)
        if (!(0.3f > skin.sample(p.r() / 255.0f, p.g() / 255.0f, p.b() / 255.0f)[2])) {
            ++expected;
            sum_r += p.r();
        }
    int const width = 1000;
    // Rounds up to whole rows: 200000 + 140608 = 340608 pixels become 341000.
    px.resize((px.size() + width - 1) / width * width, rgb(255, 191, 0)); // pad with skin, which never counts
    averages a = measure(px, width, &skin);
    EXPECT_EQ(a.counted, expected);
    // Index 2 is red in blue-first order, so it must equal the reference red sum divided by the
    // count, truncated.
    EXPECT_EQ(a.whole[2], sum_r / expected);
}

TEST(get_average_colors, same_result_on_any_number_of_bands)
{
    std::mt19937 random(11);
    std::vector<hv::pixel_argb> px(333 * 101);
    for (auto& p : px)
        p = hv::pixel_argb(random());
    hv::lut_rgba_variable skin = skin_lut();
    averages one, many;
    {
        // The same image is measured on 1 and then 7 cores; every result must match exactly.
        tw_test::core_count cores(1);
        one = measure(px, 333, &skin);
    }
    {
        tw_test::core_count cores(7);
        many = measure(px, 333, &skin);
    }
    EXPECT_EQ(one.counted, many.counted);
    EXPECT_EQ(one.whole, many.whole);
    EXPECT_EQ(one.dark, many.dark);
    EXPECT_EQ(one.mid, many.mid);
    EXPECT_EQ(one.light, many.light);
}
