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
#include <vector>

save_thread::save_thread(QString const& path_, hv::lut_rgba_variable lut_, QObject* parent)
    : QThread(parent)
    , path(path_)
    , lut(std::move(lut_))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

save_thread::~save_thread() { wait(); }

void save_thread::run()
{
    QSettings settings;
    bool const lut_3dl = settings.value("save_lut_3dl", true).toBool();
    bool const cube17 = settings.value("save_lut_cube17", true).toBool();
    bool const cube32 = settings.value("save_lut_cube32", false).toBool();
    bool const mga = settings.value("save_lut_mga", false).toBool();
    bool const fernwick = settings.value("save_lut_fw", false).toBool();

    struct format {
        const char* name;
        QString file;
        const char* mark;
        std::function<bool(QString const&)> write;
    };
    std::vector<format> formats;
    if (lut_3dl)
        formats.push_back({ "3dl", path + ".3dl", "save 3dl",
            [this](QString const& file) { return hv::save_lut_3dl_file(lut, file, "Tonewright", QString()); } });
    // The settings dialog offers one cube size at a time; should both be set
    // anyway, the 32-point file is the one asked for beyond the default.
    if (cube32)
        formats.push_back({ "cube 32", path + ".cube", "save cube 32",
            [this](QString const& file) { return hv::save_lut_cube(lut, file, 32, "Tonewright", QString()); } });
    else if (cube17)
        formats.push_back({ "cube 17", path + ".cube", "save cube 17",
            [this](QString const& file) { return hv::save_lut_cube(lut, file, 17, "Tonewright", QString()); } });
    if (mga)
        formats.push_back({ "mga", path + ".mga", "save mga",
            [this](QString const& file) { return hv::save_lut_mga(lut, file, "Tonewright", QString(), {}); } });
    if (fernwick)
        formats.push_back({ "Fernwick", path + "_fw.png", "save fernwick",
            [this](QString const& file) { return hv::save_lut_fernwick(lut, file); } });

    int const total = int(formats.size());
    hv::timer t("export LUTs", true, 0);
    int number = 0;
    for (format const& f : formats) {
        emit working_on_format(f.name, ++number, total);
        if (!f.write(f.file)) {
            std::cerr << "Could not write the " << f.name << " LUT file " << f.file << std::endl;
            emit write_failed(f.file);
        }
        t.mark(f.mark);
    }
    emit done();
}
