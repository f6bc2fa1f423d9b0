// FreeImage's copy of a JPEG's metadata: camera files keep every tag the
// library reads from them; a segment its parser would read outside of is
// withheld from it on both roads (libjpeg's for colour files, FreeImage's
// own for grey ones) and the picture loads as it would without it; so are the
// segments past the metadata bound, but for a profile's; a JPEG inside a PSD
// or JNG with such a segment, or past the bound, is refused; the metadata is
// taken without decoding the scans a second time.
#include "hv/image/image_freeimage.h"
#include "hv/io/png_chunks.h"
#include "support/icc_bytes.h"
#include "support/jpeg_segments.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using tw_test::be16;
using tw_test::be32;
using tw_test::exif_entry;
using tw_test::exif_segment;
using tw_test::jng_with;
using tw_test::jpeg_segment;

char const* const goexif = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";

// Every tag of every model FreeImage keeps on a bitmap, with its value's
// bytes, and the resolution: what its writers save.
std::vector<std::string> metadata_of(FIBITMAP* dib)
{
    std::vector<std::string> out;
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        FITAG* tag = nullptr;
        FIMETADATA* found = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), dib, &tag);
        if (!found)
            continue;
        do {
            std::string line = std::to_string(model) + " " + FreeImage_GetTagKey(tag) + " "
                + std::to_string(FreeImage_GetTagID(tag)) + " " + std::to_string(FreeImage_GetTagType(tag)) + " "
                + std::to_string(FreeImage_GetTagCount(tag)) + " " + std::to_string(FreeImage_GetTagLength(tag)) + " ";
            if (auto const* value = static_cast<char const*>(FreeImage_GetTagValue(tag)))
                line.append(value, FreeImage_GetTagLength(tag));
            out.push_back(line);
        } while (FreeImage_FindNextMetadata(found, &tag));
        FreeImage_FindCloseMetadata(found);
    }
    out.push_back("resolution " + std::to_string(FreeImage_GetDotsPerMeterX(dib)) + " "
        + std::to_string(FreeImage_GetDotsPerMeterY(dib)));
    return out;
}

// What FreeImage's own reader keeps of a file's metadata.
std::vector<std::string> freeimage_metadata(QByteArray bytes)
{
    testing::internal::CaptureStderr();
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE);
    FreeImage_CloseMemory(memory);
    testing::internal::GetCapturedStderr();
    if (!dib)
        return {};
    std::vector<std::string> out = metadata_of(dib);
    FreeImage_Unload(dib);
    return out;
}

struct loaded {
    bool decoded = false;
    hv::image_refusal refusal = hv::image_refusal::none;
    std::vector<std::string> metadata;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> profile;
};

// The store's load of the bytes; what the libraries said goes to `said`.
loaded load(QByteArray const& bytes, std::string* said = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    hv::image_freeimage store;
    store.loadFromData(bytes, {});
    testing::internal::GetCapturedStdout();
    std::string const errors = testing::internal::GetCapturedStderr();
    if (said)
        *said = errors;
    loaded out;
    out.decoded = bool(store);
    out.refusal = store.load_refusal();
    if (!store)
        return out;
    out.metadata = metadata_of(store.get_bitmap());
    out.profile = tw_test::icc_blob(store);
    for (int y = 0; y < store.height(); ++y)
        out.pixels.insert(out.pixels.end(), store.data_row(y), store.data_row(y) + store.width() * 4);
    return out;
}

// The application segments at the start of a file, up to the first other
// segment or one the file cuts short.
QByteArray leading_segments(QByteArray const& file)
{
    int at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF && (uchar(file[at + 1]) & 0xF0) == 0xE0) {
        int const length = uchar(file[at + 2]) << 8 | uchar(file[at + 3]);
        if (at + 2 + length > file.size())
            break;
        at += 2 + length;
    }
    return file.mid(2, at - 2);
}

// The EXIF segment of the JPEG whose first directory states 65535 entries in
// a segment of 116 bytes.
QByteArray wild_directory()
{
    return leading_segments(tw_test::file_contents(TW_TEST_DATA_DIR "/images/exif-wild-read.jpg")).mid(18);
}

// A Canon maker note holding a camera-settings tag of 20 values of `type`,
// which FreeImage splits into 16-bit values.
QByteArray canon_note(unsigned type)
{
    uint32_t const bytes = type == 3 ? 40 : 20;
    return exif_segment(be16(2) + exif_entry(0x010F, 2, 6, be32(38)) + exif_entry(0x8769, 4, 1, be32(44)) + be32(0)
        + QByteArray("Canon\0", 6) //
        + be16(1) + exif_entry(0x927C, 7, 18 + bytes, be32(62)) + be32(0) //
        + be16(1) + exif_entry(0x0001, type, 20, be32(80)) + be32(0) + QByteArray(int(bytes), '\x01'));
}

// A maker note of no known signature, read with the camera's make given by
// `make_entry` (whose value, when not in the entry, is "NIKON" at 38).
QByteArray note_with_make(QByteArray const& make_entry)
{
    return exif_segment(be16(2) + make_entry + exif_entry(0x8769, 4, 1, be32(46)) + be32(0)
        + QByteArray("NIKON\0\0\0", 8) //
        + be16(1) + exif_entry(0x927C, 7, 16, be32(64)) + be32(0) + QByteArray(16, 'x'));
}

// Comments numbered from `first` on, each one a part of the metadata.
QByteArray comments(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += jpeg_segment(0xFE, "comment " + QByteArray::number(i));
    return out;
}

// A PSD of FreeImage's whose JPEG thumbnail carries the EXIF segment given.
QByteArray psd_with_thumbnail_exif(QByteArray const& segment)
{
    FIBITMAP* thumbnail = FreeImage_Allocate(8, 8, 24);
    QByteArray raw = segment.mid(4);
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagCount(tag, DWORD(raw.size()));
    FreeImage_SetTagLength(tag, DWORD(raw.size()));
    FreeImage_SetTagValue(tag, raw.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, thumbnail, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
    FIBITMAP* dib = FreeImage_Allocate(32, 16, 24);
    FreeImage_SetThumbnail(dib, thumbnail);
    FreeImage_Unload(thumbnail);
    return tw_test::saved_and_unloaded(dib, FIF_PSD, 0);
}

// The offset of the marker that ends the first scan's data.
int first_scan_end(QByteArray const& file)
{
    int at = file.indexOf("\xFF\xDA");
    at += 2 + (uchar(file[at + 2]) << 8 | uchar(file[at + 3]));
    while (!(uchar(file[at]) == 0xFF && file[at + 1] != 0 && (uchar(file[at + 1]) & 0xF8) != 0xD0))
        ++at;
    return at;
}

} // namespace

// The EXIF blocks of real cameras (maker notes of Canon, Nikon, Olympus,
// Fujifilm, Panasonic and others, thumbnails) and of the broken-EXIF
// collection, each in a picture of its own: FreeImage keeps what it keeps
// when it reads the file itself.
TEST(jpeg_metadata, camera_files_keep_what_freeimage_reads)
{
    QStringList files;
    for (char const* folder : { "samples", "corrupt" })
        for (QString const& name : QDir(QString(goexif) + "/" + folder).entryList({ "*.jpg" }))
            files << QString(goexif) + "/" + folder + "/" + name;
    files << QString(goexif) + "/sample1.jpg";
    ASSERT_GE(files.size(), 50);
    for (QString const& file : files) {
        SCOPED_TRACE(file.toStdString());
        QByteArray const segments = leading_segments(tw_test::file_contents(file));
        ASSERT_FALSE(segments.isEmpty());
        for (bool grey : { false, true }) {
            SCOPED_TRACE(grey ? "grey" : "colour");
            QByteArray const bytes = tw_test::detailed_jpeg(grey, segments);
            loaded const read = load(bytes);
            ASSERT_TRUE(read.decoded);
            EXPECT_GT(read.metadata.size(), 3u);
            EXPECT_EQ(read.metadata, freeimage_metadata(bytes));
        }
    }
}

// Each segment below makes FreeImage's parser read outside it (or, for the
// thumbnail, decode 16000 x 16000 pixels): the picture loads with the
// pixels and metadata it has without the segment. The sound segments of the
// same shapes are kept as FreeImage keeps them.
TEST(jpeg_metadata, a_segment_read_outside_is_withheld_on_both_roads)
{
    QByteArray const stated_16000
        = tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-stated-16000x16000.jpg");
    QByteArray const thumbnail = tw_test::flat_picture(8, FIF_JPEG);
    struct segment_case {
        char const* name;
        QByteArray segment;
        bool sound;
    };
    segment_case const cases[] = {
        { "a first directory of 65535 entries", wild_directory(), false },
        // The parser checks the entries' end without the count's two bytes.
        { "a last entry past the end",
            exif_segment(be16(1) + exif_entry(0x8769, 4, 1, be32(26)) + be32(0) //
                + be16(2) + exif_entry(0x9000, 7, 4, "0230") + be16(0x9003) + be16(4) + be32(1) + be16(0)),
            false },
        { "a directory at the last byte",
            exif_segment(be16(1) + exif_entry(0x8769, 4, 1, be32(29)) + be32(0) + be32(0)), false },
        { "a thumbnail whose offset and size wrap in 32 bits", tw_test::exif_thumbnail(0xFFFFFFF0, 0x20, {}), false },
        { "a thumbnail of 16000 x 16000 pixels",
            tw_test::exif_thumbnail(52, uint32_t(stated_16000.size()), stated_16000), false },
        { "a sound thumbnail", tw_test::exif_thumbnail(52, uint32_t(thumbnail.size()), thumbnail), true },
        { "a Canon note of bytes read as 16-bit values", canon_note(1), false },
        { "a Canon note of 16-bit values", canon_note(3), true },
        { "a make of two bytes compared over five", note_with_make(exif_entry(0x010F, 1, 2, "NI")), false },
        { "a make as text", note_with_make(exif_entry(0x010F, 2, 6, be32(38))), true },
        { "a maker note at the end, compared over seven bytes",
            exif_segment(
                be16(1) + exif_entry(0x8769, 4, 1, be32(26)) + be32(0) + be16(1) + exif_entry(0x927C, 7, 4, "abcd")),
            false },
        { "an IPTC record version of one byte", jpeg_segment(0xED, QByteArray("\x1C\x02\x00\x00\x01\x04", 6)), false },
        { "an IPTC record version of two bytes", jpeg_segment(0xED, QByteArray("\x1C\x02\x00\x00\x02\x00\x04", 7)),
            true },
    };
    for (bool grey : { false, true }) {
        loaded const bare = load(tw_test::detailed_jpeg(grey));
        ASSERT_TRUE(bare.decoded);
        for (segment_case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (grey ? " (grey)" : " (colour)"));
            QByteArray const bytes = tw_test::detailed_jpeg(grey, c.segment);
            loaded const read = load(bytes);
            ASSERT_TRUE(read.decoded);
            EXPECT_EQ(read.pixels, bare.pixels);
            if (c.sound) {
                EXPECT_NE(read.metadata, bare.metadata);
                EXPECT_EQ(read.metadata, freeimage_metadata(bytes));
            } else {
                EXPECT_EQ(read.metadata, bare.metadata);
            }
        }
    }
}

// FreeImage decodes the JPEG thumbnail of a PSD and the JPEG data of a JNG
// with its JPEG reader, which parses their segments: a file whose JPEG has a
// segment read outside of is refused, one whose JPEG is sound loads. A JNG's
// data chunks are read as one stream, whichever markers and segments they cut.
TEST(jpeg_metadata, a_jpeg_inside_a_psd_or_jng_is_walked_as_well)
{
    struct file_case {
        char const* name;
        QByteArray bytes;
        bool loads;
    };
    int const past_bound = int(hv::png_metadata_most_parts) + 1;
    for (file_case const& c : { file_case { "psd", psd_with_thumbnail_exif(wild_directory()), false },
             file_case { "psd", psd_with_thumbnail_exif(canon_note(3)), true },
             file_case { "jng", jng_with(wild_directory()), false }, file_case { "jng", jng_with(canon_note(3)), true },
             file_case { "jng", jng_with(comments(0, past_bound)), false },
             file_case { "jng in chunks of 5 bytes", jng_with(wild_directory(), {}, 5), false },
             file_case { "jng in chunks of 5 bytes", jng_with(canon_note(3), {}, 5), true },
             file_case { "jng in chunks of 1 byte", jng_with(canon_note(3), {}, 1), true },
             file_case { "jng in chunks of 7 bytes", jng_with(comments(0, past_bound), {}, 7), false } }) {
        SCOPED_TRACE(std::string(c.name) + (c.loads ? " sound" : " read outside"));
        loaded const read = load(c.bytes);
        EXPECT_EQ(read.decoded, c.loads);
        EXPECT_EQ(read.refusal, c.loads ? hv::image_refusal::none : hv::image_refusal::damaged);
    }
}

// Segments past the bound are withheld on both roads: the picture loads with
// the metadata FreeImage keeps of the segments within it (the last comment
// FreeImage keeps is the last within), and with the profile that follows
// them, which the readers are given past the bound all the same.
TEST(jpeg_metadata, segments_past_the_bound_are_withheld_on_both_roads)
{
    QByteArray const adobe = tw_test::file_contents("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    QByteArray const profile = jpeg_segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + adobe);
    int const most = int(hv::png_metadata_most_parts);
    for (bool grey : { false, true }) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        QByteArray const plain = tw_test::detailed_jpeg(grey);
        loaded const bare = load(plain);
        ASSERT_TRUE(bare.decoded);
        // The comments come before the writer's JFIF segment, which is past
        // the bound with them.
        QByteArray const without_jfif = plain.left(2) + plain.mid(2 + leading_segments(plain).size());
        QByteArray const kept = without_jfif.left(2) + comments(0, most) + profile + without_jfif.mid(2);
        loaded const read = load(tw_test::detailed_jpeg(grey, comments(0, 6000) + profile));
        ASSERT_TRUE(read.decoded);
        EXPECT_EQ(read.pixels, bare.pixels);
        EXPECT_EQ(read.metadata, freeimage_metadata(kept));
        EXPECT_EQ(read.profile, std::vector<unsigned char>(adobe.begin(), adobe.end()));

        QByteArray const within = tw_test::detailed_jpeg(grey, comments(0, most - 1));
        EXPECT_EQ(load(within).metadata, freeimage_metadata(within));
    }
}

// The metadata comes from the file's segments without a second decode: the
// stray bytes between two scans of a progressive file are reported by the
// one decode that reads them. Segments between a progressive file's scans
// are kept as FreeImage keeps them, as are those of the EXIF; one after a
// baseline file's scan is not, by either.
TEST(jpeg_metadata_read, takes_the_segments_without_decoding_the_scans_again)
{
    QByteArray const comment = jpeg_segment(0xFE, "graded elsewhere");
    QByteArray const camera = note_with_make(exif_entry(0x010F, 2, 6, be32(38)));
    for (int flags : { JPEG_PROGRESSIVE | 90, 90 }) {
        SCOPED_TRACE(flags);
        QByteArray bytes = tw_test::detailed_jpeg(false, {}, flags);
        int const end = first_scan_end(bytes);
        bytes = bytes.left(end) + QByteArray(64, '\x01') + comment + camera + bytes.mid(end);
        std::string said;
        loaded const read = load(bytes, &said);
        ASSERT_TRUE(read.decoded);
        std::size_t const first = said.find("extraneous bytes before marker 0xfe");
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find("extraneous bytes", first + 1), std::string::npos) << said;
        std::vector<std::string> const freeimage = freeimage_metadata(bytes);
        EXPECT_EQ(read.metadata, freeimage);
        bool const kept = std::find_if(freeimage.begin(), freeimage.end(), [](std::string const& line) {
            return line.find("graded elsewhere") != std::string::npos;
        }) != freeimage.end();
        EXPECT_EQ(kept, (flags & JPEG_PROGRESSIVE) != 0);
    }
}
