// A PNG's chunks held to the file, and its metadata to a bound in total: what
// FreeImage's reader is handed, and what ExifTool would hold.
#include "hv/io/png_chunks.h"
#include "support/jpeg_segments.h"
#include "support/png_chunks.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QByteArrayList>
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

// The types of the chunks in file order.
QByteArrayList chunk_types(QByteArray const& png)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(png.constData());
    QByteArrayList types;
    for (int at = 8; at + 12 <= png.size();) {
        types += png.mid(at + 4, 4);
        at += 12
            + int(uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return types;
}

// What the chunks' lengths, types and checksums count toward the bound.
uint64_t framing(QByteArray const& png) { return 12 * uint64_t(chunk_types(png).size()); }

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
    EXPECT_EQ(plain.read, uint64_t(png.size()));

    hv::png_layout const padded = layout(png + QByteArray(800000, '\0'));
    EXPECT_TRUE(padded.bounded);
    EXPECT_EQ(padded.image_data, plain.image_data);
    EXPECT_EQ(padded.read, uint64_t(png.size()));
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
    // The bound less the other text, the keywords with their NULs and
    // compression methods, and the framing of the picture's chunks and of
    // the three.
    QByteArray const large
        = png_compressed_text("Comment", QByteArray(int(bound - 1000 - 11 - 3 * 9 - framing(png) - 3 * 12), 'b'));
    // More than the framing of the picture's chunks after it, which the
    // running count has not reached yet.
    QByteArray const later = png_compressed_text("Author", QByteArray(100, 'c'));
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
    // The bound itself is within, the framing of every chunk counted; a
    // byte more, and the last chunk's framing takes the total past it.
    int const text = int(bound - framing(png) - 12);
    QByteArray const full = png_chunk("tEXt", "Comment" + QByteArray(text - 7, '\0'));
    EXPECT_EQ(past_bound(png_with_chunks(png, full)), 0u);
    QByteArray const over = png_with_chunks(png, png_chunk("tEXt", "Comment" + QByteArray(text - 6, '\0')));
    EXPECT_EQ(past_bound(over), uint64_t(over.size() - 12));
    QByteArray const international = png_chunk("iTXt", "Comment" + QByteArray(5, '\0') + QByteArray(int(bound), 'i'));
    EXPECT_EQ(past_bound(png_with_chunks(png, international)), 33u);

    QByteArray const small = png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + "ab");
    QByteArray const flood = png_with_chunks(png, small.repeated(1000000));
    // 4096 text chunks are as many parts as a file may have; the next one
    // passes the bound.
    uint64_t const past = 33 + uint64_t(small.size()) * hv::png_metadata_most_parts;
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
// own bound and is handed all the same, but for the compressed EXIF chunk
// libpng passes over.
TEST(png_chunks, exiftool_inflates_profiles_and_exif_as_well)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const stream = qCompress(QByteArray(int(bound) + 1, '\0')).mid(4);
    QByteArray const text = png_compressed_text("Comment", "short");
    struct inflated {
        QByteArray chunk;
        bool read_by_libpng;
    };
    for (inflated const& c : { inflated { png_chunk("iCCP", "icc" + QByteArray(2, '\0') + stream), true },
             inflated { png_chunk("eXIf", QByteArray(5, '\0') + stream), true },
             inflated { png_chunk("zxIf", "Exif" + QByteArray(7, '\0') + stream), false } }) {
        SCOPED_TRACE(c.chunk.mid(4, 4).toStdString());
        QByteArray const file = png_with_chunks(png, c.chunk + text);
        EXPECT_EQ(past_bound(file), 33u);
        EXPECT_EQ(hv::png_for_freeimage(file), png_with_chunks(png, c.read_by_libpng ? c.chunk : QByteArray()));
    }
    // A stream of another method is not inflated, by either.
    EXPECT_EQ(past_bound(png_with_chunks(png, png_chunk("zTXt", "Comment" + QByteArray("\0\1", 2) + stream))), 0u);
    EXPECT_TRUE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(png.constData()), 8));
    EXPECT_FALSE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(png.constData()), 7));
    QByteArray const jng = tw_test::flat_picture(16, FIF_JNG);
    EXPECT_TRUE(hv::has_png_chunks(reinterpret_cast<unsigned char const*>(jng.constData()), 8));
}

// Every chunk counts as a part ExifTool walks, beyond one for every 256
// bytes of the file, so that a flood of empty chunks passes the bound long
// before its framing does. Past it, FreeImage's reader is not given the
// chunks that cannot change the picture (text, chunks libpng passes over,
// image data chunks without data) and reads the fewer bytes; the rest stays.
// Zeros after the end chunk, which ExifTool walks as chunks too, count alike.
TEST(png_chunks, floods_of_empty_chunks_pass_the_bound)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const end = png.right(12);
    QByteArray const picture = png.chopped(12);
    QByteArray const empty_data = png_chunk("IDAT", {});
    int const flood_chunks = 120000;
    auto const most_walked = [](int file_size) { return int(hv::walked_most_parts) + file_size / 256; };
    int const file_size = picture.size() + 12 * flood_chunks + 12;
    int const within = most_walked(file_size) - int(framing(picture) / 12);
    QByteArray const data_flood = picture + empty_data.repeated(flood_chunks) + end;
    EXPECT_EQ(past_bound(data_flood), uint64_t(picture.size()) + 12 * uint64_t(within));
    QByteArray const data_kept = picture + empty_data.repeated(within) + end;
    EXPECT_EQ(hv::png_for_freeimage(data_flood), data_kept);
    hv::png_layout const data_layout = layout(data_flood + "after the end");
    EXPECT_TRUE(data_layout.past_metadata_bound);
    EXPECT_EQ(data_layout.read, uint64_t(data_kept.size()));
    // A chunk fewer than the most stays within.
    int const fewer = 60000;
    int const fewer_within = most_walked(picture.size() + 12 * fewer + 12) - int(framing(picture) / 12) - 1;
    EXPECT_EQ(past_bound(picture + empty_data.repeated(fewer_within) + end), 0u);

    // After the header chunk.
    QByteArray const private_chunk = png_chunk("tiNy", {});
    QByteArray const read_by_libpng = png_chunk("pHYs", QByteArray(9, '\1')) + png_chunk("tRNS", QByteArray(6, '\0'));
    QByteArray const unknown_critical = png_chunk("CRIT", "x");
    QByteArray const text = png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + "ab");
    QByteArray const flood = private_chunk.repeated(flood_chunks) + read_by_libpng + text + unknown_critical
        + private_chunk.repeated(10) + empty_data;
    // The header chunk is the first walked.
    int const chunks_within = most_walked(png_with_chunks(png, flood).size()) - 1;
    EXPECT_EQ(past_bound(png_with_chunks(png, flood)), 33 + 12 * uint64_t(chunks_within));
    EXPECT_EQ(hv::png_for_freeimage(png_with_chunks(png, flood)),
        png_with_chunks(png, private_chunk.repeated(chunks_within) + read_by_libpng + unknown_critical));

    QByteArray const padded = png + QByteArray(800000, '\0');
    EXPECT_EQ(past_bound(padded), 0u);
    EXPECT_FALSE(layout(padded).past_metadata_bound);
    EXPECT_EQ(hv::png_for_freeimage(padded), padded);
}

// An animation's frame is a frame control chunk and the data chunk after it,
// which ExifTool walks as one part: tens of thousands of frames stay within
// the bound, a flood of them does not, nor one of frame data chunks alone.
TEST(png_chunks, a_frame_counts_with_its_control_chunk)
{
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const animation = tw_test::png_animation(png, 50000);
    EXPECT_EQ(past_bound(animation), 0u);
    EXPECT_NE(past_bound(tw_test::png_animation(png, 100000)), 0u);
    QByteArray const frame_data = png_chunk("fdAT", QByteArray(4, '\0') + "data");
    EXPECT_NE(past_bound(png.chopped(12) + frame_data.repeated(100000) + png.right(12)), 0u);
}
