#pragma once
// A QImage of Format_ARGB32 used as a pixel store, so that on-screen copies
// can be painted by Qt directly. The second base is a leftover of the plain
// store's interface and is kept empty.
#include "hv/image/image_simple.h"
#include "hv/image/pixel.h"

#include <QImage>
#include <QString>

namespace hv {

template <typename Impl>
class image_unified;

class image_crossbreed : public QImage, public image_simple<4, unsigned char> {
public:
    using QImage::height;
    using QImage::width;

    image_crossbreed() = default;
    explicit image_crossbreed(QString const& path);
    image_crossbreed(int w, int h, pixel_argb fill);
    // Takes the image as it is (sharing its buffer), converted to ARGB32 if
    // it has another format.
    explicit image_crossbreed(QImage image);
    image_crossbreed(image_crossbreed const& other);
    image_crossbreed& operator=(image_crossbreed const& src);
    ~image_crossbreed() = default;

    // Clamped to the picture. The const form reads the buffer as it is; the
    // other first gives a shared buffer a copy of its own, as every writing
    // member does (see image_unified.h).
    pixel_argb const& get(int x, int y) const;
    pixel_argb& get(int x, int y);

    // Gives this image a buffer of its own when it shares one with another
    // image (after an assignment), so that writes stay in this image.
    unsigned char* detach();

    int bytes_per_pixel() const { return 4; }
    int bytes_per_line() const { return QImage::bytesPerLine(); }

    image_unified<image_crossbreed> to_crossbreed() const;
};

// A w x h ARGB32 image whose pixels are unspecified, in memory kept for reuse
// (hv::large_blocks) once the last image sharing it goes; null when it cannot
// be had.
QImage unfilled_argb32(int w, int h);

// The critical "Out Of Memory" box for an image of w x h that could not be
// allocated. Modal, so shown only on the GUI thread of a QApplication;
// anywhere else the text goes to standard error.
void report_out_of_memory(int width, int height);

// The box's text, for width and height.
QString out_of_memory_text(int width, int height);

} // namespace hv
