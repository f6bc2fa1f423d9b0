/*
 * Checks that the 3dl, cube, mga and Fernwick writers report why a save failed through
 * hv::save_result. On a filled tmpfs each writer is tried on a new name and over an existing old_
 * file, and both must give disk_full. After the mount is made read-only, a new name must give
 * folder_not_writable and an existing file file_not_writable, with its "old" text kept. The test
 * is skipped when full_tmpfs gives a reason.
 */
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_cube.h"
#include "hv/lut/lut_fernwick.h"
#include "hv/lut/lut_mga.h"

#include "support/full_tmpfs.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Every LUT writer says why its file failed as the image save does: the
// system's words on a full disk, and which refused, the folder or the file,
// where nothing may be written. The old file stays as it was.
TEST(lut_file_common, writers_say_why_a_file_failed)
{
    tw_test::full_tmpfs disk;
    if (!disk.skip_reason().isEmpty())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    hv::lut_rgba_variable const lut(17, true);
    // Wraps each writer in one signature so the loops below can treat them alike.
    struct writer {
        char const* name;
        std::function<bool(QString const&, hv::save_result*)> save;
    };
    std::vector<writer> const writers = {
        { "look.3dl",
            [&](QString const& path, hv::save_result* why) {
                return hv::save_lut_3dl_file(lut, path, "Tonewright", QString(), why);
            } },
        { "look.cube",
            [&](QString const& path, hv::save_result* why) {
                return hv::save_lut_cube(lut, path, 32, "Tonewright", QString(), why);
            } },
        { "look.mga",
            [&](QString const& path, hv::save_result* why) {
                return hv::save_lut_mga(lut, path, "Tonewright", QString(), {}, why);
            } },
        { "look_fw.png",
            [&](QString const& path, hv::save_result* why) { return hv::save_lut_fernwick(lut, path, why); } },
    };
    // The old files must exist before the disk is filled, so the overwrite case is reachable
    // afterwards.
    for (writer const& w : writers)
        tw_test::write_text(disk.path(QString("old_") + w.name), "old");
    disk.fill();
    for (writer const& w : writers)
        for (QString const& name : { QString(w.name), QString("old_") + w.name }) {
            hv::save_result why;
            EXPECT_FALSE(w.save(disk.path(name), &why)) << name.toStdString();
            EXPECT_EQ(why.failure, hv::save_failure::disk_full) << name.toStdString();
        }

    disk.make_read_only();
    for (writer const& w : writers) {
        hv::save_result why;
        EXPECT_FALSE(w.save(disk.path(w.name), &why));
        // Which reason is given depends on whether the file already exists: a new name needs the
        // folder, an existing one needs the file.
        EXPECT_EQ(why.failure, hv::save_failure::folder_not_writable) << w.name;
        EXPECT_FALSE(w.save(disk.path(QString("old_") + w.name), &why));
        EXPECT_EQ(why.failure, hv::save_failure::file_not_writable) << w.name;
        EXPECT_EQ(tw_test::file_contents(disk.path(QString("old_") + w.name)), "old") << w.name;
    }
}
