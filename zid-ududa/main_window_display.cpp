/*
 * Turns the loaded images into label-sized copies in the display profile and shows them. For the
 * target, the fitted copy and its display transform are kept, so a look change only regrades that
 * small copy into display_preview, while display_target stays ungraded for comparison.
 */
#include "main_window.h"

#include "engine/preview.h"

#include <QLabel>
#include <QPixmap>

namespace {

void show_image(QLabel* label, hv::image_unified<hv::image_crossbreed> const& image)
{
    label->setPixmap(QPixmap::fromImage(image.impl));
}

} // namespace

void MainWindow::update_source_display_image()
{
    if (!image_source.impl)
        return;
    display_source = make_display_image(
        image_source, label_source->geometry().size(), nullptr, display_transform(image_source, display_profile));
    show_image(label_source, display_source);
}

void MainWindow::update_target_display_image()
{
    if (!image_target.impl)
        return;
    fitted_target = fit_display_image(image_target, label_target->geometry().size());
    target_to_display = display_transform(image_target, display_profile);
    display_target = finish_display_image(fitted_target, nullptr, target_to_display);
    // Until update_preview runs with a source loaded, the preview is the ungraded image, so
    // show_graded_target has an image even before any look applies.
    display_preview = display_target;
    show_image(label_target, display_preview);
}

void MainWindow::update_lut()
{
    // Without a source there is no look: anything graded meanwhile (an
    // export, a saved image) keeps its colours.
    if (image_source.impl)
        lut_current = image_to_lut(image_source, config);
    else
        lut_current = lut_identity;
}

void MainWindow::update_preview()
{
    if (!image_source.impl || !image_target.impl)
        return;
    // Reuses fitted_target and target_to_display, so update_target_display_image must have run for
    // the current target and panel size; the result is written into display_preview.
    finish_display_image(fitted_target, &lut_current, target_to_display, display_preview);
    show_image(label_target, display_preview);
}

void MainWindow::show_original_target()
{
    if (!display_target.impl.isNull() && !display_preview.impl.isNull())
        show_image(label_target, display_target);
}

void MainWindow::show_graded_target()
{
    if (!display_target.impl.isNull() && !display_preview.impl.isNull())
        show_image(label_target, display_preview);
}
