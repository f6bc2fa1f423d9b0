/*
 * Holds a QImage behind a shared pointer, so copies of a handle share one image and see each
 * other's writes made through image() or fill. A default handle gets its null QImage lazily on
 * first use. The conversions return handles with an image of their own. Files are read through
 * QImage's path constructor and written through save.
 */
#include "hv/image/shared_qimage.h"

#include "hv/image/image_crossbreed.h"

namespace hv {

shared_qimage::shared_qimage(QSize size, QImage::Format format)
    : shared(std::make_shared<QImage>(size, format))
{
    // Qt returns a null image when it cannot allocate; an empty size also gives a null image, but
    // that is not reported as out of memory.
    if (shared->isNull() && !size.isEmpty())
        report_out_of_memory(size.width(), size.height());
    else
        shared->fill(0);
}

shared_qimage::shared_qimage(QString const& path)
    : shared(std::make_shared<QImage>(path))
{
}

shared_qimage::shared_qimage(QImage&& image)
    : shared(std::make_shared<QImage>(std::move(image)))
{
}

// A default-built handle has no pointer yet, so width, height and save on it see a null image.
QImage& shared_qimage::image()
{
    if (!shared)
        shared = std::make_shared<QImage>();
    return *shared;
}

int shared_qimage::width() { return image().width(); }

int shared_qimage::height() { return image().height(); }

bool shared_qimage::save(QString const& path, const char* format, int quality)
{
    return image().save(path, format, quality);
}

shared_qimage shared_qimage::convert_to_format(
    QImage::Format format, QVector<QRgb> const& colour_table, Qt::ImageConversionFlags flags)
{
    // convertToFormat makes a new QImage, which is moved into a new shared pointer, so the result
    // shares nothing with this handle.
    return shared_qimage(image().convertToFormat(format, colour_table, flags));
}

shared_qimage shared_qimage::convert_to_format(QImage::Format format, Qt::ImageConversionFlags flags)
{
    return shared_qimage(image().convertToFormat(format, flags));
}

void shared_qimage::fill(QRect const& rect, QRgb colour)
{
    QImage& img = image();
    if (img.isNull())
        return;
    int const w = img.width();
    // Counts 32-bit words, so the indexing below assumes four bytes per pixel and rows exactly
    // width pixels long.
    int64_t const pixels = img.sizeInBytes() / 4;
    auto* data = reinterpret_cast<QRgb*>(img.bits());
    for (int y = rect.top(); y < rect.bottom(); ++y)
        for (int x = rect.left(); x < rect.right(); ++x) {
            int64_t const index = int64_t(x) + int64_t(y) * w;
            // The x test stops a column past either edge from wrapping into a neighbouring row;
            // the index test rejects rows above or below the image.
            if (x >= 0 && x < w && index >= 0 && index < pixels)
                data[index] = colour;
        }
}

} // namespace hv
