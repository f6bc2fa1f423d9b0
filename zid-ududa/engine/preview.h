#pragma once
// The on-screen copies of the window's images: the picture fitted into its
// panel, graded through the current LUT for the preview, then converted from
// the image's profile to the display's.
//
// Fitting is the costly step (a full-size copy and a smooth scale) and depends
// only on the image and the panel's size, so the window fits once and finishes
// a copy of the fitted picture at every change of the look.
#include "hv/image/image_unified.h"
#include "hv/io/bgra_transform.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QSize>
#include <lcms2.h>

// The whole image scaled smoothly to fit box with its aspect ratio kept
// (enlarged when smaller), 32-bit ARGB, still in the image's own colours. An
// empty image or box gives a null image.
hv::image_unified<hv::image_crossbreed> fit_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box);

// A copy of fitted graded through lut when one is given (before the
// conversion, so the look applies in the working colour space), then converted
// by to_display. Without a transform the pixels stay unconverted and the
// missing transform is reported on standard error.
hv::image_unified<hv::image_crossbreed> finish_display_image(hv::image_unified<hv::image_crossbreed> const& fitted,
    hv::lut_rgba_variable const* lut, hv::bgra_transform const& to_display);

// The same into display, whose pixel buffer is written over when it has
// fitted's size and no other image shares it: repeated finishing then touches
// no fresh memory, which costs more than the grading itself. Each worker
// copies, grades and converts its own rows in one pass while they are in its
// cache.
void finish_display_image(hv::image_unified<hv::image_crossbreed> const& fitted, hv::lut_rgba_variable const* lut,
    hv::bgra_transform const& to_display, hv::image_unified<hv::image_crossbreed>& display);

// Both steps at once.
hv::image_unified<hv::image_crossbreed> make_display_image(hv::image_unified<hv::image_freeimage> const& image,
    QSize box, hv::lut_rgba_variable const* lut, hv::bgra_transform const& to_display);

// The conversion of an image's on-screen copies: from its own profile to the
// display's, the same conversion as the image's forward transform; none for
// an image without a profile (pasted pixels).
hv::bgra_transform display_transform(hv::image_unified<hv::image_freeimage> const& image, cmsHPROFILE display);
