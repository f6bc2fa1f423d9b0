#pragma once
// ICC profiles as the bytes tests compare.
#include "hv/image/image_freeimage.h"

#include <lcms2.h>
#include <vector>

namespace tw_test {

// The profile as Little CMS writes it.
std::vector<unsigned char> profile_bytes(cmsHPROFILE profile);

// Little CMS's sRGB profile, made once: Little CMS stamps the creation time
// into every profile it makes, so two profiles made a second apart differ in
// their bytes.
std::vector<unsigned char> const& srgb_bytes();

// Those bytes with D65 as the header's connection illuminant, which the
// loader converts away from.
std::vector<unsigned char> d65_srgb_bytes();

// The profile the bitmap carries; empty when it has none.
std::vector<unsigned char> icc_blob(hv::image_freeimage const& image);

} // namespace tw_test
