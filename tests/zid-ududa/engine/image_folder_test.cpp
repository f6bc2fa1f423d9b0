/*
 * Checks the folder helpers: is_supported_image_suffix accepts the usual open image suffixes in
 * any letter case and rejects raw and other suffixes, while neighbour_image_path steps to the next
 * or previous image in a directory by name and wraps at both ends. The neighbour test builds a
 * temporary folder holding three images, a text file, a raw file, a symlink and a directory named
 * like an image, so only the three regular images form the ring.
 */
#include "engine/image_folder.h"

#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(is_supported_image_suffix, takes_the_open_patterns_in_any_case_and_refuses_raw_files)
{
    struct row {
        char const* suffix;
        bool supported;
    };
    // "jpg " with a trailing space is refused, so the suffix is matched as given, without
    // trimming.
    for (row const& r : { row { "jpg", true }, row { "JPG", true }, row { "Tiff", true }, row { "png", true },
             row { "", false }, row { "txt", false }, row { "cr2", false }, row { "dng", false },
             row { "nef", false }, row { "jpg ", false } })
        EXPECT_EQ(is_supported_image_suffix(r.suffix), r.supported) << r.suffix;
}

TEST(neighbour_image_path, walks_the_images_by_name_wrapping_around_and_skipping_links_and_other_files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString const f = dir.path();
    for (char const* name : { "b.jpg", "A.png", "c.TIF", "notes.txt", "d.cr2" })
        tw_test::write_text(f + "/" + name, "x");
    // The link bb.jpg is left out of the ring, and as the current file it gives an empty result.
    ASSERT_TRUE(QFile::link(f + "/b.jpg", f + "/bb.jpg"));
    // A directory named ba.jpg sorts among the images by name and must still be skipped.
    ASSERT_TRUE(QDir(f).mkdir("ba.jpg"));

    struct row {
        char const* current;
        bool next;
        QString expected;
    };
    // The ring is A.png, b.jpg, c.TIF. A missing current file and "a.png", which differs from
    // A.png only in case, both give an empty result.
    for (row const& r : { row { "A.png", true, f + "/b.jpg" }, row { "b.jpg", true, f + "/c.TIF" },
             row { "c.TIF", true, f + "/A.png" }, row { "A.png", false, f + "/c.TIF" },
             row { "c.TIF", false, f + "/b.jpg" }, row { "bb.jpg", true, "" }, row { "notes.txt", true, "" },
             row { "gone.jpg", false, "" }, row { "a.png", true, "" } })
        EXPECT_EQ(neighbour_image_path(f, r.current, r.next), r.expected) << r.current << (r.next ? " next" : " previous");
}

TEST(neighbour_image_path, a_single_image_is_its_own_neighbour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tw_test::write_text(dir.path() + "/only.jpeg", "x");
    // With one image the ring has length one, so both directions return that image.
    EXPECT_EQ(neighbour_image_path(dir.path(), "only.jpeg", true), dir.path() + "/only.jpeg");
    EXPECT_EQ(neighbour_image_path(dir.path(), "only.jpeg", false), dir.path() + "/only.jpeg");
}
