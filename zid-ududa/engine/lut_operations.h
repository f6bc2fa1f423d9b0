#pragma once
// The look engine's edits of 17-point LUTs: chroma removal and boost, masked
// chroma addition, blending two LUTs through a mask, merging the dark, mid
// and light range LUTs, and mapping the source's black and white points.
// Node colours are expected in 0..1; the results stay there and are finite
// whatever the amounts.
#include "engine/look_state.h"

#include "hv/image/image_access.h"
#include "hv/lut/lut_mask.h"
#include "hv/lut/lut_rgba_variable.h"

#include <utility>
#include <vector>

// The 17-point identity, made once.
hv::lut_rgba_variable const& lut_identity17();

// A tint channel t below 0.5 pulls the channel value v down keeping 1.0 at
// 1.0, above 0.5 lifts it keeping 0.0 at 0.0; the result stays in 0 .. 1.
float lut_tint_curve(float v, float t);

// Moves every node's blue, green and red towards the tint curve of the tint's
// matching channel by amount, and alpha towards 1.0.
void colorize_lut(hv::lut_rgba_variable& lut, hv::lut_rgba_variable::color const& tint, float amount);

// Every node moves by amount towards the LUT's own sample at the node's
// colour (the LUT applied to its own output); 0 changes nothing.
void apply_lut_to_self(hv::lut_rgba_variable& lut, float amount);

// Adds the delta's change against the identity, times amount, to every node
// (blue, green, red held to 0 .. 1, alpha 1.0). Both LUTs must have edge 17,
// else hv::exception.
void apply_delta_lut(hv::lut_rgba_variable& lut, hv::lut_rgba_variable const& delta, float amount);

// The three chroma operations take every node through 8-bit HCL and back, so
// their results are multiples of 1/255, truncated. A NaN amount leaves the
// chroma as it is.

// Every node's chroma becomes trunc(c * (1 - amount)).
void lut_remove_chroma(hv::lut_rgba_variable& lut, float amount);
// Every node's chroma becomes trunc(c * (1 + amount)).
void lut_boost_chroma_proportional(hv::lut_rgba_variable& lut, float amount);
// Every node's chroma of each LUT becomes trunc(c * factor) with the LUT's own
// factor, all LUTs in one pass of the workers.
void lut_scale_chroma(std::vector<std::pair<hv::lut_rgba_variable*, float>> const& luts);
// Adds up to amount percent chroma where the mask lets it (1 - m for
// inverted, m for any other mode), gated so that colours of chroma up to 1 %
// gain nothing and the full amount applies from 7 % on. The LUT must have
// edge 17.
void lut_add_chroma(hv::lut_rgba_variable& lut, int amount, hv::lut_mask<17> mask, hv::mask_mode mode);

// a moves towards b by the mask weight (mode 0: m, mode 1: 1 - m); any other
// mode leaves a unchanged, as does a weight that is not finite. Both LUTs
// must have edge 17, else hv::exception.
void blend_luts_by_mask(hv::lut_mask<17> const& mask, hv::lut_rgba_variable& a, hv::lut_rgba_variable const& b,
                        int mode);

// Black takes dark, the middle of the grey diagonal mid and white light, with
// linear transitions along the diagonal. All three must have edge 17.
hv::lut_rgba_variable merge_luts(hv::lut_rgba_variable const& dark, hv::lut_rgba_variable const& mid,
                                 hv::lut_rgba_variable const& light);

// Measures the source's black and white points (the darkest and lightest
// levels that more than percent % of the pixels pass), unless results holds
// them already, and caches them there. Then maps them into the LUT by amount:
// 1 compresses the range into the source's black-to-white range, 0 leaves the
// LUT alone, between moves from one to the other, below 0 raises the contrast
// around the middle.
void adjust_lut_black_white(hv::image_access_argb32 source, hv::lut_rgba_variable& lut, float percent, float amount,
                            look_analysis_results& results);
