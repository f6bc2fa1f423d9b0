#pragma once
// What the look engine keeps between analysing a source image and building
// LUTs from it: the analysis results and the saturated-colour mask. Process
// wide and unguarded: only the GUI thread (or a test) touches them.
#include "hv/image/pixel.h"
#include "hv/lut/lut_mask.h"

struct look_analysis_results {
    // Average colour of the whole image and of its dark, mid and light pixels.
    hv::pixel<4, unsigned char> image_color_cache[4] = {};
    // Tint colours T0..T6 (blue, green, red, alpha).
    hv::pixel<4, float> tint_colors[7] = {};
    // Chroma of the whole, dark, mid and light averages (chroma units).
    int average_chroma[4] = {};
    float black_point = 0.0f;
    float white_point = 0.0f;
    bool source_analysed = false;
    // black_point and white_point hold the current source's values.
    bool black_white_cached = false;

    // Back to the program-start state.
    void reset() { *this = look_analysis_results(); }
    // A new source image: the points must be measured again.
    void new_source()
    {
        source_analysed = false;
        black_white_cached = false;
    }
};

extern look_analysis_results analysis_results;

// Rebuilt from saturated_c_start/stop whenever they change; all 1.0 at start.
extern hv::lut_mask<17> mask_select_saturated;
