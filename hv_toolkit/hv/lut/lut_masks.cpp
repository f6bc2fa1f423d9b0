/*
 * Builds a 17-point node mask from the chroma of each node's colour: every node maps to 8-bit
 * levels, goes through rgb_to_hcl, and its chroma picks the weight. The result follows lut_mask's
 * node order.
 */
#include "hv/lut/lut_masks.h"

#include "hv/image/color_conversion.h"

namespace hv {

lut_mask<17> build_protect_saturated_mask(int start, int stop)
{
    lut_mask<17> mask;
    // start and stop are scaled by 1000 to be compared with the chroma from rgb_to_hcl. For
    // example, start 20 and stop 40 give a band from 20000 to 40000, and a node of chroma 30000
    // gets weight 0.5.
    int const s = start * 1000;
    int const e = stop * 1000;
    float const span = float(e - s);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned g = 0; g < 17; ++g)
            for (unsigned b = 0; b < 17; ++b) {
                // Node v maps to v * 255 / 16, truncated. Node 16 gives 255 and node 8 gives 127
                // (from 127.5).
                auto const level = [](unsigned v) { return static_cast<unsigned char>(float(v) * 0.0625f * 255.0f); };
                int h = 0, c = 0, l = 0;
                rgb_to_hcl(level(r), level(g), level(b), h, c, l);
                float weight;
                if (c < s)
                    weight = 1.0f;
                else if (c > e || span <= 0.0f)
                    weight = 0.0f; // an empty band is a step: nothing to divide by
                else
                    weight = 1.0f - float(c - s) / span;
                mask[lut_mask<17>::index(r, g, b)] = weight;
            }
    return mask;
}

} // namespace hv
