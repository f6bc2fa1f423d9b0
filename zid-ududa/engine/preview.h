#pragma once
// The on-screen copies of the window's images: the picture fitted into its
// panel, graded through the current LUT for the preview, then converted by the
// image's forward transform, which the loader points at the display's profile.
#include "hv/image/image_unified.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QSize>

// The whole image scaled smoothly to fit box with its aspect ratio kept
// (enlarged when smaller), 32-bit ARGB; graded through lut when one is given
// (before the conversion, so the look applies in the working colour space),
// then converted by the image's forward transform. Without a transform the
// pixels stay unconverted and the missing transform is reported on standard
// error. An empty image or box gives a null image.
hv::image_unified<hv::image_crossbreed> make_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box, hv::lut_rgba_variable const* lut);
