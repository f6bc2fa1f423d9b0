#pragma once
// The LUT export: writes every format the settings enable, one after the
// other, on a thread of its own, and reports each format it starts and its
// end. The thread deletes itself when it has finished.
#include "hv/io/save_result.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <vector>

class QSettings;

// One file of an export: its format's name as the progress shows it and the
// file's path.
struct lut_export_file {
    QString format;
    QString path;
};

// The files an export to `base` writes under the formats `settings` enable,
// in the order they are written.
std::vector<lut_export_file> lut_export_files(QSettings const& settings, QString const& base);

class save_thread : public QThread {
    Q_OBJECT

public:
    // Each format's file is `path` plus its suffix (".3dl", ".cube", ".mga",
    // "_fw.png"); the thread keeps its own copy of the LUT.
    save_thread(QString const& path, hv::lut_rgba_variable lut, QObject* parent);
    // Waits for a running export, so that a parent closed meanwhile does not
    // destroy the thread under its work.
    ~save_thread() override;

signals:
    // `number` counts from 1 to `total`; the two cube sizes are one format.
    void working_on_format(QString name, int number, int total);
    // A format's file could not be written, and why; sent before done().
    void write_failed(QString file, hv::save_result why);
    // After every export, also when files could not be written.
    void done();

protected:
    void run() override;

private:
    QString path;
    hv::lut_rgba_variable lut;
};

// The reason travels to the window's thread in a queued call.
Q_DECLARE_METATYPE(hv::save_result)
