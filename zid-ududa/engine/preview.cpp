#include "engine/preview.h"

#include "hv/lut/lut_grading.h"

hv::image_unified<hv::image_crossbreed> fit_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box)
{
    if (image.empty() || box.isEmpty())
        return {};
    hv::image_unified<hv::image_crossbreed> const copy = image.impl.to_crossbreed();
    return hv::image_unified<hv::image_crossbreed>(copy.impl.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

hv::image_unified<hv::image_crossbreed> finish_display_image(
    hv::image_unified<hv::image_crossbreed> const& fitted, hv::lut_rgba_variable const* lut, void* transform)
{
    if (fitted.empty())
        return {};
    hv::image_unified<hv::image_crossbreed> display = fitted;
    if (lut)
        hv::lut_grade_image(display.access_argb32(), *lut);
    display.apply_icc_profile(transform);
    return display;
}

hv::image_unified<hv::image_crossbreed> make_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box, hv::lut_rgba_variable const* lut)
{
    return finish_display_image(fit_display_image(image, box), lut, image.impl.get_icc_profile_transform());
}
