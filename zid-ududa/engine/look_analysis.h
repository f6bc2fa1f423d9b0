#pragma once
// Source analysis: measures the source image once per load (average colours
// of the whole image and of its dark, mid and light pixels, their chroma, the
// tint colours and factors, the black and white points and the desaturation
// thresholds) and reports every value on a stream.
#include "engine/look_state.h"
#include "engine/tw_config.h"

#include "hv/image/image_access.h"

#include <ostream>

// Rewrites results (averages, chroma, tint colours, points) and the derived
// fields of config (tint factors, black/white offset, desaturation
// thresholds) from source, printing the report on report. An image without
// pixels changes and prints nothing.
void analyze_source_image(
    hv::image_access_argb32 source, tw_config& config, look_analysis_results& results, std::ostream& report);
