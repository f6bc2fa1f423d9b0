#include "engine/preview.h"

#include "hv/lut/lut_grading.h"

#include <cstring>

hv::image_unified<hv::image_crossbreed> fit_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box)
{
    if (image.empty() || box.isEmpty())
        return {};
    if (image.impl.bytes_per_pixel() != 4) {
        hv::image_unified<hv::image_crossbreed> const copy = image.impl.to_crossbreed();
        return hv::image_unified<hv::image_crossbreed>(
            copy.impl.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Scaled straight from the store's rows: a full-size copy first would cost
    // more than the scaling. Qt hands back the image itself when the size does
    // not change, which must not keep pointing into the store.
    QImage const rows(image.row(0), image.width(), image.height(), image.impl.bytes_per_line(), QImage::Format_ARGB32);
    QImage fitted = rows.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (fitted.constBits() == rows.constBits())
        fitted = rows.copy();
    return hv::image_unified<hv::image_crossbreed>(fitted);
}

void finish_display_image(hv::image_unified<hv::image_crossbreed> const& fitted, hv::lut_rgba_variable const* lut,
    void* transform, hv::image_unified<hv::image_crossbreed>& display)
{
    if (fitted.empty()) {
        display = {};
        return;
    }
    bool const reusable = display.impl.size() == fitted.impl.size() && display.impl.format() == fitted.impl.format()
        && display.impl.isDetached();
    if (reusable)
        for (int y = 0; y < fitted.height(); ++y)
            std::memcpy(display.row(y), fitted.row(y), std::size_t(fitted.impl.bytesPerLine()));
    else
        display = fitted;
    if (lut)
        hv::lut_grade_image(display.access_argb32(), *lut);
    display.apply_icc_profile(transform);
}

hv::image_unified<hv::image_crossbreed> finish_display_image(
    hv::image_unified<hv::image_crossbreed> const& fitted, hv::lut_rgba_variable const* lut, void* transform)
{
    hv::image_unified<hv::image_crossbreed> display;
    finish_display_image(fitted, lut, transform, display);
    return display;
}

hv::image_unified<hv::image_crossbreed> make_display_image(
    hv::image_unified<hv::image_freeimage> const& image, QSize box, hv::lut_rgba_variable const* lut)
{
    return finish_display_image(fit_display_image(image, box), lut, image.impl.get_icc_profile_transform());
}
