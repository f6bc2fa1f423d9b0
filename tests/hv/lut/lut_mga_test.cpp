/*
 * Checks the MGA text that save_lut_mga writes: a fixed 16-line header followed by one line per
 * lattice entry. Each entry line carries the MGA input value and 16-bit red, green and blue.
 * Further checks cover how the file name, program, owner and title reach the header, and that a
 * failed write returns false.
 */
#include "hv/lut/lut_mga.h"

#include "support/look_lut.h"
#include "support/text_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(lut_mga, identity_file_golden_text)
{
    QTemporaryDir dir;
    QString const path = dir.filePath("identity.mga");
    ASSERT_TRUE(hv::save_lut_mga(hv::lut_rgba_variable(17, true), path, "Tonewright", QString(), {}));
    QStringList const lines = tw_test::lines_of(path);
    // Sixteen header lines, then one line for each of the 32³ = 32768 entries, even though the
    // LUT's edge is 17.
    ASSERT_EQ(lines.size(), 16 + 32768);
    EXPECT_EQ(lines.mid(0, 16).join('|'),
        "#HEADER|#filename: identity.mga|#type: Pandora 3D LUT file|#format: 1.00|#created: Halvern - Tonewright|"
        "#owner: n/a|#title: identity|#END||channel 3d|in 32768|out 65536||format lut||values red green blue");
    // The first column repeats lut_constants::mga_values: 3072 for entry 1, 3 for entry 1024, and
    // 3 × 32767 − 65536 = 32765 for the last.
    EXPECT_EQ(lines[16], "0\t0\t0\t0");
    EXPECT_EQ(lines[16 + 1], "3072\t0\t0\t2056"); // blue runs fastest; 8 * 257
    EXPECT_EQ(lines[16 + 32], "96\t0\t2056\t0");
    EXPECT_EQ(lines[16 + 1024], "3\t2056\t0\t0");
    EXPECT_EQ(lines.back(), "32765\t65535\t65535\t65535");
}

TEST(lut_mga, header_variants)
{
    QTemporaryDir dir;
    struct row {
        const char* file;
        const char* program;
        const char* owner;
        const char* title;
        // In these rows an empty title falls back to the file name without its last suffix
        // ("a.b"). A given title also replaces the file name. An empty program leaves "#created:
        // n/a". Quote, CR and LF each become one underscore, so "T\"\n#END" shows as "T__#END".
        const char* header; // lines 1, 4, 5 and 6
    };
    row const rows[] = {
        { "a.b.mga", "", "", "", "#filename: a.b.mga|#created:  n/a|#owner: n/a|#title: a.b" },
        { "x.mga", "P", "O", "T", "#filename: T.mga|#created: Halvern - P|#owner: O|#title: T" },
        { "x.mga", "P\n", "O\r\nwner", "T\"\n#END",
            "#filename: T__#END.mga|#created: Halvern - P_|#owner: O__wner|#title: T__#END" },
    };
    for (auto const& r : rows) {
        QString const path = dir.filePath(r.file);
        ASSERT_TRUE(hv::save_lut_mga(hv::lut_rgba_variable(17, true), path, r.program, r.owner, r.title));
        QStringList const lines = tw_test::lines_of(path);
        ASSERT_EQ(lines.size(), 16 + 32768) << r.title;
        EXPECT_EQ(QStringList({ lines[1], lines[4], lines[5], lines[6] }).join('|'), r.header);
    }
}

TEST(lut_mga, file_errors_are_reported)
{
    hv::lut_rgba_variable const lut = tw_test::make_look_lut();
    // The folder does not exist, so the file cannot be opened.
    EXPECT_FALSE(hv::save_lut_mga(lut, "/nonexistent-folder/x.mga", "Tonewright", QString(), {}));
    QTemporaryDir dir;
    QString const full = tw_test::full_disk_path(dir.path(), "full.mga");
    // The full-disk check runs only when full_disk_path yields a path.
    if (!full.isEmpty()) {
        EXPECT_FALSE(hv::save_lut_mga(lut, full, "Tonewright", QString(), {}));
    }
}
