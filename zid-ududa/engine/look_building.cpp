#include "engine/look_building.h"

#include "engine/lut_operations.h"

#include "hv/core/timer.h"
#include "hv/lut/lut_masks.h"

#include <cstring>
#include <deque>
#include <string>

namespace {

using lut = hv::lut_rgba_variable;

// The identity coloured by a tint. It depends on the tint alone, which stays
// while the faders move: the last few are kept, so that a fader step does not
// colour the lattice again. The reference is good until the next call.
lut const& tint_lut(hv::pixel<4, float> const& tint)
{
    struct tinted {
        hv::pixel<4, float> tint;
        lut coloured;
    };
    thread_local std::deque<tinted> kept;
    for (tinted const& t : kept)
        if (std::memcmp(&t.tint, &tint, sizeof tint) == 0)
            return t.coloured;
    if (kept.size() == 6)
        kept.pop_front();
    lut coloured = lut_identity17();
    colorize_lut(coloured, tint, 1.0f);
    kept.push_back({ tint, std::move(coloured) });
    return kept.back().coloured;
}

} // namespace

lut image_to_lut(hv::image_access_argb32 source, tw_config const& config, look_analysis_results& results,
    hv::lut_mask<17> const& saturated_mask)
{
    hv::timer timer("image_to_lut", false, 0);
    lut const& identity = lut_identity17();

    // 0 % protects nothing, 50 % gives the normal skin mask, 100 % the extreme one.
    hv::lut_mask<17> skin_mask;
    if (config.protect_skin_tones) {
        float const h = config.protect_skin_tones_amount;
        if (h <= 0.5f) {
            skin_mask = hv::lut_mask<17>(1.0f) * (1.0f - 2.0f * h) + hv::lut_masks::select_skintones * (2.0f * h);
        } else {
            float const f = (h - 0.5f) * 2.0f;
            skin_mask = hv::lut_masks::select_skintones * (1.0f - f) + hv::lut_masks::select_skintones_extreme * f;
        }
    }

    lut range[3] = { identity, identity, identity };
    int const* const chroma = results.average_chroma + 1;

    // The ranges whose chroma changes are changed together, in one pass of
    // the workers.
    std::vector<std::pair<lut*, float>> scaled;
    int const boost_from = config.boost_colors_c_min * 1000;
    for (int k = 0; k < 3; ++k)
        if (chroma[k] >= boost_from) {
            // With the threshold at full chroma only a range at full chroma
            // qualifies, and it has nothing left to gain.
            int const room = 100000 - boost_from;
            float const amount = room > 0 ? float(chroma[k] - boost_from) / float(room) : 0.0f;
            scaled.emplace_back(&range[k], 1.0f + amount);
        }
    lut_scale_chroma(scaled);
    timer.mark("boost chroma");

    // The skin-boosted LUT is the same for every range.
    lut skin = identity;
    if (config.boost_skin_tones) {
        int const k = int(40.0f * config.boost_skin_tones_amount);
        lut_add_chroma(skin, k, hv::lut_masks::select_skintones, hv::mask_mode::inverted);
        for (lut& l : range)
            apply_delta_lut(l, skin, 1.0f);
        timer.mark("boost skin chroma (amt=" + std::to_string(config.boost_skin_tones_amount) + ")");
    }

    if (config.tint_amount > 0.0f) {
        hv::pixel<4, float> const* tints = results.tint_colors + (config.one_color_look ? 4 : 1);
        float const factor[3] = { config.tint_scale_dark, config.tint_scale_mid, config.tint_scale_light };
        for (int k = 0; k < 3; ++k)
            apply_delta_lut(range[k], tint_lut(tints[k]), factor[k] * config.tint_amount);
        timer.mark("colorize lut (amt=" + std::to_string(config.tint_amount) + ")");
    }

    int const threshold[3] = { config.desaturate_c_dark, config.desaturate_c_mid, config.desaturate_c_light };
    scaled.clear();
    for (int k = 0; k < 3; ++k)
        if (chroma[k] < threshold[k])
            scaled.emplace_back(&range[k], 1.0f - (1.0f - float(chroma[k]) / float(threshold[k])));
    lut_scale_chroma(scaled);
    timer.mark("desaturate");

    if (config.protect_skin_tones) {
        for (lut& l : range)
            blend_luts_by_mask(skin_mask, l, skin, int(hv::mask_mode::inverted));
        timer.mark("protect skintones (amt=" + std::to_string(config.protect_skin_tones_amount) + ")");
    }

    if (config.protect_saturated_colors) {
        for (lut& l : range)
            blend_luts_by_mask(saturated_mask, l, identity, int(hv::mask_mode::inverted));
        timer.mark("protect saturated colors");
    }

    lut result = merge_luts(range[0], range[1], range[2]);
    timer.mark("merge dark/mid/light luts");

    float const amount
        = (config.protect_contrasts ? 1.0f - config.protect_contrasts_amount : 1.0f) - config.black_white_offset;
    adjust_lut_black_white(source, result, 0.1f, amount, results);
    timer.mark("adjust black/white point");
    return result;
}
