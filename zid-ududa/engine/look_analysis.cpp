/*
 * Measures a loaded source image once and fills both the analysis results and the derived config
 * fields. It averages the whole image and its dark, mid and light pixels, turns their hues into
 * seven tint colours, and sets the tint factors, black and white points and desaturation
 * thresholds from the averages' chroma. Every value is written to the report stream as it is
 * found.
 */
#include "engine/look_analysis.h"

#include "engine/average_colors.h"
#include "engine/color_operations.h"
#include "engine/lut_operations.h"

#include "hv/image/color_conversion.h"
#include "hv/lut/lut_masks.h"

#include <algorithm>

namespace {

using average = hv::pixel<4, unsigned char>;

// Indexed like the averages: 0 whole image, 1 dark, 2 medium, 3 light.
char const* const labels[4] = { "  whole image:   ", "  dark colors:   ", "  medium colors: ", "  light colors:  " };

// Lightness of the dark tint, whole percent: blues and purples get lighter
// tints so that they still show in the shadows.
int dark_tint_lightness(int h) { return lightness_for_hue(h, 55, 10) / 1000 * 1000; }

// Adding 0.5 before truncation rounds to the nearest level, for example 0.5 * 255 + 0.5 = 128.
unsigned char to_byte_rounded(float v) { return static_cast<unsigned char>(int(v * 255.0f + 0.5f)); }

void print_average(std::ostream& out, average const& a)
{
    // Printed in red, green, blue, alpha order, the reverse of how the channels are stored.
    out << "(" << int(a[2]) << "," << int(a[1]) << "," << int(a[0]) << "," << int(a[3]) << ") ";
}

void print_tint(std::ostream& out, hv::pixel<4, float> const& t)
{
    // Negative channels print as 0.
    auto const channel = [](float v) { return std::max(0.0f, v * 255.0f); };
    out << "(" << channel(t[2]) << "," << channel(t[1]) << "," << channel(t[0]) << "," << channel(t[3]) << ") ";
}

// Three times the chroma, held within 500..50000. For example, chroma 12000 gives 36000 and chroma
// 100 gives 500.
int desaturation_threshold(int chroma) { return int(std::min(50000.0f, std::max(500.0f, 3.0f * float(chroma)))); }

} // namespace

void analyze_source_image(
    hv::image_access_argb32 source, tw_config& config, look_analysis_results& results, std::ostream& report)
{
    if (!source.data || source.width <= 0 || source.height <= 0)
        return;

    report << "Analyzing source image" << std::endl;
    // The derived fields start again from their defaults, so values left from an earlier source do
    // not carry over.
    config.black_white_offset = 0.0f;
    config.tint_scale_all = config.tint_scale_dark = config.tint_scale_mid = config.tint_scale_light = 1.0f;

    // Sampling this LUT gives the skin weight of a colour in every channel.
    hv::lut_rgba_variable skin(17, false);
    // Each node takes the skin-tone mask weight in all three colour channels, with alpha 1.
    for (std::size_t i = 0; i < skin.nodes.size(); ++i) {
        float const m = hv::lut_masks::select_skintones.at(i);
        skin.nodes[i] = hv::pixel<4, float>(m, m, m, 1.0f);
    }

    average* const avg = results.image_color_cache;
    // The skin LUT is passed only when skin tones are not to count toward the tint.
    uint64_t const counted = get_average_colors(
        source, avg[0], avg[1], avg[2], avg[3], config.use_skin_tones_for_tint ? nullptr : &skin, 0.3f);
    if (counted == 0) {
        // A source made only of skin tones leaves nothing outside them to
        // average; its own colours are the best guess of the look.
        report << "Only skin tones found, averaging all colors" << std::endl;
        // The retry averages without any skin LUT, so every pixel counts.
        get_average_colors(source, avg[0], avg[1], avg[2], avg[3], nullptr, 0.3f);
    }

    int hue[4] = {}, lightness[4] = {};
    // The averages are stored blue, green, red, so index 2 is passed as red.
    for (int k = 0; k < 4; ++k)
        hv::rgb_to_hcl(avg[k][2], avg[k][1], avg[k][0], hue[k], results.average_chroma[k], lightness[k]);

    // The dark hue sets the lightness of both 30000-chroma tints. For example, a dark hue of 210
    // degrees gives 60000.
    int const lt = dark_tint_lightness(hue[1]);
    int const off = config.offset_tint_c * 1000;
    hv::pixel<4, float>* const tint = results.tint_colors;
    // Slots 0 to 3 follow the averages' own hues. Slots 4 to 6 take the whole image's hue for the
    // dark, mid and light ranges, and slot 6 is a copy of slot 5.
    tint[0] = color_of_hcl(hue[0], 16000 + off, 45000);
    tint[1] = color_of_hcl(hue[1], 30000 + off, lt);
    tint[2] = color_of_hcl(hue[2], 16000 + off, 45000);
    tint[3] = color_of_hcl(hue[3], 16000 + off, 45000);
    tint[4] = color_of_hcl(hue[0], 30000 + off, lt);
    tint[5] = color_of_hcl(hue[0], 16000 + off, 45000);
    tint[6] = tint[5];

    report << "Average Colors:" << std::endl;
    for (int k = 0; k < 4; ++k) {
        report << labels[k];
        print_average(report, avg[k]);
        report << std::endl;
    }
    report << "Average H:" << std::endl;
    for (int k = 0; k < 4; ++k) {
        int h = 0, c = 0, l = 0;
        // The hues printed are those of the tint colours after a round trip through bytes, not the
        // hues of the averages.
        hv::rgb_to_hcl(to_byte_rounded(tint[k][2]), to_byte_rounded(tint[k][1]), to_byte_rounded(tint[k][0]), h, c, l);
        report << labels[k] << float(h) / 1000.0f << std::endl;
    }
    report << "Average C:" << std::endl;
    for (int k = 0; k < 4; ++k)
        report << labels[k] << float(results.average_chroma[k]) / 1000.0f << std::endl;
    report << "Tint Colors:" << std::endl;
    for (int k = 0; k < 4; ++k) {
        report << labels[k];
        print_tint(report, tint[k]);
        report << std::endl;
    }

    float* const factor[4]
        = { &config.tint_scale_all, &config.tint_scale_dark, &config.tint_scale_mid, &config.tint_scale_light };
    // An average with chroma below 1000 gets a factor of 0.1. Any other keeps the 1.0 set at the
    // start.
    for (int k = 0; k < 4; ++k)
        if (results.average_chroma[k] < 1000)
            *factor[k] = 0.1f;
    report << "Tint Scale Factors:" << std::endl;
    for (int k = 0; k < 4; ++k)
        report << labels[k] << *factor[k] << std::endl;
    results.source_analysed = true;

    // This LUT only makes adjust_lut_black_white measure the points and is then thrown away. If
    // the points are already cached, the cached values are the ones reported.
    hv::lut_rgba_variable measured(17, true);
    adjust_lut_black_white(source, measured, 0.1f, 1.0f, results);
    report << "Black Point:     " << results.black_point * 255.0f << std::endl;
    report << "White Point:     " << results.white_point * 255.0f << std::endl;
    float const distance = results.white_point - results.black_point;
    // Points closer than 0.2 on the 0..1 scale, about 51 levels, add a 0.2 offset that later LUT
    // builds subtract from their black/white amount.
    if (double(distance) < 0.2) {
        config.black_white_offset = 0.2f;
        report << "Blackpoint to Whitepoint distance is " << distance * 255.0f << " adding extra chroma protection"
               << std::endl;
    }

    config.desaturate_colors_c_max = desaturation_threshold(results.average_chroma[0]);
    config.desaturate_c_dark = desaturation_threshold(results.average_chroma[1]);
    config.desaturate_c_mid = desaturation_threshold(results.average_chroma[2]);
    config.desaturate_c_light = desaturation_threshold(results.average_chroma[3]);
    int const thresholds[4] = { config.desaturate_colors_c_max, config.desaturate_c_dark, config.desaturate_c_mid,
        config.desaturate_c_light };
    report << "Desaturation Thresholds:" << std::endl;
    for (int k = 0; k < 4; ++k)
        report << labels[k] << float(thresholds[k]) / 1000.0f << std::endl;
}
