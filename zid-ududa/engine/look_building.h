#pragma once
// Look building: turns the analysed source and the settings into the 17-point
// LUT that carries the look. Dark, mid and light tones each get a LUT of their
// own (chroma boost, skin-tone boost, tint, desaturation, skin and saturated
// colour protection), merged along the grey diagonal, then the source's black
// and white points are mapped in.
#include "engine/look_state.h"
#include "engine/tw_config.h"

#include "hv/image/image_access.h"
#include "hv/lut/lut_mask.h"
#include "hv/lut/lut_rgba_variable.h"

// source must be the image the analysis measured last; it is read only when
// the black and white points are not cached yet. The result has an empty name.
hv::lut_rgba_variable image_to_lut(hv::image_access_argb32 source, tw_config const& config,
    look_analysis_results& results, hv::lut_mask<17> const& saturated_mask);
