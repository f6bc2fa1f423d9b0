#include "engine/preview.h"

#include "hv/image/image_threaded_process.h"
#include "hv/lut/lut_grading.h"

#include <QRect>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Qt scales a large image smoothly in premultiplied form, into which it first
// converts a whole ARGB32 image. Opaque pixels are the same in both forms, so
// rows that are all opaque are handed over as premultiplied and scaled as
// they lie, to the same result. Small images take another road in Qt, whose
// pixels differ, and keep their format.
QImage::Format rows_format(hv::image_unified<hv::image_freeimage> const& image)
{
    constexpr int64_t smooth_scaled_pixels = int64_t(1) << 20;
    int const width = image.width();
    int64_t const pixels = int64_t(width) * image.height();
    if (pixels < smooth_scaled_pixels)
        return QImage::Format_ARGB32;
    // The rows are read on all workers; a band stops once any finds a
    // pixel that is not opaque.
    std::atomic<bool> opaque { true };
    hv::loops::run_row_bands(image.height(), pixels, [&](int first, int end) {
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            auto const* row = reinterpret_cast<uint32_t const*>(image.row(y));
            uint32_t all = 0xFFFFFFFFu;
            for (int x = 0; x < width; ++x)
                all &= row[x];
            if (all >> 24 != 0xFF)
                opaque = false;
        }
    });
    return opaque ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
}

} // namespace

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
    QImage const rows(image.row(0), image.width(), image.height(), image.impl.bytes_per_line(),
        rows_format(image));
    QImage fitted = rows.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (fitted.constBits() == rows.constBits())
        fitted = rows.copy();
    return hv::image_unified<hv::image_crossbreed>(fitted);
}

void finish_display_image(hv::image_unified<hv::image_crossbreed> const& fitted, hv::lut_rgba_variable const* lut,
    hv::bgra_transform const& to_display, hv::image_unified<hv::image_crossbreed>& display)
{
    if (fitted.empty()) {
        display = {};
        return;
    }
    bool const reusable = display.impl.size() == fitted.impl.size() && display.impl.format() == fitted.impl.format()
        && display.impl.isDetached();
    if (!reusable)
        display = hv::image_unified<hv::image_crossbreed>(QImage(fitted.impl.size(), fitted.impl.format()));

    // Rows are addressed from here: the workers must not detach anything.
    int const width = fitted.width();
    std::size_t const row_bytes = std::size_t(width) * sizeof(uint32_t);
    uchar const* const from = fitted.impl.constBits();
    uchar* const to = display.impl.bits();
    std::ptrdiff_t const from_pitch = fitted.impl.bytesPerLine();
    std::ptrdiff_t const to_pitch = display.impl.bytesPerLine();
    std::optional<hv::lut_grading> grading;
    if (lut)
        grading.emplace(*lut);

    // More bands than workers: a worker the system holds back leaves its
    // share to the others.
    int const workers = hv::loops::worker_count();
    std::vector<std::function<void()>> bands;
    for (QRect const& band : hv::loops::split_into_bands(QRect(0, 0, width, fitted.height()), 4 * workers, false))
        bands.emplace_back([&, band] {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                auto* const row = reinterpret_cast<uint32_t*>(to + y * to_pitch);
                if (grading)
                    grading->apply_for_display(reinterpret_cast<hv::pixel_argb const*>(from + y * from_pitch),
                        reinterpret_cast<hv::pixel_argb*>(row), std::size_t(width));
                else
                    std::memcpy(row, from + y * from_pitch, row_bytes);
                to_display.apply(row, std::size_t(width));
            }
        });
    hv::loops::run_bands(hv::loops::pool<hv::image_freeimage, 0>(workers), bands, int64_t(width) * fitted.height());
    if (to_display.empty())
        display.apply_icc_profile(nullptr);
}

hv::image_unified<hv::image_crossbreed> finish_display_image(hv::image_unified<hv::image_crossbreed> const& fitted,
    hv::lut_rgba_variable const* lut, hv::bgra_transform const& to_display)
{
    hv::image_unified<hv::image_crossbreed> display;
    finish_display_image(fitted, lut, to_display, display);
    return display;
}

hv::image_unified<hv::image_crossbreed> make_display_image(hv::image_unified<hv::image_freeimage> const& image,
    QSize box, hv::lut_rgba_variable const* lut, hv::bgra_transform const& to_display)
{
    return finish_display_image(fit_display_image(image, box), lut, to_display);
}

hv::bgra_transform display_transform(hv::image_unified<hv::image_freeimage> const& image, cmsHPROFILE display)
{
    return hv::bgra_transform(image.impl.get_icc_profile_handle(), display);
}
