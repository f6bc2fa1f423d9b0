/*
 * Builds three looks of a button icon from one image file and draws the look that matches a
 * button's state. set_path stores the path and calls update. update loads the file as 32-bit ARGB
 * into three copies and hands them to create_images, which recolours them in place. When a button
 * paints, the painter asks image_for which copy to draw and icon_target where to put it. The
 * highlighter owns the images and replaces them on every update, so a painter must not outlive it.
 */
#include "hv/gui/icon_highlighter.h"

#include "hv/core/assert.h"
#include "hv/gui/button_dark.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hv {

namespace {

// Every pixel of a 32-bit ARGB image, row by row in memory order.
template <typename F> void for_each_pixel(QImage& image, F&& f)
{
    // The cast to QRgb is only valid for 32-bit pixels, which create_images asserts. The lambda
    // takes each pixel by reference, so it writes into the image's own memory.
    for (int y = 0; y < image.height(); ++y) {
        auto* const row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            f(row[x]);
    }
}

// Keeps a shifted channel inside 0..255. For example, 240 + 30 gives 255 and 10 - 30 gives 0.
int clamp_byte(int v) { return std::clamp(v, 0, 255); }

// Replaces the colour but keeps each pixel's alpha, so the file works as a mask. A pixel of alpha
// 128 becomes `c` at alpha 128, whatever colour it had before.
void tint(QImage& image, pixel_argb c)
{
    for_each_pixel(image, [&](QRgb& p) { p = qRgba(c.r(), c.g(), c.b(), qAlpha(p)); });
}

void halve_alpha(QImage& image)
{
    // Shifting by one halves the alpha and rounds down, so 255 becomes 127 and 1 becomes 0.
    for_each_pixel(image, [](QRgb& p) { p = qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) >> 1); });
}

// The first pixel nearest to `c` in the sum of the colour channels' distances;
// black when none comes nearer than the largest distance.
QRgb nearest_pixel(QImage& image, pixel_argb c)
{
    // 765 is 3 × 255, the largest possible sum. A pixel must come strictly nearer than that to
    // replace black. For example, with c = (200,100,50), the pixel (190,110,50) gives d = 10 + 10
    // + 0 = 20.
    int best = 765;
    QRgb reference = qRgb(0, 0, 0);
    // The `best > 0` test stops the row loop once an exact match has broken out of the inner loop.
    for (int y = 0; y < image.height() && best > 0; ++y) {
        auto const* const row = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb const p = row[x];
            int const d = std::abs(qBlue(p) - c.b()) + std::abs(qGreen(p) - c.g()) + std::abs(qRed(p) - c.r());
            if (d < best) {
                best = d;
                reference = p;
                // This break leaves only the pixel loop of the current row; the row loop's own
                // condition stops the rest.
                if (d == 0)
                    break;
            }
        }
    }
    return reference;
}

} // namespace

void icon_highlighter::set_path(QString const& new_path)
{
    // A missing file is only reported. The path is still stored, and update then loads a null
    // image.
    if (!QFile::exists(new_path))
        qDebug() << "Can't open icon" << new_path;
    path = new_path;
    update();
}

void icon_highlighter::update()
{
    if (path.isEmpty())
        return;
    // 32-bit ARGB whatever the file holds: the colouring walks 4-byte pixels.
    QImage const loaded = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // Each copy shares its pixel data with `loaded` until it is written. The writes in
    // create_images detach the copies, so the three looks end up independent.
    normal = std::make_unique<QImage>(loaded);
    highlighted = std::make_unique<QImage>(loaded);
    disabled = std::make_unique<QImage>(loaded);
    create_images(normal, highlighted, disabled);
    // A missing or unreadable file gives a null image, and its width is 0.
    width = normal->width();
}

void icon_highlighter::create_images(std::unique_ptr<QImage>& normal_image, std::unique_ptr<QImage>& highlighted_image,
    std::unique_ptr<QImage>& disabled_image) const
{
    // Null images pass the assertion. Their size is 0, so the pixel loops do nothing for them.
    for (auto* image : { &normal_image, &highlighted_image, &disabled_image })
        HV_ASSERT(*image && ((*image)->isNull() || (*image)->format() == QImage::Format_ARGB32));
    // In single-colour mode, normal and disabled both take `color`; disabled then also loses half
    // its alpha.
    if (!multicolor) {
        tint(*normal_image, color);
        tint(*highlighted_image, highlight_color);
        tint(*disabled_image, color);
        halve_alpha(*disabled_image);
        return;
    }
    // The reference comes from the normal image, which this branch never changes. Example: color
    // (200,0,0) finds a reference pixel of (190,10,0). With highlight (255,128,0) the shifts are
    // +65, +118 and 0, so a pixel (100,50,20) becomes (165,168,20).
    QRgb const reference = nearest_pixel(*normal_image, color);
    int const shift_r = highlight_color.r() - qRed(reference);
    int const shift_g = highlight_color.g() - qGreen(reference);
    int const shift_b = highlight_color.b() - qBlue(reference);
    for_each_pixel(*highlighted_image, [&](QRgb& p) {
        p = qRgba(
            clamp_byte(qRed(p) + shift_r), clamp_byte(qGreen(p) + shift_g), clamp_byte(qBlue(p) + shift_b), qAlpha(p));
    });
    // In multicolour mode, the normal image keeps the file's colours and the disabled image shows
    // the same colours at half alpha.
    halve_alpha(*disabled_image);
}

icon_highlighter::painter icon_highlighter::get_custom_paint_ex(int x, int y) const { return painter { this, x, y }; }

QImage const* icon_highlighter::image_for(QPushButton* button) const
{
    // For any other button type, qobject_cast gives null and the assertion fires.
    auto const* const bd = qobject_cast<button_dark const*>(button);
    HV_ASSERT(bd);
    if (button->testAttribute(Qt::WA_Disabled))
        return disabled.get();
    if (button->testAttribute(Qt::WA_UnderMouse))
        return highlighted.get();
    // A checked button is highlighted only if it opts in through highlight_checked and is
    // checkable.
    if (bd->highlight_checked && button->isCheckable() && button->isChecked())
        return highlighted.get();
    return normal.get();
}

void icon_highlighter::painter::operator()(QPainter& p, QPushButton* button) const
{
    // These render hints make a scaled icon render smoothly instead of blocky.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto const* const bd = qobject_cast<button_dark const*>(button);
    HV_ASSERT(bd);
    QImage const* const image = owner->image_for(button);
    // The pointers are null until update has loaded something. The normal image's size sets the
    // target even when another look is drawn, and all three copies share that size.
    if (image && owner->normal) {
        QRect const target
            = icon_target(button->size(), owner->normal->size(), x, y, bd->scale_icon, bd->icon_box_width);
        // When scaling, the image is stretched into the target rectangle; otherwise it is drawn at
        // its own size from the target's top-left.
        if (bd->scale_icon)
            p.drawImage(target, *image);
        else
            p.drawImage(target.topLeft(), *image);
    }
    // The frame does not depend on the icon, so it is drawn even when no image is loaded.
    if (bd->checked_frame && button->isCheckable() && button->isChecked()) {
        p.setPen(QPen(QColor(129, 136, 133), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawRect(button->rect());
    }
}

QRect icon_target(QSize button_size, QSize icon_size, int x, int y, bool scale_icon, int icon_box_width)
{
    int const w = button_size.width();
    int const h = button_size.height();
    if (scale_icon) {
        if (icon_box_width < 1)
            return QRect(0, 0, w, h);
        // The box height keeps the button's aspect ratio. A 200×100 button with box width 50 gets
        // height round(100×50/200) = 25 and the rectangle (75, 38, 50, 25).
        int const box_height = int(std::lroundf(float(h) * (float(icon_box_width) / float(w))));
        return QRect(w / 2 - icon_box_width / 2, h / 2 - box_height / 2, icon_box_width, box_height);
    }
    // The centring uses integer division. A 40×30 button with a 16×16 icon puts the icon at
    // ((40-16)/2, (30-16)/2) = (12, 7).
    if (x == -1)
        x = (w - icon_size.width()) / 2;
    if (y == -1)
        y = (h - icon_size.height()) / 2;
    return QRect(QPoint(x, y), icon_size);
}

} // namespace hv
