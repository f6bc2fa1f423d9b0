/*
 * Exports one LUT to several files on a thread of its own. lut_export_files turns the settings
 * into an ordered list of format names and paths, and run() looks each name up in a table of
 * writers bound to the thread's copy of the LUT. The files are written in that order, with signals
 * at the start of each file, on each failure and at the end.
 */
#include "engine/save_thread.h"

#include "hv/core/qstring_stream.h"
#include "hv/core/timer.h"
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_cube.h"
#include "hv/lut/lut_fernwick.h"
#include "hv/lut/lut_mga.h"

#include <QSettings>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

save_thread::save_thread(QString const& path_, hv::lut_rgba_variable lut_, QObject* parent)
    : QThread(parent)
    , path(path_)
    , lut(std::move(lut_))
{
    // Registered before run() can emit, so a queued connection to write_failed can copy the reason
    // over to the receiver's thread.
    qRegisterMetaType<hv::save_result>();
    // deleteLater runs in the event loop of the thread the object lives in, so no owner has to
    // delete it after done().
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

save_thread::~save_thread() { wait(); }

std::vector<lut_export_file> lut_export_files(QSettings const& settings, QString const& base)
{
    std::vector<lut_export_file> files;
    // 3dl and cube 17 are written when their settings were never stored; mga and Fernwick only
    // when set.
    if (settings.value("save_lut_3dl", true).toBool())
        files.push_back({ "3dl", base + ".3dl" });
    // The settings dialog offers one cube size at a time; should both be set
    // anyway, the 32-point file is the one asked for beyond the default.
    if (settings.value("save_lut_cube32", false).toBool())
        files.push_back({ "cube 32", base + ".cube" });
    else if (settings.value("save_lut_cube17", true).toBool())
        files.push_back({ "cube 17", base + ".cube" });
    if (settings.value("save_lut_mga", false).toBool())
        files.push_back({ "mga", base + ".mga" });
    if (settings.value("save_lut_fw", false).toBool())
        files.push_back({ "Fernwick", base + "_fw.png" });
    return files;
}

void save_thread::run()
{
    using writer = std::function<bool(QString const&, hv::save_result*)>;
    // Keys must equal the format names lut_export_files produces: at() throws std::out_of_range
    // for a name without a writer.
    std::map<QString, writer> const writers = {
        { "3dl",
            [this](QString const& file, hv::save_result* why) {
                return hv::save_lut_3dl_file(lut, file, "Tonewright", QString(), why);
            } },
        { "cube 32",
            [this](QString const& file, hv::save_result* why) {
                return hv::save_lut_cube(lut, file, 32, "Tonewright", QString(), why);
            } },
        { "cube 17",
            [this](QString const& file, hv::save_result* why) {
                return hv::save_lut_cube(lut, file, 17, "Tonewright", QString(), why);
            } },
        { "mga",
            [this](QString const& file, hv::save_result* why) {
                return hv::save_lut_mga(lut, file, "Tonewright", QString(), {}, why);
            } },
        { "Fernwick",
            [this](QString const& file, hv::save_result* why) { return hv::save_lut_fernwick(lut, file, why); } },
    };
    // Read when run() starts rather than at construction, so settings changed in between take
    // effect.
    std::vector<lut_export_file> const files = lut_export_files(QSettings(), path);
    int const total = int(files.size());
    hv::timer t("export LUTs", true, 0);
    int number = 0;
    for (lut_export_file const& f : files) {
        // Pre-incremented, so the first file reports 1 of total and the last reports total of
        // total.
        emit working_on_format(f.format, ++number, total);
        hv::save_result why;
        // A failed file is reported and the loop goes on to the next format.
        if (!writers.at(f.format)(f.path, &why)) {
            std::cerr << "Could not write the " << f.format << " LUT file " << f.path << std::endl;
            emit write_failed(f.path, why);
        }
        t.mark(QStringLiteral("save %1").arg(f.format.toLower()).toStdString());
    }
    emit done();
}
