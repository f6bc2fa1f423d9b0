/*
 * Tests that run a save_thread export against a private settings store and a fresh temporary
 * folder. They check the progress, failure and done signals, the files written and the text
 * printed to std::cerr. Tests write QSettings keys and sync them before the export starts.
 * run_export then starts the thread, collects its signals with spies and pumps events until the
 * thread object has deleted itself.
 */
#include "engine/save_thread.h"

#include "support/look_lut.h"
#include "support/private_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// Every test gets settings of its own, in a folder of its own.
class save_thread_test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(private_store.valid());
    }

    // Everything one export reported: each working_on_format argument list, the path and reason of
    // every write_failed, how many done signals came, and the text sent to std::cerr.
    struct result {
        QList<QList<QVariant>> formats;
        QStringList failed;
        QList<hv::save_result> reasons;
        int done = 0;
        std::string errors;
    };

    // Runs one export to the end, as the window does, and waits until the
    // thread has deleted itself.
    result run_export(QString const& base)
    {
        result r;
        std::ostringstream captured;
        // std::cerr is redirected to a string buffer for the whole export. It is restored before
        // any expectation runs, and before `captured` goes out of scope.
        std::streambuf* const old = std::cerr.rdbuf(captured.rdbuf());
        QObject parent;
        // The QPointer turns null once the thread object is deleted, and that is what ends the
        // wait loop below.
        QPointer<save_thread> thread = new save_thread(base, tw_test::make_look_lut(), &parent);
        QSignalSpy formats(thread.data(), &save_thread::working_on_format);
        QSignalSpy failed(thread.data(), &save_thread::write_failed);
        QSignalSpy done(thread.data(), &save_thread::done);
        thread->start(QThread::InheritPriority);
        QElapsedTimer waited;
        waited.start();
        // processEvents delivers the queued signals to the spies. deleteLater's DeferredDelete
        // events are not run by processEvents alone, so they are sent explicitly. The wait is
        // capped at 120 seconds.
        while (thread && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        std::cerr.rdbuf(old);
        EXPECT_TRUE(thread.isNull()) << "the thread deletes itself";
        // A QSignalSpy is itself a QList<QList<QVariant>>, so it copies straight in.
        r.formats = formats;
        for (QList<QVariant> const& f : failed) {
            r.failed << f.value(0).toString();
            r.reasons << f.value(1).value<hv::save_result>();
        }
        r.done = done.count();
        r.errors = captured.str();
        return r;
    }

    tw_test::private_settings private_store;
    QTemporaryDir out;
};

// One expected working_on_format argument list: the format's name, its 1-based position and the
// count of enabled formats, e.g. report("cube 17", 2, 2).
QList<QVariant> report(const char* name, int number, int total) { return { QString(name), number, total }; }

} // namespace

TEST_F(save_thread_test, default_settings_write_3dl_and_cube_17)
{
    QString const base = out.filePath("look");
    result const r = run_export(base);
    EXPECT_EQ(r.formats, (QList<QList<QVariant>> { report("3dl", 1, 2), report("cube 17", 2, 2) }));
    EXPECT_EQ(r.done, 1);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(QFile::exists(base + ".3dl"));
    QFile cube(base + ".cube");
    ASSERT_TRUE(cube.open(QIODevice::ReadOnly));
    // The cube size is on the file's third line, index 2 after splitting.
    EXPECT_EQ(cube.readAll().split('\n')[2], "LUT_3D_SIZE 17");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(save_thread_test, four_formats_in_order)
{
    QSettings settings;
    // Turning cube 17 off and three others on gives four formats, reported in this fixed order.
    settings.setValue("save_lut_cube17", false);
    settings.setValue("save_lut_cube32", true);
    settings.setValue("save_lut_mga", true);
    settings.setValue("save_lut_fw", true);
    settings.sync();
    QString const base = out.filePath("look");
    result const r = run_export(base);
    EXPECT_EQ(r.formats,
        (QList<QList<QVariant>> {
            report("3dl", 1, 4), report("cube 32", 2, 4), report("mga", 3, 4), report("Fernwick", 4, 4) }));
    EXPECT_EQ(r.done, 1);
    for (const char* suffix : { ".3dl", ".cube", ".mga", "_fw.png" })
        EXPECT_TRUE(QFile::exists(base + suffix)) << suffix;
}

// cube 17 keeps its default setting, yet only "cube 32" is reported, as 1 of 1.
TEST_F(save_thread_test, both_cube_sizes_count_as_one_format)
{
    QSettings settings;
    settings.setValue("save_lut_3dl", false);
    settings.setValue("save_lut_cube32", true);
    settings.sync();
    result const r = run_export(out.filePath("look"));
    EXPECT_EQ(r.formats, (QList<QList<QVariant>> { report("cube 32", 1, 1) }));
    EXPECT_EQ(r.done, 1);
}

// With no format enabled, no progress is reported, but done is still emitted exactly once.
TEST_F(save_thread_test, nothing_enabled_still_ends)
{
    QSettings settings;
    settings.setValue("save_lut_3dl", false);
    settings.setValue("save_lut_cube17", false);
    settings.sync();
    result const r = run_export(out.filePath("look"));
    EXPECT_TRUE(r.formats.isEmpty());
    EXPECT_EQ(r.done, 1);
}

TEST_F(save_thread_test, unwritable_base_path_reports_each_failure_and_ends)
{
    QSettings settings;
    settings.setValue("save_lut_mga", true);
    settings.sync();
    // The folder does not exist, so each of the three writes fails with ENOENT. Each failure is
    // reported by signal and printed to std::cerr, in format order.
    QString const base = out.filePath("missing-folder/look");
    result const r = run_export(base);
    EXPECT_EQ(r.formats.size(), 3);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.failed.join(";"), QStringList({ base + ".3dl", base + ".cube", base + ".mga" }).join(";"));
    ASSERT_EQ(r.reasons.size(), 3);
    for (hv::save_result const& why : r.reasons) {
        EXPECT_EQ(why.failure, hv::save_failure::system);
        EXPECT_EQ(why.system_error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    EXPECT_EQ(r.errors,
        "Could not write the 3dl LUT file " + base.toStdString() + ".3dl\n" + "Could not write the cube 17 LUT file "
            + base.toStdString() + ".cube\n" + "Could not write the mga LUT file " + base.toStdString() + ".mga\n");
}

// The parent is destroyed while the export runs. The PNG exists right after the scope ends, so
// that destruction waits for the thread.
TEST_F(save_thread_test, a_closed_parent_waits_for_the_running_export)
{
    QSettings settings;
    settings.setValue("save_lut_fw", true);
    settings.sync();
    QString const base = out.filePath("look");
    {
        QObject parent;
        auto* thread = new save_thread(base, tw_test::make_look_lut(), &parent);
        thread->start();
    }
    EXPECT_TRUE(QFile::exists(base + "_fw.png"));
    // Runs the deleteLater still pending from the thread before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
