/*
 * Helpers the LUT file writers share: a title cut from a path, header text made single-line,
 * single-precision 8-bit rounding, a 32-entry coordinate table built once on first call, and one
 * outcome from stream plus atomic file.
 */
#include "hv/lut/lut_file_common.h"

#include "hv/io/atomic_file.h"

#include <QTextStream>
#include <cmath>

namespace hv {

QString lut_title_from_path(QString const& path)
{
    // For "/a/b.cube" slash is 2 and dot 4, giving "b". For "/a.b/c" the dot lies before the
    // slash, giving "c". With no slash (-1) the title starts at 0.
    int const slash = path.lastIndexOf('/');
    int const dot = path.lastIndexOf('.');
    if (dot > slash)
        return path.mid(slash + 1, dot - slash - 1);
    return path.mid(slash + 1);
}

QString lut_header_text(QString const& text)
{
    QString safe = text;
    for (QChar& c : safe)
        if (c == '\r' || c == '\n' || c == '"')
            c = '_';
    return safe;
}

int lut_round8(float v)
{
    float const level = v * 255.0f + 0.5f;
    // Out-of-range and NaN levels are held to the byte instead of wrapping.
    if (!(level > 0.0f))
        return 0;
    // v = 1 gives level 255.5, held to 255; v = 0.5 gives 128.0, truncated to 128.
    if (level >= 255.0f)
        return 255;
    return static_cast<int>(level);
}

std::array<int, 32> const& lut_coordinates32()
{
    static std::array<int, 32> const coordinates = [] {
        std::array<int, 32> table {};
        for (int k = 0; k < 32; ++k) {
            float const position = static_cast<float>(k) * 8.225806f;
            int const c = static_cast<int>(std::round(position));
            // k = 31 gives a product of about 255.0, which rounds to 255; the clamp bounds any
            // overshoot past the byte.
            table[size_t(k)] = c < 255 ? c : 255;
        }
        return table;
    }();
    return coordinates;
}

bool lut_finish_file(QTextStream& out, atomic_file& file, save_result* result)
{
    out.flush();
    // Flushing first makes a buffered write error show in status(); && leaves commit() uncalled
    // once the stream has failed.
    return lut_file_outcome(out.status() == QTextStream::Ok && file.commit(), file, result);
}

bool lut_file_outcome(bool written, atomic_file const& file, save_result* result)
{
    if (result) {
        *result = save_result();
        // A failure the file itself recorded takes precedence over the encoder failure.
        if (file.failure() != save_failure::none) {
            result->failure = file.failure();
            result->system_error = file.system_error();
        } else if (!written) {
            result->failure = save_failure::encoder;
        }
    }
    return written;
}

} // namespace hv
