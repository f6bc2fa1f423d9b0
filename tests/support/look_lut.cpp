/*
 * Fills a LUT with edge nodes per axis by evaluating fixed smooth curves at each lattice point,
 * clamped to 0..1.
 */
#include "support/look_lut.h"

#include <algorithm>

namespace tw_test {

hv::lut_rgba_variable make_look_lut(unsigned edge)
{
    hv::lut_rgba_variable lut(edge, false);
    // Lattice index k maps to k / (edge - 1); with edge 17, node 16 is 1.0.
    float const top = float(edge - 1);
    auto const clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
    for (unsigned r = 0; r < edge; ++r)
        for (unsigned g = 0; g < edge; ++g)
            for (unsigned b = 0; b < edge; ++b) {
                float const fr = r / top, fg = g / top, fb = b / top;
                float const red = clamp01(0.75f * fr + 0.12f * fr * (1.0f - fr) + 0.05f * fg + 0.03f);
                float const green = clamp01(0.8f * fg + 0.1f * fb * fb + 0.06f * fr * fr - 0.02f);
                float const blue = clamp01(0.7f * fb + 0.25f * fr * fg + 0.08f);
                // color takes blue, green, red and alpha in that order, so the red result goes
                // last.
                lut.nodes[lut.index(r, g, b)] = hv::lut_rgba_variable::color(blue, green, red, 1.0f);
            }
    return lut;
}

} // namespace tw_test
