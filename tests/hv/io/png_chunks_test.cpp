// A PNG's chunks held to the file, and its metadata to a bound in total: what
// FreeImage's reader is handed, and what ExifTool would hold.
#include "hv/io/png_chunks.h"
#include "support/jpeg_segments.h"
#include "support/png_chunks.h"

#include <FreeImage.h>
#include <QByteArray>
#include <gtest/gtest.h>

namespace {

using tw_test::png_chunk;
using tw_test::png_compressed_text;
using tw_test::png_with_chunks;

uint64_t const bound = hv::png_metadata_bound;

uint64_t past_bound(QByteArray const& png)
{
    return hv::png_metadata_past_bound(reinterpret_cast<unsigned char const*>(png.constData()), size_t(png.size()));
}

hv::png_layout layout(QByteArray const& png)
{
    return hv::read_png_layout(reinterpret_cast<unsigned char const*>(png.constData()), size_t(png.size()));
}

} // namespace

// Chunks are read as long as they say, up to the end chunk: one running past
// the end of the file makes it unbounded, whatever follows the end chunk is
// not walked, and only image data counts as such.
TEST(png_chunks, chunks_are_held_to_the_file_up_to_the_end_chunk)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    hv::png_layout const plain = layout(png);
    EXPECT_TRUE(plain.bounded);
    EXPECT_GT(plain.image_data, 0u);
    EXPECT_LT(plain.image_data, uint64_t(png.size()));

    hv::png_layout const padded = layout(png + QByteArray(800000, '\0'));
    EXPECT_TRUE(padded.bounded);
    EXPECT_EQ(padded.image_data, plain.image_data);
    EXPECT_EQ(layout(png_with_chunks(png, png_chunk("tEXt", QByteArray(100000, 'c')))).image_data, plain.image_data);

    QByteArray const stated_long = png_with_chunks(png, QByteArray("\x7f\xff\xff\xfftEXt", 8));
    EXPECT_FALSE(layout(stated_long).bounded);
    EXPECT_FALSE(layout(png.chopped(1)).bounded);
    // A file cut within a header states nothing: its reader finds it short.
    EXPECT_TRUE(layout(png.chopped(8)).bounded);
}

// The text is counted in file order up to the bound, compressed text as it
// inflates: the chunk that takes it past the bound and every text chunk
// after it are withheld from FreeImage's reader, also in an icon; the rest of
// the file is handed over as it is.
TEST(png_chunks, text_past_the_bound_is_withheld)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const small = png_compressed_text("Comment", QByteArray(1000, 'a'));
    QByteArray const plain = png_chunk("tEXt", "Title" + QByteArray(1, '\0') + "plain");
    // The bound less the other text and the keywords with their NULs and
    // compression methods.
    QByteArray const large = png_compressed_text("Comment", QByteArray(int(bound) - 1000 - 11 - 3 * 9, 'b'));
    QByteArray const later = png_compressed_text("Author", QByteArray(10, 'c'));
    QByteArray const international
        = png_chunk("iTXt", "XML:com.adobe.xmp" + QByteArray("\0\1\0\0\0", 5) + qCompress(QByteArray(10, 'd')).mid(4));
    QByteArray const within = png_with_chunks(png, small + plain + large);
    QByteArray const beyond = png_with_chunks(png, small + plain + large + later + plain + international);

    EXPECT_EQ(past_bound(within), 0u);
    EXPECT_EQ(hv::png_for_freeimage(within), within);
    EXPECT_EQ(past_bound(beyond), uint64_t(33 + small.size() + plain.size() + large.size()));
    QByteArray const kept = png_with_chunks(png, small + plain + large);
    EXPECT_EQ(hv::png_for_freeimage(beyond), kept);
    // The icon's reader hands its file on to the PNG reader where the image
    // begins: the directory stays as it was.
    QByteArray const icon = tw_test::png_in_icon(beyond, "rest");
    EXPECT_EQ(hv::png_for_freeimage(icon), icon.left(22) + kept + "rest");

    // Text after the end chunk is not the picture's: FreeImage's reader
    // never reads it.
    QByteArray const trailing = png + large + large;
    EXPECT_EQ(hv::png_for_freeimage(trailing), trailing);
}

// Text held as it is counts as well, whether in one chunk or in very many
// small ones, each of which ExifTool keeps as a tag: a million chunks of ten
// bytes pass the bound. Ordinary text stays well within it.
TEST(png_chunks, uncompressed_text_counts_towards_the_bound)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    // The bound itself is within.
    QByteArray const full = png_chunk("tEXt", "Comment" + QByteArray(int(bound) - 7, '\0'));
    EXPECT_EQ(past_bound(png_with_chunks(png, full)), 0u);
    QByteArray const over = png_chunk("tEXt", "Comment" + QByteArray(int(bound) - 6, '\0'));
    EXPECT_EQ(past_bound(png_with_chunks(png, over)), 33u);
    QByteArray const international = png_chunk("iTXt", "Comment" + QByteArray(5, '\0') + QByteArray(int(bound), 'i'));
    EXPECT_EQ(past_bound(png_with_chunks(png, international)), 33u);

    QByteArray const small = png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + "ab");
    QByteArray const flood = png_with_chunks(png, small.repeated(1000000));
    // 838,860 chunks of 10 bytes stay within the bound; the next one passes it.
    uint64_t const past = 33 + uint64_t(small.size()) * 838860;
    EXPECT_EQ(past_bound(flood), past);
    EXPECT_EQ(hv::png_for_freeimage(flood), flood.left(int(past)) + png.mid(33));

    QByteArray const ordinary = png_chunk("tEXt", "Title" + QByteArray(1, '\0') + "At the lake")
        + png_chunk("tEXt", "Author" + QByteArray(1, '\0') + "Ann Example")
        + png_chunk("iTXt", "XML:com.adobe.xmp" + QByteArray(5, '\0') + QByteArray(20000, 'x'))
        + png_compressed_text("Comment", QByteArray(100000, 'c'));
    EXPECT_EQ(past_bound(png_with_chunks(png, ordinary)), 0u);
}

// What ExifTool inflates besides text counts towards the bound too: the
// profile and compressed EXIF, which FreeImage's reader leaves to libpng's
// own bound and is handed all the same.
TEST(png_chunks, exiftool_inflates_profiles_and_exif_as_well)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const stream = qCompress(QByteArray(int(bound) + 1, '\0')).mid(4);
    QByteArray const text = png_compressed_text("Comment", "short");
    for (QByteArray const& chunk :
        { png_chunk("iCCP", "icc" + QByteArray(2, '\0') + stream), png_chunk("eXIf", QByteArray(5, '\0') + stream),
            png_chunk("zxIf", "Exif" + QByteArray(7, '\0') + stream) }) {
        SCOPED_TRACE(chunk.mid(4, 4).toStdString());
        QByteArray const file = png_with_chunks(png, chunk + text);
        EXPECT_EQ(past_bound(file), 33u);
        EXPECT_EQ(hv::png_for_freeimage(file), png_with_chunks(png, chunk));
    }
    // A stream of another method is not inflated, by either.
    EXPECT_EQ(past_bound(png_with_chunks(png, png_chunk("zTXt", "Comment" + QByteArray("\0\1", 2) + stream))), 0u);
    EXPECT_TRUE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(png.constData()), 8));
    EXPECT_FALSE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(png.constData()), 7));
    QByteArray const jng = tw_test::flat_picture(16, FIF_JNG);
    EXPECT_TRUE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(jng.constData()), 8));
}
