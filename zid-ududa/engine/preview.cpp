#include "engine/preview.h"

#include "hv/lut/lut_grading.h"

hv::image_unified<hv::image_crossbreed> make_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box, hv::lut_rgba_variable const* lut)
{
    if (image.empty() || box.isEmpty())
        return {};
    hv::image_unified<hv::image_crossbreed> const copy = image.impl.to_crossbreed();
    hv::image_unified<hv::image_crossbreed> display(
        copy.impl.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (lut)
        hv::lut_grade_image(display.access_argb32(), *lut);
    display.apply_icc_profile(image.impl.get_icc_profile_transform());
    return display;
}
