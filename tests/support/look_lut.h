#pragma once
// A non-trivial look for tests of the LUT file formats: curves, channel mixing
// and a tint, with some nodes held at 0 and 1, so that a reader that swaps
// axes, channels or rounding shows at once. Its slopes stay moderate, as a
// photographic look's do: the 32-point formats place their lattice points at
// rounded 8-bit levels, which readers take as exact, so a steep look would
// differ there by up to half a level times its slope.
#include "hv/lut/lut_rgba_variable.h"

namespace tw_test {

hv::lut_rgba_variable make_look_lut(unsigned edge = 17);

} // namespace tw_test
