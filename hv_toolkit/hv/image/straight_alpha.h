#pragma once
// Premultiplied (associated) colours made straight, as everything after
// loading treats alpha: a half-transparent colour would otherwise show and
// save darker.
#include "hv/image/image_freeimage.h"

namespace hv {

// For 4-byte B, G, R, A pixels or 16-bit R, G, B, A words: every colour
// channel becomes round(channel x max / alpha), at most max; alpha 0 gives
// colour 0. Bands of rows on all workers.
void straighten_alpha(image_freeimage& image);

} // namespace hv
