/*
 * Implements image_crossbreed, the ARGB32 QImage store, and a few helpers around it. Images taken
 * from files or from other QImages are converted to Format_ARGB32, and the copy constructor takes
 * a deep copy. Writable pixel access first gives a shared buffer a copy of its own.
 * unfilled_argb32 lends Qt a large_blocks buffer together with a callback that returns it, and
 * crossbreed_from_argb_rows copies rows from another store into a new image.
 */
#include "hv/image/image_crossbreed.h"

#include "hv/core/large_blocks.h"
#include "hv/core/qstring_stream.h"
#include "hv/image/image_unified.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace hv {

namespace {

QImage as_argb32(QImage image)
{
    // A null image is returned as it is, so a failed load stays null.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32, Qt::ColorOnly);
    return image;
}

struct pixel_block {
    void* memory;
    std::size_t bytes;
};

void release_pixel_block(void* info)
{
    auto const* const block = static_cast<pixel_block*>(info);
    large_blocks::release(block->memory, block->bytes);
    delete block;
}

} // namespace

QImage unfilled_argb32(int w, int h)
{
    // Sizes Qt refuses, or that need no memory, get Qt's own answer.
    if (w <= 0 || h <= 0 || int64_t(w) * 4 * int64_t(h) > INT_MAX)
        return QImage(w, h, QImage::Format_ARGB32);
    // Rows are exactly w * 4 bytes, the stride passed to QImage below; the check above keeps this
    // within int, e.g. 30000 x 20000 needs 2,400,000,000 bytes and goes to the plain constructor
    // instead.
    std::size_t const bytes = std::size_t(w) * 4 * std::size_t(h);
    void* const memory = large_blocks::acquire(bytes);
    if (!memory)
        return QImage();
    pixel_block* info = nullptr;
    try {
        info = new pixel_block{memory, bytes};
    } catch (...) {
        // If the info record cannot be allocated, the block is handed back before the exception
        // continues.
        large_blocks::release(memory, bytes);
        throw;
    }
    QImage image(static_cast<uchar*>(memory), w, h, w * 4, QImage::Format_ARGB32, release_pixel_block, info);
    // When Qt yields a null image, the block and its record are released here.
    if (image.isNull())
        release_pixel_block(info);
    return image;
}

image_crossbreed::image_crossbreed(QString const& path)
    : QImage(as_argb32(QImage(path)))
{
}

image_crossbreed::image_crossbreed(int w, int h, pixel_argb fill)
    : QImage(w, h, QImage::Format_ARGB32)
{
    // A null image with both sizes non-zero is reported; a zero width or height gives a null image
    // without a report.
    if (isNull() && w != 0 && h != 0)
        report_out_of_memory(w, h);
    QImage::fill(uint(fill.value));
}

image_crossbreed::image_crossbreed(QImage image)
    : QImage(as_argb32(std::move(image)))
{
}

image_crossbreed::image_crossbreed(image_crossbreed const& other)
    : QImage(other.QImage::copy())
    , image_simple<4, unsigned char>()
{
}

image_crossbreed& image_crossbreed::operator=(image_crossbreed const& src)
{
    if (src.isNull()) {
        QImage::operator=(QImage());
        return *this;
    }
    QImage::operator=(static_cast<QImage const&>(src));
    // A size that differs from the source after the assignment is reported as an out-of-memory
    // failure, with this image's size.
    if (rect() != src.rect())
        report_out_of_memory(QImage::width(), QImage::height());
    return *this;
}

pixel_argb& image_crossbreed::get(int x, int y)
{
    // Detaching before a reference is handed out keeps writes through it from reaching other
    // images that share the buffer.
    if (!isNull() && !isDetached())
        detach();
    return const_cast<pixel_argb&>(static_cast<image_crossbreed const&>(*this).get(x, y));
}

pixel_argb const& image_crossbreed::get(int x, int y) const
{
    int const w = QImage::width();
    int const h = QImage::height();
    // Clamping, e.g. with w = 100: x = -5 reads column 0 and x = 250 reads column 99.
    x = std::max(0, std::min(x, w - 1));
    y = std::max(0, std::min(y, h - 1));
    return reinterpret_cast<pixel_argb const*>(constBits())[x + w * y];
}

unsigned char* image_crossbreed::detach()
{
    return bits();
}

QString out_of_memory_text(int width, int height)
{
    return QObject::tr("There seems to be not enough usable memory.\nYou can work with smaller images or use a 64-bit "
                       "version of this program to avoid this problem. %1 %2")
        .arg(width)
        .arg(height);
}

void report_out_of_memory(int width, int height)
{
    QString const title = QObject::tr("Out Of Memory while creating an image.");
    QString const text = out_of_memory_text(width, height);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    std::cerr << title << " " << text << std::endl;
}

image_unified<image_crossbreed> crossbreed_from_argb_rows(unsigned char const* first_row, int stride, int w, int h)
{
    image_unified<image_crossbreed> result(w, h, false);
    // Opaque white is written first, so a null source or a zero size leaves a white image rather
    // than unspecified pixels.
    result.impl.fill(0xFFFFFFFFu);
    if (first_row && w > 0 && h > 0 && !result.impl.isNull()) {
        unsigned char* out = result.impl.bits();
        // Source and destination strides may differ; offsets are 64-bit because y * stride can
        // pass INT_MAX, e.g. 60000 rows of 40000 bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(out + int64_t(y) * result.impl.bytesPerLine(), first_row + int64_t(y) * stride, size_t(w) * 4);
    }
    return result;
}

image_unified<image_crossbreed> image_crossbreed::to_crossbreed() const
{
    return image_unified<image_crossbreed>(static_cast<QImage const&>(*this));
}

} // namespace hv
