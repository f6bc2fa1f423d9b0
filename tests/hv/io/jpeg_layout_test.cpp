// A JPEG's application and comment segments held to the metadata bound, each
// with its marker and length: a file of very many keeps a record of those
// within it alone, its readers are given none past it but a profile's, and
// they take in the fewer bytes.
#include "hv/io/jpeg_layout.h"
#include "hv/io/png_chunks.h"
#include "support/jpeg_segments.h"

#include <FreeImage.h>
#include <QByteArray>
#include <gtest/gtest.h>

namespace {

using tw_test::jpeg_segment;

hv::jpeg_layout layout(QByteArray const& jpeg)
{
    return hv::read_jpeg_layout(reinterpret_cast<unsigned char const*>(jpeg.constData()), size_t(jpeg.size()));
}

struct fates {
    uint64_t parsed = 0;
    uint64_t given = 0;
    uint64_t withheld = 0;
};

fates fates_of(QByteArray const& jpeg)
{
    fates out;
    hv::for_each_jpeg_segment(reinterpret_cast<unsigned char const*>(jpeg.constData()), size_t(jpeg.size()),
        [&out](hv::jpeg_segment const&, hv::jpeg_segment_fate fate) {
            ++(fate == hv::jpeg_segment_fate::parsed       ? out.parsed
                    : fate == hv::jpeg_segment_fate::given ? out.given
                                                           : out.withheld);
        });
    return out;
}

// The picture with `segments` after the writer's own application segments,
// before its tables.
QByteArray with_segments(QByteArray const& segments)
{
    QByteArray const plain = tw_test::detailed_jpeg(false);
    int const tables = plain.indexOf("\xFF\xDB");
    return plain.left(tables) + segments + plain.mid(tables);
}

QByteArray const empty_comment = jpeg_segment(0xFE, {});
QByteArray const profile = jpeg_segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(200, 'p'));

} // namespace

// A sound file keeps a record of every segment FreeImage's reader parses,
// and its readers take in every byte up to the end marker.
TEST(jpeg_layout, a_sound_file_keeps_every_segment)
{
    QByteArray const plain = tw_test::detailed_jpeg(false);
    QByteArray const jpeg = with_segments(jpeg_segment(0xFE, "a comment") + jpeg_segment(0xED, "IPTC") + profile);
    hv::jpeg_layout const l = layout(jpeg + QByteArray(1000, '\0'));
    EXPECT_TRUE(l.framed);
    EXPECT_EQ(l.metadata.size(), layout(plain).metadata.size() + 3);
    EXPECT_FALSE(l.past_metadata_bound);
    EXPECT_EQ(l.profile_segments, 1u);
    EXPECT_EQ(l.read_bytes, uint64_t(jpeg.size()));
    fates const f = fates_of(jpeg);
    EXPECT_EQ(f.parsed, l.metadata.size());
    EXPECT_EQ(f.withheld, 0u);
}

// A flood of empty comments passes the bound by their number, comments of
// 64 kB by their bytes: the record ends where the bound is passed, the
// picture's frame and scan are found after it all the same, and the segments
// past it are withheld from the readers, which take in that much less.
TEST(jpeg_layout, a_flood_of_segments_keeps_a_bounded_record)
{
    QByteArray const plain = tw_test::detailed_jpeg(false);
    hv::jpeg_layout const bare = layout(plain);
    // The writer's JFIF segment is the first part.
    ASSERT_EQ(bare.metadata.size(), 1u);
    uint64_t const most = hv::png_metadata_most_parts;

    QByteArray const flood = with_segments(empty_comment.repeated(100000));
    hv::jpeg_layout const l = layout(flood);
    EXPECT_TRUE(l.framed);
    EXPECT_EQ(l.width, bare.width);
    EXPECT_EQ(l.entropy_bytes, bare.entropy_bytes);
    EXPECT_TRUE(l.reached_end_marker);
    EXPECT_TRUE(l.past_metadata_bound);
    EXPECT_EQ(l.metadata.size(), most);
    EXPECT_EQ(l.read_bytes, uint64_t(flood.size()) - 4 * (100000 - (most - 1)));
    fates const f = fates_of(flood);
    EXPECT_EQ(f.parsed, most);
    EXPECT_EQ(f.withheld, 100000 - (most - 1));
    EXPECT_FALSE(layout(with_segments(empty_comment.repeated(int(most) - 1))).past_metadata_bound);

    uint64_t const jfif = 4 + bare.metadata[0].length;
    QByteArray const large = jpeg_segment(0xFE, QByteArray(65533, 'c'));
    uint64_t const within = (hv::png_metadata_bound - jfif) / uint64_t(large.size());
    hv::jpeg_layout const heavy = layout(with_segments(large.repeated(200)));
    EXPECT_TRUE(heavy.past_metadata_bound);
    EXPECT_EQ(heavy.metadata.size(), 1 + within);
    EXPECT_FALSE(layout(with_segments(large.repeated(int(within)))).past_metadata_bound);
}

// Past the bound, a profile's segments are still given to the readers (they
// hold the picture's colours), unrecorded; and the segments libjpeg reads
// after the scan of a file of one scan count as well, which FreeImage's
// reader never parses.
TEST(jpeg_layout, past_the_bound_only_a_profile_is_given)
{
    uint64_t const most = hv::png_metadata_most_parts;
    QByteArray const flood
        = with_segments(empty_comment.repeated(5000) + profile.repeated(3) + empty_comment.repeated(10));
    hv::jpeg_layout const l = layout(flood);
    EXPECT_EQ(l.profile_segments, 3u);
    EXPECT_EQ(l.metadata.size(), most);
    fates const f = fates_of(flood);
    EXPECT_EQ(f.given, 3u);
    EXPECT_EQ(f.withheld, 5010 - (most - 1));

    QByteArray const plain = tw_test::detailed_jpeg(false);
    QByteArray const after_scan = plain.chopped(2) + empty_comment.repeated(5000) + plain.right(2);
    hv::jpeg_layout const late = layout(after_scan);
    EXPECT_TRUE(late.past_metadata_bound);
    EXPECT_EQ(late.metadata.size(), 1u);
    fates const late_fates = fates_of(after_scan);
    EXPECT_EQ(late_fates.given, most - 1);
    EXPECT_EQ(late_fates.withheld, 5000 - (most - 1));
    EXPECT_EQ(late.read_bytes, uint64_t(after_scan.size()) - 4 * (5000 - (most - 1)));
}
