#pragma once
// ICC profiles as the bytes tests compare.
#include "hv/image/image_freeimage.h"

#include <lcms2.h>
#include <vector>

namespace tw_test {

// The profile as Little CMS writes it.
std::vector<unsigned char> profile_bytes(cmsHPROFILE profile);

// The profile the bitmap carries; empty when it has none.
std::vector<unsigned char> icc_blob(hv::image_freeimage const& image);

} // namespace tw_test
