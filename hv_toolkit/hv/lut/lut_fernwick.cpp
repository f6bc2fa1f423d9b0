#include "hv/lut/lut_fernwick.h"

#include "hv/io/atomic_file.h"
#include "hv/lut/lut_file_common.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <cstring>

namespace hv {

bool save_lut_fernwick(lut_rgba_variable const& lut, QString path, save_result* result)
{
    QImage image(4096, 4096, QImage::Format_ARGB32);
    if (image.isNull()) {
        if (result) {
            *result = save_result();
            result->failure = save_failure::system;
            result->system_error = QString::fromLocal8Bit(std::strerror(ENOMEM));
        }
        return false;
    }
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            // 16 values of g share one row: L / 4096 = r * 16 + g / 16.
            uint32_t* const row = reinterpret_cast<uint32_t*>(image.scanLine(r * 16 + g / 16)) + (g % 16) * 256;
            for (int b = 0; b < 256; ++b) {
                lut_rgba_variable::color const c = lut.sample8(r, g, b);
                row[b] = 0xFF000000u | (uint32_t(lut_truncate8(c[2])) << 16) | (uint32_t(lut_truncate8(c[1])) << 8)
                    | lut_truncate8(c[0]);
            }
        }
    // Written through a file of our own so that a failed write (a full disk)
    // is seen: the PNG encoder does not report the device's errors.
    atomic_file file(path);
    if (!file.open())
        return lut_file_outcome(false, file, result);
    QImageWriter writer(&file.device(), QFileInfo(path).suffix().toLatin1());
    return lut_file_outcome(writer.write(image) && file.commit(), file, result);
}

} // namespace hv
