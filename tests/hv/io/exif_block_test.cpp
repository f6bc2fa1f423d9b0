#include "hv/io/exif_block.h"
#include "support/exiftool_files.h"
#include "support/jpeg_segments.h"
#include "support/text_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>

namespace {

QByteArray const exif_header("Exif\0\0", 6);

// A number of `bytes` bytes in the byte order given.
QByteArray number(uint32_t value, int bytes, bool big)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[big ? bytes - 1 - i : i] = char(value >> (8 * i));
    return out;
}

QByteArray entry(bool big, unsigned tag, unsigned type, uint32_t count, QByteArray const& value)
{
    return number(tag, 2, big) + number(type, 2, big) + number(count, 4, big) + value.leftJustified(4, '\0', true);
}

// TIFF-structured EXIF in the byte order given: a first directory of the
// camera's make, the orientation and a resolution of 300 by 600, linked to
// a thumbnail's directory.
QByteArray camera_exif(bool big, unsigned orientation)
{
    // The first directory's four entries and its link take 54 bytes from
    // offset 8, the two fractions follow at 62 and 70, the second directory
    // at 78.
    return (big ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4)) + number(8, 4, big) + number(4, 2, big)
        + entry(big, 0x010F, 2, 4, "Cam") + entry(big, 0x0112, 3, 1, number(orientation, 2, big))
        + entry(big, 0x011A, 5, 1, number(62, 4, big)) + entry(big, 0x011B, 5, 1, number(70, 4, big))
        + number(78, 4, big) + number(300, 4, big) + number(1, 4, big) + number(600, 4, big) + number(1, 4, big)
        + number(1, 2, big) + entry(big, 0x0103, 3, 1, number(6, 2, big)) + number(0, 4, big);
}

// The EXIF segment of a camera's JPEG, "Exif\0\0" and all.
QByteArray phone_exif()
{
    QByteArray const file = tw_test::file_contents(TW_TEST_DATA_DIR "/images/jpeg-orientation6-camera-thumbnail.jpg");
    int const at = file.indexOf(exif_header);
    int const length = int(uint8_t(file[at - 2])) << 8 | uint8_t(file[at - 1]);
    return file.mid(at, length - 2);
}

// The tags ExifTool reads in the block, carried in a JPEG's EXIF segment.
std::map<QString, QString> tags_read(QByteArray const& block, QString const& file)
{
    QByteArray const exif = block.startsWith(exif_header) ? block : exif_header + block;
    tw_test::write_text(file, tw_test::detailed_jpeg(false, tw_test::jpeg_segment(0xE1, exif)));
    return tw_test::tags_by_group(file, { "IFD0:all", "IFD1:all", "ThumbnailImage" });
}

} // namespace

// A camera's block, with or without "Exif\0\0" before it, in either byte
// order, describes the picture turned upright as ExifTool reads it: upright,
// its resolution exchanged by a quarter turn alone, no thumbnail, the camera's
// other tags as they were.
TEST(exif_block, a_turned_pictures_block_describes_it_upright)
{
    QTemporaryDir dir;
    struct block_case {
        char const* name;
        QByteArray block;
        bool quarter_turn;
        char const* x_resolution;
        char const* y_resolution;
        char const* make;
    };
    for (block_case const& c : {
             block_case { "phone's", phone_exif(), true, "72", "72", "Apple" },
             block_case { "big-endian, quarter turn", exif_header + camera_exif(true, 8), true, "600", "300", "Cam" },
             block_case {
                 "little-endian, quarter turn", exif_header + camera_exif(false, 5), true, "600", "300", "Cam" },
             block_case { "little-endian, half turn", exif_header + camera_exif(false, 3), false, "300", "600", "Cam" },
             block_case { "without its header, mirrored", camera_exif(true, 2), false, "300", "600", "Cam" },
         }) {
        SCOPED_TRACE(c.name);
        QString const file = dir.filePath("block.jpg");
        std::map<QString, QString> const before = tags_read(c.block, file);
        ASSERT_NE(before.at("IFD0:Orientation"), "1");
        ASSERT_EQ(before.count("IFD1:Compression"), 1u);

        QByteArray block = c.block;
        ASSERT_TRUE(hv::make_exif_block_upright(
            reinterpret_cast<unsigned char*>(block.data()), std::size_t(block.size()), c.quarter_turn));
        EXPECT_EQ(block.size(), c.block.size());
        std::map<QString, QString> after = tags_read(block, file);
        EXPECT_EQ(after["IFD0:Orientation"], "1");
        EXPECT_EQ(after["IFD0:XResolution"], c.x_resolution);
        EXPECT_EQ(after["IFD0:YResolution"], c.y_resolution);
        EXPECT_EQ(after["IFD0:Make"], c.make);
        for (auto const& [name, value] : after)
            EXPECT_FALSE(name.startsWith("IFD1:")) << name.toStdString();
        for (auto const& [name, value] : before)
            if (name != "IFD0:Orientation" && !name.endsWith("Resolution") && !name.startsWith("IFD1:")) {
                EXPECT_EQ(after[name], value) << name.toStdString();
            }
    }
}

// A block that cannot be read within its bytes, or whose orientation is not
// the one number the standard makes it, is left as it came and refused.
TEST(exif_block, a_block_it_cannot_read_is_left_as_it_came)
{
    QByteArray const sound = camera_exif(true, 6);
    QByteArray long_orientation = sound;
    long_orientation.replace(24, 8, QByteArray("\0\x04\0\0\0\x01", 6) + QByteArray(2, '\0'));
    for (auto const& [name, block] : std::initializer_list<std::pair<char const*, QByteArray>> {
             { "empty", QByteArray() },
             { "only the header", exif_header + sound.left(7) },
             { "no TIFF header", exif_header + "XX*" + sound.mid(3) },
             { "the directory past the end", sound.left(4) + tw_test::be32(uint32_t(sound.size()) - 1) + sound.mid(8) },
             { "entries past the end", sound.left(8) + tw_test::be16(9) + sound.mid(10, 52) },
             { "no room for the link", sound.left(60) },
             { "an orientation of four bytes", long_orientation },
         }) {
        SCOPED_TRACE(name);
        QByteArray changed = block;
        EXPECT_FALSE(hv::make_exif_block_upright(
            reinterpret_cast<unsigned char*>(changed.data()), std::size_t(changed.size()), true));
        EXPECT_EQ(changed, block);
    }
}
