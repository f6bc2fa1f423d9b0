#pragma once
// The look engine's fixed and settings-driven node masks for 17-point LUTs.
#include "hv/lut/lut_mask.h"

namespace hv::lut_masks {

// Skin tones weigh 0 (the look leaves them alone), colours far from skin 1.
// The extreme mask protects weakly saturated dark-to-mid colours and the
// mid-grey diagonal more and light weakly saturated colours less. Built from
// data/skin_tones_*.txt.
extern const lut_mask<17> select_skintones;
extern const lut_mask<17> select_skintones_extreme;

} // namespace hv::lut_masks

namespace hv {

// 1.0 for nodes of chroma below start %, falling linearly to 0.0 at stop %,
// 0.0 above: keeps strongly saturated colours out of an edit. With start at or
// above stop the fall is a step at start.
lut_mask<17> build_protect_saturated_mask(int start, int stop);

} // namespace hv
