// A GIF's extension blocks held to the metadata bound, each whole: comments
// and other extensions past it are withheld from FreeImage's reader, in any
// frame, and the graphic control extensions, which hold the transparency,
// stay; the reader takes in what is left up to the trailer.
#include "hv/io/gif_blocks.h"
#include "hv/io/png_chunks.h"
#include "support/gif_files.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

using tw_test::gif_extension;
using tw_test::gif_with_blocks;

hv::gif_layout layout(QByteArray const& gif)
{
    return hv::read_gif_layout(reinterpret_cast<unsigned char const*>(gif.constData()), size_t(gif.size()));
}

// A comment of one byte takes five.
QByteArray const comment = gif_extension(0xFE, "c");
QByteArray const control = tw_test::gif_transparent_zero();

} // namespace

// A sound file is given as it is; bytes after the trailer are not read.
TEST(gif_blocks, a_sound_file_is_read_whole)
{
    QByteArray const gif = gif_with_blocks(gif_extension(0xFF, "NETSCAPE2.0\x03\x01\x00\x00") + comment + control);
    hv::gif_layout const l = layout(gif + QByteArray(1000, '\0'));
    EXPECT_FALSE(l.past_metadata_bound);
    EXPECT_EQ(l.read_bytes, uint64_t(gif.size()));
    EXPECT_EQ(hv::gif_for_freeimage(gif), gif);
}

// The comment that is one part more than the most, and every extension but
// the graphic control ones after it, before the image or after it, are
// withheld.
TEST(gif_blocks, extensions_past_the_most_parts_are_withheld)
{
    int const most = int(hv::png_metadata_most_parts);
    QByteArray const application = gif_extension(0xFF, "XMP DataXMP" + QByteArray(300, 'x'));
    QByteArray const plain_text = gif_extension(0x01, QByteArray(13, 't'));
    QByteArray const gif = gif_with_blocks(
        comment.repeated(most + 2000) + application + control + plain_text, comment.repeated(10) + control);
    hv::gif_layout const l = layout(gif);
    QByteArray const kept = gif_with_blocks(comment.repeated(most) + control, control);
    EXPECT_TRUE(l.past_metadata_bound);
    EXPECT_EQ(hv::gif_for_freeimage(gif), kept);
    EXPECT_EQ(l.read_bytes, uint64_t(kept.size()));
    EXPECT_FALSE(layout(gif_with_blocks(comment.repeated(most))).past_metadata_bound);
}

// Every extension counts its bytes, the graphic control ones too, and is a
// part ExifTool walks: a flood of those passes the bound, and is kept, so
// that only ExifTool is kept from it; large comments pass it by their bytes.
TEST(gif_blocks, extensions_count_their_bytes)
{
    // Eight bytes each.
    int const within = int(hv::png_metadata_bound / 8);
    QByteArray const controls = gif_with_blocks(control.repeated(within + 1));
    EXPECT_TRUE(layout(controls).past_metadata_bound);
    EXPECT_EQ(layout(controls).read_bytes, uint64_t(controls.size()));
    EXPECT_EQ(hv::gif_for_freeimage(controls), controls);
    EXPECT_FALSE(layout(gif_with_blocks(control.repeated(60000))).past_metadata_bound);

    // 65,535 bytes in 257 sub-blocks: 65,795 with the framing.
    QByteArray const large = gif_extension(0xFE, QByteArray(65535, 'c'));
    ASSERT_EQ(large.size(), 65795);
    int const large_within = int(hv::png_metadata_bound / 65795);
    QByteArray const heavy = gif_with_blocks(large.repeated(large_within + 3));
    EXPECT_EQ(hv::gif_for_freeimage(heavy), gif_with_blocks(large.repeated(large_within)));
}

namespace {

// A frame of 16 by 16 pixels whose data is these sub-blocks.
QByteArray frame(QByteArray const& sub_blocks)
{
    return QByteArray("\x2c\0\0\0\0\x10\0\x10\0\0\x08", 11) + sub_blocks + QByteArray(1, '\0');
}

QByteArray sub_blocks(int count, int length)
{
    return (QByteArray(1, char(length)) + QByteArray(length, 'd')).repeated(count);
}

} // namespace

// ExifTool walks every frame and every sub-block one by one: frames, and
// sub-blocks beyond those their bytes need (encoders fill them to 255
// bytes), count as parts it walks, beyond one for every 256 bytes of the
// file. An animated file of thousands of frames stays within, a flood of
// frames or of small sub-blocks does not; FreeImage's reader is given every
// frame either way.
TEST(gif_blocks, floods_of_frames_and_sub_blocks_pass_the_bound)
{
    struct row {
        char const* name;
        QByteArray after;
        bool past;
    };
    QByteArray const full_frame = control + frame(sub_blocks(4, 255) + sub_blocks(1, 17));
    QByteArray const tiny_frame = frame(sub_blocks(1, 2));
    for (row const& r : {
             row { "5,000 frames of four full sub-blocks, each after a control", full_frame.repeated(5000), false },
             row { "30,000 frames of a sub-block each", tiny_frame.repeated(30000), false },
             row { "100,000 frames of a sub-block each", tiny_frame.repeated(100000), true },
             row { "a frame of 100,000 sub-blocks of 128 bytes", frame(sub_blocks(100000, 128)), false },
             row { "a frame of 200,000 sub-blocks of two bytes", frame(sub_blocks(200000, 2)), true },
         }) {
        SCOPED_TRACE(r.name);
        QByteArray const gif = gif_with_blocks({}, r.after);
        hv::gif_layout const l = layout(gif);
        EXPECT_EQ(l.past_metadata_bound, r.past);
        EXPECT_EQ(l.read_bytes, uint64_t(gif.size()));
    }
}

// An animation has a graphic control extension before every frame, which
// ExifTool walks with its frame: tens of thousands of frames so stay within
// the bound, as many as frames alone do; a flood of them does not.
TEST(gif_blocks, a_frame_counts_with_its_control_extension)
{
    EXPECT_FALSE(layout(tw_test::gif_animation(50000)).past_metadata_bound);
    EXPECT_TRUE(layout(tw_test::gif_animation(100000)).past_metadata_bound);
}
