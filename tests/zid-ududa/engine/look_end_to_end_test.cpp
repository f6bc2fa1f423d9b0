// The look engine end to end on real photographs: a source file comes in
// through the loader, is analysed and turned into a look LUT, a second file is
// graded through it, and the LUT leaves through the export thread in every
// format. Only properties that must hold are checked, so the test survives
// any change of the look's arithmetic.
#include "engine/look_analysis.h"
#include "engine/look_building.h"
#include "engine/look_state.h"
#include "engine/save_thread.h"

#include "hv/image/image_unified.h"
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_grading.h"
#include "hv/lut/lut_masks.h"
#include "support/exiftool_files.h"
#include "support/private_settings.h"
#include "support/text_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

using freeimage = hv::image_unified<hv::image_freeimage>;

// Both test photographs are read from this directory; their sizes are asserted, so other files
// with these names stop the test at the first size check.
QString const testdata = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";

// Registered at namespace scope, so gtest owns the environment and runs its setup before any test
// here; the pointer is kept only so that the call runs during static initialisation.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// Copies the visible pixels row by row and skips each row's pad, so images with different strides
// can be compared pixel by pixel; a 600 × 400 picture gives 240000 entries.
std::vector<hv::pixel_argb> pixels_of(hv::image_access_argb32 v)
{
    std::vector<hv::pixel_argb> out;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            out.push_back(v.data[std::ptrdiff_t(y) * (v.width + v.pad) + x]);
    return out;
}

// One export with the given formats enabled, run as the window runs it, until
// the thread has deleted itself. Returns how often done() came.
int run_export(QString const& base, hv::lut_rgba_variable const& lut, bool lut_3dl, bool cube17, bool cube32,
    bool mga, bool fernwick)
{
    // The format flags reach the export through QSettings, written and synced before the thread
    // starts so that it sees them.
    QSettings settings;
    settings.setValue("save_lut_3dl", lut_3dl);
    settings.setValue("save_lut_cube17", cube17);
    settings.setValue("save_lut_cube32", cube32);
    settings.setValue("save_lut_mga", mga);
    settings.setValue("save_lut_fw", fernwick);
    settings.sync();

    // The stack parent owns the thread and receives done(). The QPointer becomes null once the
    // thread deletes itself, which is what the wait below watches for.
    QObject parent;
    QPointer<save_thread> thread = new save_thread(base, lut, &parent);
    int done = 0;
    // Since the context object lives in this thread, a done() emitted from the worker is queued
    // and counted while events are processed.
    QObject::connect(thread.data(), &save_thread::done, &parent, [&done] { ++done; });
    thread->start(QThread::InheritPriority);
    QElapsedTimer waited;
    waited.start();
    // Pumps events for at most 300 s and stops as soon as the thread has gone.
    while (thread && waited.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not run deferred deletions, so they are sent here; without this a
        // self-deleting thread would stay alive until the timeout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After a timeout the failure is recorded, but the count so far is still returned.
    EXPECT_TRUE(thread.isNull()) << "the export thread ends and deletes itself";
    return done;
}

} // namespace

TEST(look_end_to_end, a_photograph_look_grades_another_and_leaves_in_every_format)
{
    tw_test::private_settings settings;
    QTemporaryDir out;
    // The settings fixture and the temporary folder must both work before anything is written.
    ASSERT_TRUE(settings.valid() && out.isValid());

    freeimage source(testdata + "flowers_small.png", false, false, true);
    ASSERT_EQ(source.width(), 240);
    ASSERT_EQ(source.height(), 160);
    // The LUT building and grading read the pixels as 32-bit ARGB, hence the 4 bytes per pixel.
    ASSERT_EQ(source.bytes_per_pixel(), 4);

    tw_config config;
    // Skin tones are left out of the tint while the source is analysed.
    config.use_skin_tones_for_tint = false;
    look_analysis_results results;
    std::ostringstream report;
    analyze_source_image(source.access_argb32(), config, results, report);
    ASSERT_TRUE(results.source_analysed);
    ASSERT_TRUE(results.black_white_cached);
    EXPECT_LT(results.black_point, results.white_point);
    // The analysis must also have written its desaturation section into the report, which is
    // printed if it is missing.
    EXPECT_NE(report.str().find("Desaturation Thresholds:"), std::string::npos) << report.str();

    // The protections are switched on only after the analysis, so they affect building the LUT but
    // not the measured results.
    config.protect_skin_tones = true;
    config.boost_skin_tones = true;
    config.protect_saturated_colors = true;
    hv::lut_mask<17> const saturated = hv::build_protect_saturated_mask(config.saturated_c_start, config.saturated_c_stop);
    hv::lut_rgba_variable const lut = image_to_lut(source.access_argb32(), config, results, saturated);
    // A 17-point cube has 17³ = 4913 nodes; every channel, alpha included, must be finite and
    // within [0, 1].
    ASSERT_EQ(lut.edge, 17u);
    ASSERT_EQ(lut.nodes.size(), 4913u);
    for (auto const& node : lut.nodes)
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(std::isfinite(node[c]) && node[c] >= 0.0f && node[c] <= 1.0f) << node[c];

    freeimage target(testdata + "branches.jpg", false, false, true);
    ASSERT_EQ(target.width(), 600);
    ASSERT_EQ(target.height(), 400);
    ASSERT_EQ(target.bytes_per_pixel(), 4);
    std::vector<hv::pixel_argb> const before = pixels_of(target.access_argb32());
    // The target is graded in place, then each pixel is compared with grading its original value
    // alone, so the whole-image path and the per-pixel path must agree bit for bit.
    hv::lut_grade_image(target.access_argb32(), lut);
    std::vector<hv::pixel_argb> const after = pixels_of(target.access_argb32());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        hv::pixel_argb const expected = hv::lut_grade_pixel(lut, before[i]);
        ASSERT_EQ(after[i].value, expected.value) << "pixel " << i;
        changed += after[i].value != before[i].value;
    }
    // More than half of the 240000 target pixels, so over 120000, must change.
    EXPECT_GT(changed, before.size() / 2) << "the look shows on the target";

    QString const all = out.filePath("look");
    // The first export writes 3dl, 32-point cube, mga and the PNG; the second writes only the
    // 17-point cube. Each must signal done() exactly once.
    EXPECT_EQ(run_export(all, lut, true, false, true, true, true), 1);
    QString const cube17 = out.filePath("look17");
    EXPECT_EQ(run_export(cube17, lut, false, true, false, false, false), 1);

    // Each cube file has 3 lines before one line per node: 32³ = 32768 nodes give 32771 lines, and
    // 17³ = 4913 give 4916.
    EXPECT_EQ(tw_test::lines_of(all + ".cube").size(), 3 + 32 * 32 * 32);
    EXPECT_EQ(tw_test::lines_of(cube17 + ".cube").size(), 3 + 17 * 17 * 17);
    EXPECT_EQ(tw_test::lines_of(all + ".mga").size(), 16 + 32768);
    QImage const fernwick(all + "_fw.png");
    EXPECT_EQ(fernwick.size(), QSize(4096, 4096));
    // The second export had 3dl off, so no 3dl file may exist under its name.
    EXPECT_FALSE(QFile::exists(cube17 + ".3dl"));

    // The LUT starts at edge 2; reading the file must replace it with the file's 17-point cube.
    hv::lut_rgba_variable read(2, true);
    hv::read_lut_3dl(read, all + ".3dl");
    ASSERT_EQ(read.edge, 17u);
    ASSERT_EQ(read.nodes.size(), 4913u);
    // Written as round(v * 1023), read back as n / 1024.
    for (std::size_t i = 0; i < read.nodes.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(read.nodes[i][c], lut.nodes[i][c], 1.5 / 1023 + 1e-6) << "node " << i << " channel " << c;
}
