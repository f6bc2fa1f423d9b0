#pragma once
// A QImage shared between handles, through which the plain stores read and
// write files with Qt's image readers and writers. An empty handle becomes a
// null QImage the first time it is used.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <memory>

namespace hv {

class shared_qimage {
public:
    shared_qimage() = default;
    // Cleared to 0; an allocation that fails shows the out-of-memory box.
    shared_qimage(QSize size, QImage::Format format);
    explicit shared_qimage(QString const& path);

    int width();
    int height();
    bool save(QString const& path, const char* format, int quality);
    shared_qimage convert_to_format(
        QImage::Format format, QVector<QRgb> const& colour_table, Qt::ImageConversionFlags flags);
    shared_qimage convert_to_format(QImage::Format format, Qt::ImageConversionFlags flags);
    // Sets the 32-bit pixels of rect (right and bottom edges excluded) that
    // lie inside the image.
    void fill(QRect const& rect, QRgb colour);

    QImage& image();

private:
    explicit shared_qimage(QImage&& image);

    std::shared_ptr<QImage> shared;
};

} // namespace hv
