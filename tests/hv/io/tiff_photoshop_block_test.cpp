/*
 * Tests hv::store_photoshop_block_as_bytes on real TIFFs and on hand-built byte strings. The first
 * test has convert make a small TIFF in each byte order and ExifTool add a Photoshop block. It
 * then retypes that block and checks the validator, ExifTool and tiffdump, and that a second call
 * changes nothing. The second test expects files without such an entry to succeed untouched, and a
 * missing path to fail without being created.
 */
#include "hv/io/tiff_photoshop_block.h"
#include "support/exiftool_files.h"
#include "support/text_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A Photoshop block ExifTool adds to a TIFF of either byte order is retyped to
// BYTE, and ExifTool, libtiff and the block's values read as before.
TEST(tiff_photoshop_block, retyped_in_either_byte_order)
{
    QTemporaryDir dir;
    for (char const* endian : { "lsb", "msb" }) {
        SCOPED_TRACE(endian);
        QString const file = dir.filePath(QString(endian) + ".tif");
        QProcess convert;
        convert.start(
            "/usr/bin/convert", { "-size", "4x3", "xc:orange", "-define", QString("tiff:endian=") + endian, file });
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0);
        // "II" marks little-endian and "MM" big-endian, so this proves convert honoured
        // tiff:endian before the retyping is tried on that order.
        ASSERT_EQ(tw_test::file_contents(file).left(2), std::string(endian) == "lsb" ? "II" : "MM");
        ASSERT_TRUE(tw_test::exiftool_write(file, { "-Photoshop:GlobalAngle=30" }));
        // The warning must be there first, so its absence later comes from the retyping and not
        // from how ExifTool wrote the block.
        ASSERT_TRUE(
            tw_test::validation_warnings(file).join('\n').contains("Non-standard format (undef) for IFD0 0x8649"));

        EXPECT_TRUE(hv::store_photoshop_block_as_bytes(file));
        QString const warnings = tw_test::validation_warnings(file).join('\n');
        EXPECT_FALSE(warnings.contains("Non-standard")) << warnings.toStdString();
        EXPECT_EQ(tw_test::exiftool_output({ "-s3", "-Photoshop:GlobalAngle", file }).trimmed(), "30");
        QProcess dump;
        dump.start("tiffdump", { file });
        ASSERT_TRUE(dump.waitForFinished(60000));
        EXPECT_TRUE(dump.readAllStandardOutput().contains("34377 (0x8649) BYTE (1)"));

        QByteArray const retyped = tw_test::file_contents(file);
        // A file already retyped must come back byte for byte the same.
        EXPECT_TRUE(hv::store_photoshop_block_as_bytes(file));
        EXPECT_EQ(tw_test::file_contents(file), retyped);
    }
}

// Files that hold no such entry, or no whole directory, stay as they were;
// a file that cannot be opened is a failure.
TEST(tiff_photoshop_block, other_files_stay_as_they_were)
{
    QTemporaryDir dir;
    // Little-endian signature with 42, then offset 8 of the first directory, which here lies at
    // the end of the file.
    QByteArray const tiff_header("II*\0\x08\0\0\0", 8);
    // Empty, a PNG signature, version 43 instead of 42, a directory offset past the end, and a
    // directory of count 2 cut after one entry's tag 0x8649 and type 7 (UNDEFINED). The last case
    // has one 0x8649 entry already of type 1 (BYTE), count 4, holding "abcd" inline.
    QByteArray const files[] = {
        QByteArray(),
        QByteArray("\x89PNG\r\n\x1a\n", 8),
        QByteArray("II+\0\x08\0\0\0", 8),
        tiff_header,
        QByteArray("II*\0\xff\xff\xff\xff", 8),
        tiff_header + QByteArray("\x02\0\x49\x86\x07\0", 6),
        tiff_header + QByteArray("\x01\0\x49\x86\x01\0\x04\0\0\0abcd\0\0\0\0", 18),
    };
    for (QByteArray const& bytes : files) {
        QString const file = dir.filePath("x.tif");
        tw_test::write_text(file, bytes);
        EXPECT_TRUE(hv::store_photoshop_block_as_bytes(file)) << bytes.toHex().toStdString();
        EXPECT_EQ(tw_test::file_contents(file), bytes);
    }
    EXPECT_FALSE(hv::store_photoshop_block_as_bytes(dir.filePath("missing.tif")));
    // A failed call must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.tif")));
}
