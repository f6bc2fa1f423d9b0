/*
 * Loads an image file through Qt into a simple store of N one-byte channels: Qt decodes the
 * trimmed path and converts it to 32-bit ARGB, the store is sized to match, and each row is copied
 * or converted by channel count.
 */
#include "hv/image/image_simple.h"
#include "hv/image/shared_qimage.h"

#include <cstring>

namespace hv {

template <int N, typename T> void image_simple<N, T>::load_via_qimage(QString const& path, bool, exif_tag_map const&)
{
    release();
    shared_qimage argb = shared_qimage(path.trimmed()).convert_to_format(QImage::Format_ARGB32, Qt::AutoColor);
    int const w = argb.width();
    int const h = argb.height();
    allocate(w, h);
    QImage const& img = argb.image();
    for (int y = 0; y < h; ++y) {
        auto const* in = img.constScanLine(y);
        unsigned char* out = row(y);
        // Four channels take the ARGB row unchanged, in the byte order Qt keeps in memory.
        if constexpr (N == 4) {
            std::memcpy(out, in, size_t(w) * 4);
        } else {
            for (int x = 0; x < w; ++x, in += 4) {
                if constexpr (N == 1) {
                    // Grey is the plain mean of the three colour bytes, truncated: bytes 255, 0, 0
                    // give 85.
                    out[x] = static_cast<unsigned char>((in[0] + in[1] + in[2]) / 3);
                } else {
                    // Format_ARGB32 lies in memory as blue, green, red, alpha on a little-endian
                    // machine, so this writes red, green, blue.
                    out[3 * x] = in[2];
                    out[3 * x + 1] = in[1];
                    out[3 * x + 2] = in[0];
                }
            }
        }
    }
}

template void image_simple<1, unsigned char>::load_via_qimage(QString const&, bool, exif_tag_map const&);
template void image_simple<3, unsigned char>::load_via_qimage(QString const&, bool, exif_tag_map const&);
template void image_simple<4, unsigned char>::load_via_qimage(QString const&, bool, exif_tag_map const&);

} // namespace hv
