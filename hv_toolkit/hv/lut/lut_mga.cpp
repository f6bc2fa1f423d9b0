/*
 * Writes a LUT as mga text through an atomic_file. A fixed header comes first, then one row for
 * each of the 32^3 points. Each row holds a value from lut_constants::mga_values taken in row
 * order, followed by the point's red, green and blue as 16-bit levels. Points come from sample8 at
 * the 8-bit positions that lut_coordinates32 gives, and lut_finish_file settles the outcome.
 */
#include "hv/lut/lut_mga.h"

#include "hv/io/atomic_file.h"
#include "hv/lut/lut_constants.h"
#include "hv/lut/lut_file_common.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace hv {

bool save_lut_mga(lut_rgba_variable const& lut, QString path, std::string program_name, QString owner,
    std::string title, save_result* result)
{
    atomic_file file(path);
    // Nothing is written on failure; lut_file_outcome reports why through result.
    if (!file.open())
        return lut_file_outcome(false, file, result);
    QTextStream out(&file.device());
    out.setCodec("UTF-8");

    QString const name
        = lut_header_text(title.empty() ? QFileInfo(path).completeBaseName() : QString::fromStdString(title));
    out << "#HEADER\n";
    out << "#filename: " << name << ".mga\n";
    out << "#type: Pandora 3D LUT file\n";
    out << "#format: 1.00\n";
    out << "#created: ";
    if (!program_name.empty())
        out << "Halvern - " << lut_header_text(QString::fromStdString(program_name)) << "\n";
    else
        out << " n/a\n";
    out << "#owner: ";
    if (!owner.isEmpty())
        out << lut_header_text(owner) << "\n";
    else
        out << "n/a\n";
    out << "#title: " << name << "\n";
    out << "#END\n\n";
    out << "channel 3d\n";
    out << "in 32768\n";
    out << "out 65536\n\n";
    out << "format lut\n\n";
    out << "values red green blue\n";

    std::array<int, 32> const& coordinate = lut_coordinates32();
    int line = 0;
    // Red varies slowest and blue fastest, so line counts the rows 0 .. 32767 in the same order as
    // mga_values.
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b, ++line) {
                lut_rgba_variable::color const c = lut.sample8(coordinate[r], coordinate[g], coordinate[b]);
                // Components are stored blue, green, red, alpha, so c[2] is red. Multiplying by
                // 257 spreads 0 .. 255 over 0 .. 65535, since 255 * 257 = 65535.
                out << lut_constants::mga_values[size_t(line)] << '\t' << lut_round8(c[2]) * 257 << '\t'
                    << lut_round8(c[1]) * 257 << '\t' << lut_round8(c[0]) * 257 << '\n';
            }
    return lut_finish_file(out, file, result);
}

} // namespace hv
