#pragma once
// The source's black and white points: where percent of the pixels is reached
// from the dark and from the bright end of the histogram of R + G + B. They
// are measured once per source image and kept in the analysis results, which
// the black/white mapping of every later LUT build reuses.
#include "engine/look_state.h"

#include "hv/image_access.h"

// Measures and caches black_point and white_point (0..1) unless
// results.black_white_cached is already set.
void measure_black_white_points(hv::image_access_argb32 image, float percent, look_analysis_results& results);
