/*
 * Checks analyze_source_image, which reads an ARGB image view, writes a text report to a stream,
 * fills look_analysis_results with range averages, chroma, tints and black and white points, and
 * writes derived settings back into tw_config. The analysis helper runs the function once on a
 * small pixel list and keeps all three outputs for inspection. chroma_of turns a float tint back
 * into bytes and HCL to read its chroma. The golden report pins both the report layout and every
 * printed number.
 */
#include "engine/look_analysis.h"

#include "hv/image/color_conversion.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The arguments are alpha, red, green, blue, and alpha is always 255.
hv::pixel_argb rgb(int r, int g, int b) { return hv::pixel_argb(255, uint8_t(r), uint8_t(g), uint8_t(b)); }

struct analysis {
    tw_config config;
    look_analysis_results results;
    std::string report;

    // start is copied into config, so a test can preset the settings the analysis reads and then
    // see which ones it overwrites; the height is pixels.size() / width.
    explicit analysis(std::vector<hv::pixel_argb> pixels, int width, tw_config start = {})
        : config(start)
    {
        std::ostringstream out;
        analyze_source_image({ pixels.data(), width, int(pixels.size()) / width, 0 }, config, results, out);
        report = out.str();
    }
};

int chroma_of(hv::pixel<4, float> const& tint)
{
    int h = 0, c = 0, l = 0;
    // Rounds to the nearest byte, so 0.5 becomes 128. Tint channels are stored blue, green, red,
    // which is why index 2 goes in as red.
    auto const byte = [](float v) { return static_cast<unsigned char>(int(v * 255.0f + 0.5f)); };
    hv::rgb_to_hcl(byte(tint[2]), byte(tint[1]), byte(tint[0]), h, c, l);
    return c;
}

} // namespace

TEST(analyze_source_image, golden_report_for_dark_mid_and_light_pixels)
{
    // Two pixels per range: a warm dark, a blue-green mid and a pale light.
    analysis a({ rgb(60, 30, 10), rgb(40, 20, 20), rgb(60, 120, 160), rgb(80, 140, 120), rgb(250, 230, 200),
                   rgb(220, 220, 230) },
        3);
    EXPECT_EQ(a.report,
        "Analyzing source image\n"
        "Average Colors:\n"
        "  whole image:   (118,126,123,255) \n"
        "  dark colors:   (50,25,15,255) \n"
        "  medium colors: (70,130,140,255) \n"
        "  light colors:  (235,225,215,255) \n"
        "Average H:\n"
        "  whole image:   158.048\n"
        "  dark colors:   17.142\n"
        "  medium colors: 188.781\n"
        "  light colors:  30.731\n"
        "Average C:\n"
        "  whole image:   3.137\n"
        "  dark colors:   13.725\n"
        "  medium colors: 27.45\n"
        "  light colors:  7.843\n"
        "Tint Colors:\n"
        "  whole image:   (94,135,120,255) \n"
        "  dark colors:   (179,124,102,255) \n"
        "  medium colors: (94,129,135,255) \n"
        "  light colors:  (135,115,94,255) \n"
        "Tint Scale Factors:\n"
        "  whole image:   1\n"
        "  dark colors:   1\n"
        "  medium colors: 1\n"
        "  light colors:  1\n"
        "Black Point:     26.3333\n"
        "White Point:     227\n"
        "Desaturation Thresholds:\n"
        "  whole image:   9.411\n"
        "  dark colors:   41.175\n"
        "  medium colors: 50\n"
        "  light colors:  23.529\n");
}

TEST(analyze_source_image, fills_the_results_and_the_derived_settings)
{
    analysis a({ rgb(60, 30, 10), rgb(40, 20, 20), rgb(60, 120, 160), rgb(80, 140, 120), rgb(250, 230, 200),
                   rgb(220, 220, 230) },
        3);
    // average_chroma holds the reported value in thousandths: 3.137 is 3137 and 27.45 is 27450.
    EXPECT_EQ(a.results.average_chroma[0], 3137);
    EXPECT_EQ(a.results.average_chroma[2], 27450);
    EXPECT_TRUE(a.results.source_analysed);
    EXPECT_TRUE(a.results.black_white_cached);
    // Each threshold is three times its range's chroma, clamped to 500..50000: 3 * 3137 = 9411 and
    // 3 * 13725 = 41175, while 3 * 27450 = 82350 is capped at 50000.
    EXPECT_EQ(a.config.desaturate_colors_c_max, 9411);
    EXPECT_EQ(a.config.desaturate_c_dark, 41175);
    EXPECT_EQ(a.config.desaturate_c_mid, 50000);
    EXPECT_EQ(a.config.desaturate_c_light, 23529);
    // The points 26.3333 and 227 are far more than 0.2 * 255 apart, so no extra offset is set.
    EXPECT_EQ(a.config.black_white_offset, 0.0f);
    // One Color Look: T4 is the whole image's hue at the dark tint's chroma,
    // T5 and T6 at the mid chroma.
    EXPECT_EQ(a.results.tint_colors[5], a.results.tint_colors[0]);
    EXPECT_EQ(a.results.tint_colors[6], a.results.tint_colors[5]);
    // The tolerance of 500 is in the same thousandths, about half a report unit.
    EXPECT_NEAR(chroma_of(a.results.tint_colors[4]), 30000, 500);
    EXPECT_NEAR(chroma_of(a.results.tint_colors[1]), 30000, 500);
}

TEST(analyze_source_image, tint_chroma_offset)
{
    tw_config start;
    // An offset of 5 raises each tint's chroma by 5000: the 16000 tints become 21000, and T1 and
    // T4, which use the dark chroma of 30000, become 35000.
    start.offset_tint_c = 5;
    analysis a({ rgb(60, 30, 10), rgb(60, 120, 160), rgb(250, 230, 200) }, 3, start);
    for (int k : { 0, 2, 3, 5, 6 })
        EXPECT_NEAR(chroma_of(a.results.tint_colors[k]), 21000, 500) << "T" << k;
    for (int k : { 1, 4 })
        EXPECT_NEAR(chroma_of(a.results.tint_colors[k]), 35000, 500) << "T" << k;
}

TEST(analyze_source_image, neutral_narrow_source)
{
    // Grey pixels carry no chroma, so every threshold falls to the 500 floor and every tint scale
    // drops to 0.1.
    analysis a({ rgb(100, 100, 100), rgb(110, 110, 110), rgb(120, 120, 120), rgb(130, 130, 130) }, 2);
    EXPECT_EQ(a.config.tint_scale_all, 0.1f);
    EXPECT_EQ(a.config.tint_scale_dark, 0.1f);
    EXPECT_EQ(a.config.tint_scale_mid, 0.1f);
    EXPECT_EQ(a.config.tint_scale_light, 0.1f);
    EXPECT_EQ(a.config.desaturate_c_mid, 500);
    EXPECT_EQ(a.config.desaturate_colors_c_max, 500);
    // Points 299/3 and 391/3 of 255: 30.6667 apart, below 0.2 * 255.
    EXPECT_EQ(a.config.black_white_offset, 0.2f);
    EXPECT_NE(a.report.find("Black Point:     99.6667\nWhite Point:     130.333\n"
                            "Blackpoint to Whitepoint distance is 30.6667 adding extra chroma protection\n"),
        std::string::npos)
        << a.report;
}

TEST(analyze_source_image, skin_only_source_with_skin_tones_excluded_averages_all_colours)
{
    // (255, 191, 0) lies on node (16, 12, 0), a skin tone of weight 0.
    tw_config exclude;
    exclude.use_skin_tones_for_tint = false;
    analysis masked({ rgb(255, 191, 0), rgb(255, 191, 0) }, 2, exclude);
    analysis plain({ rgb(255, 191, 0), rgb(255, 191, 0) }, 2);
    // Excluding skin tones would leave no pixel, so the analysis falls back to all colours, and
    // the averages match the unmasked run.
    EXPECT_NE(masked.report.find("Only skin tones found, averaging all colors\n"), std::string::npos);
    EXPECT_EQ(plain.report.find("Only skin tones"), std::string::npos);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(masked.results.image_color_cache[k], plain.results.image_color_cache[k]);
        EXPECT_EQ(masked.results.average_chroma[k], plain.results.average_chroma[k]);
    }
    // Channels are blue, green, red, alpha, so this is red 255, green 191, blue 0.
    EXPECT_EQ(masked.results.image_color_cache[3], (hv::pixel<4, unsigned char>(0, 191, 255, 255)));
}

TEST(analyze_source_image, skin_tones_excluded_from_the_averages)
{
    tw_config exclude;
    exclude.use_skin_tones_for_tint = false;
    analysis a({ rgb(255, 191, 0), rgb(0, 0, 255) }, 2, exclude);
    EXPECT_EQ(a.report.find("Only skin tones"), std::string::npos);
    // Only the blue pixel is left, so the whole-image average is pure blue, stored as (255, 0, 0)
    // in blue, green, red order.
    EXPECT_EQ(a.results.image_color_cache[0], (hv::pixel<4, unsigned char>(255, 0, 0, 255)));
}

TEST(analyze_source_image, nothing_without_a_source_and_cached_points_on_reanalysis)
{
    tw_config config;
    config.tint_scale_mid = 0.5f;
    look_analysis_results results;
    std::ostringstream out;
    // An empty view writes nothing, leaves the preset tint scale alone and keeps source_analysed
    // false.
    analyze_source_image({}, config, results, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(config.tint_scale_mid, 0.5f);
    EXPECT_FALSE(results.source_analysed);

    std::vector<hv::pixel_argb> px(16, rgb(0, 0, 0));
    analyze_source_image({ px.data(), 4, 4, 0 }, config, results, out);
    // An all-black source has every level sum in bin 0; the white point steps one bin up, giving 1
    // / 3 / 255.
    EXPECT_EQ(results.white_point, 1.0f / 3.0f / 255.0f);
    px.assign(16, rgb(255, 255, 255));
    // The second call reuses the same results: the averages follow the new white pixels while the
    // points stay from the first run.
    analyze_source_image({ px.data(), 4, 4, 0 }, config, results, out);
    EXPECT_EQ(results.white_point, 1.0f / 3.0f / 255.0f) << "the same source keeps its measured points";
    EXPECT_EQ(results.image_color_cache[0], (hv::pixel<4, unsigned char>(255, 255, 255, 255)));
}
