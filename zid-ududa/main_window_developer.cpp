/*
 * Developer converters: each 3dl LUT chosen becomes a binary file beside it, one 3dl LUT becomes
 * C++ initializer text on the clipboard, and a mobile mask image becomes mask array text on the
 * clipboard. Both LUT converters read through read_3dl and skip the file when it fails.
 */
#include "main_window.h"

#include "engine/lut_mobile.h"
#include "prompts.h"

#include "hv/core/assert.h"
#include "hv/lut/lut_3dl.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

namespace {

// A LUT read from a 3dl file; false (with the reason printed) when the file
// cannot be read or holds no usable LUT.
bool read_3dl(hv::lut_rgba_variable& lut, QString const& path)
{
    try {
        if (read_lut_3dl(lut, path))
            return true;
        qWarning("%s: could not be opened as a file for reading.", qUtf8Printable(path));
        return false;
    } catch (hv::exception const& e) {
        qWarning("%s: %s", qUtf8Printable(path), e.what());
        return false;
    }
}

} // namespace

void MainWindow::convert_lut2bin()
{
    QStringList const paths = prompts::current().open_files(this, tr("Select LUT"), QString(), tr("3dl LUTs(*.3dl)"));
    for (QString const& path : paths) {
        qInfo("Converting %s to binary", qUtf8Printable(path));
        hv::lut_rgba_variable lut(17, false);
        if (!read_3dl(lut, path))
            continue;
        QFileInfo const info(path);
        // The name is taken from the part before the first dot, so "a.b.3dl" gives "a.bin";
        // opening for writing truncates an existing file, and a file that cannot be opened is
        // skipped without a message.
        QFile file(info.path() + "/" + info.baseName() + ".bin");
        if (!file.open(QIODevice::WriteOnly))
            continue;
        QDataStream out(&file);
        out.setByteOrder(QDataStream::LittleEndian);
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        // The layout is a little-endian 16-bit edge, then three 32-bit floats per node in the
        // order node[2], node[1], node[0].
        out << quint16(lut.edge);
        for (hv::lut_rgba_variable::color const& node : lut.nodes)
            out << node[2] << node[1] << node[0];
    }
}

void MainWindow::convert_lut2array()
{
    QString const path = prompts::current().open_file(this, tr("Select LUT"), QString(), tr("3dl LUTs(*.3dl)"));
    if (path.isEmpty())
        return;
    hv::lut_rgba_variable lut(17, false);
    if (!read_3dl(lut, path))
        return;
    QString nodes;
    int count = 0;
    // The grid is always 17 per side, 4913 entries. A line break follows every 17 entries and a
    // blank line every 289; the last entry gets both, so the chop leaves ", \n" before "};".
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                hv::lut_rgba_variable::color const c = lut.sample_grid(r, g, b);
                // Each entry starts with a constant 1.0, followed by the components in reversed
                // order.
                nodes += QString("{1.000000f, %1f, %2f, %3f}, ")
                             .arg(QString::number(c[2], 'f', 6), QString::number(c[1], 'f', 6),
                                 QString::number(c[0], 'f', 6));
                ++count;
                if (count % 17 == 0)
                    nodes += "\n";
                if (count % 289 == 0)
                    nodes += "\n";
            }
    nodes.chop(1);
    QApplication::clipboard()->setText(
        QString("lut_%1({\n").arg(QFileInfo(path).baseName()) + nodes + "};\n");
}

void MainWindow::convert_mask2array()
{
    QString const path
        = prompts::current().open_file(this, tr("Select Mask"), QString(), tr("Images (*.jpg *.jpeg *.png)"));
    if (path.isEmpty())
        return;
    hv::lut_rgba_variable const lut = load_lut_from_mobile(path, 17);
    QString text = QString("const hv::lut_mask<17> mask_%1({\n").arg(QFileInfo(path).baseName());
    int line = 0;
    for (hv::lut_rgba_variable::color const& node : lut.nodes) {
        QString const item = QString::number(node[2], 'f', 8) + ",";
        // The line wraps before an item that would reach column 80. An item such as "0.12345678,"
        // is 11 characters and takes 12 with its space, so six fit on a line: 72 + 11 = 83 wraps.
        if (line + item.size() >= 80) {
            text += "\n";
            line = 0;
        }
        text += item + " ";
        line += item.size() + 1;
    }
    text += "\n});\n";
    QApplication::clipboard()->setText(text);
}
