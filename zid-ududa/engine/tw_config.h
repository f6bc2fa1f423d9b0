#pragma once
// Every setting of the look engine: the user's faders and check boxes, the
// thresholds of the hidden debug panel, and the factors the source analysis
// derives from the source image. Chroma fields are in the HCL scale
// (thousandths of a percent, 0..100000); "percent" fields hold whole percent
// and are multiplied by 1000 where they meet chroma.
struct tw_config {
    // Skin tones count in the average colours of the analysis.
    bool use_skin_tones_for_tint = true;
    // Strength of the tint, 0..3.
    float tint_amount = 1.2f;
    bool protect_skin_tones = false;
    // Up to 0.5 blends towards the normal skin mask, above towards the extreme one.
    float protect_skin_tones_amount = 0.5f;
    bool boost_skin_tones = false;
    float boost_skin_tones_amount = 0.2f;
    // Hold back the source's black and white points.
    bool protect_contrasts = false;
    // 1.0 keeps the target's contrast, above raises it; 0..2.
    float protect_contrasts_amount = 1.0f;
    bool protect_saturated_colors = false;
    // Below these average chromas (chroma units) a range's LUT is desaturated.
    int desaturate_c_dark = 14;
    int desaturate_c_mid = 14;
    int desaturate_c_light = 14;
    // A range's chroma is boosted when its average chroma is at least this (percent).
    int boost_colors_c_min = 22;
    // The whole image's desaturation threshold (chroma units); shown, not used.
    int desaturate_colors_c_max = 14;
    // Chroma band (percent) over which saturated colours become protected.
    int saturated_c_start = 20;
    int saturated_c_stop = 50;
    // Subtracted from the black/white amount; 0.2 for sources of little range.
    float black_white_offset = 0.0f;
    float tint_scale_all = 1.0f; // shown only
    float tint_scale_dark = 1.0f;
    float tint_scale_mid = 1.0f;
    float tint_scale_light = 1.0f;
    // Added to the chroma of every tint colour (percent).
    int offset_tint_c = 0;
    // Tint every range with the colour of the whole image.
    bool one_color_look = false;
};
