// A bitmap's metadata as the decoder process hands it over: laid on another
// bitmap it reads back as FreeImage's reader left it, every model, key,
// description, id, type, count and value, the resolution and the background
// colour; bytes cut short are refused, a tag FreeImage would not make (a key
// or description longer than its readers make among them) is left out, and
// tags past a count, a bound of memory or a time are left out.
#include "hv/io/decoder/bitmap_metadata.h"
#include "support/owned_bitmap.h"

#include <FreeImage.h>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Folder of sample JPEGs for the first test; if it is absent, those paths fail to load and are
// skipped, and the file counts at the end of that test catch it.
char const* const goexif = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";

// Everything FreeImage tells of a bitmap's metadata, a line a tag.
std::vector<std::string> described(FIBITMAP* dib)
{
    // One line per tag, in model order and then walk order, so comparing two results also compares
    // the order of the tags.
    std::vector<std::string> out;
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        // The do-while below reads a first tag before testing for more, so a model with no tags is
        // skipped here.
        if (FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), dib) == 0)
            continue;
        FITAG* tag = nullptr;
        FIMETADATA* const walk = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), dib, &tag);
        do {
            char const* const description = FreeImage_GetTagDescription(tag);
            // Every field goes into the line, with an empty description where FreeImage has none,
            // so any field that differs makes the lines differ.
            std::string line = std::to_string(model) + " " + FreeImage_GetTagKey(tag) + " ("
                + (description ? description : "") + ") " + std::to_string(FreeImage_GetTagID(tag)) + " "
                + std::to_string(FreeImage_GetTagType(tag)) + " " + std::to_string(FreeImage_GetTagCount(tag)) + " "
                + std::to_string(FreeImage_GetTagLength(tag)) + " ";
            // The value is appended by its stated length, not as a C string, so binary values and
            // embedded zero bytes are compared byte for byte.
            if (auto const* value = static_cast<char const*>(FreeImage_GetTagValue(tag)))
                line.append(value, FreeImage_GetTagLength(tag));
            out.push_back(line);
        } while (FreeImage_FindNextMetadata(walk, &tag));
        FreeImage_FindCloseMetadata(walk);
    }
    // Zeroed so that nothing is read uninitialised; a missing background prints as "none", so one
    // that appears or vanishes shows as a difference.
    RGBQUAD background {};
    bool const has_background = FreeImage_GetBackgroundColor(dib, &background);
    out.push_back("resolution " + std::to_string(FreeImage_GetDotsPerMeterX(dib)) + " "
        + std::to_string(FreeImage_GetDotsPerMeterY(dib)) + " background "
        + (has_background ? std::to_string(background.rgbRed) + " " + std::to_string(background.rgbGreen) + " "
                    + std::to_string(background.rgbBlue)
                          : std::string("none")));
    return out;
}

} // namespace

TEST(bitmap_metadata, laid_on_another_bitmap_it_reads_as_the_reader_left_it)
{
    FreeImage_Initialise(FALSE);
    QStringList files { QString(goexif) + "/sample1.jpg" };
    for (QString const& name : QDir(QString(goexif) + "/samples").entryList({ "*.jpg" }))
        files << QString(goexif) + "/samples/" + name;
    QDir const valid(TW_TEST_DATA_DIR "/images/valid");
    for (QString const& name : valid.entryList({ "png-*", "psd-*", "tif-*", "gif-*" }))
        files << valid.filePath(name);
    int read_files = 0;
    int with_background = 0;
    int with_exif = 0;
    for (QString const& file : files) {
        SCOPED_TRACE(file.toStdString());
        QByteArray const path = file.toUtf8();
        FREE_IMAGE_FORMAT const format = FreeImage_GetFileType(path.constData());
        // FIF_LOAD_NOPIXELS reads the header and metadata only, which is all this test compares.
        tw_test::owned_bitmap const read(FreeImage_Load(format, path.constData(), FIF_LOAD_NOPIXELS));
        // Files FreeImage cannot read are skipped; the thresholds at the end keep the test from
        // passing on too few files.
        if (!read.dib)
            continue;
        ++read_files;
        std::vector<unsigned char> const bytes = hv::metadata_bytes(read.dib);
        // A fresh 1x1 bitmap with no metadata of its own, so whatever it describes afterwards came
        // from the bytes.
        tw_test::owned_bitmap const laid(FreeImage_Allocate(1, 1, 32));
        ASSERT_TRUE(hv::lay_metadata(bytes.data(), bytes.size(), laid.dib).sound);
        EXPECT_EQ(described(laid.dib), described(read.dib));
        with_background += FreeImage_HasBackgroundColor(read.dib) ? 1 : 0;
        with_exif += FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, read.dib) > 0 ? 1 : 0;
    }
    // At least 30 files read, more than 3 with a background and more than 10 with EXIF tags, so
    // the round trip covers those cases.
    EXPECT_GE(read_files, 30);
    EXPECT_GT(with_background, 3);
    EXPECT_GT(with_exif, 10);
}

TEST(bitmap_metadata, bytes_cut_short_are_refused_and_a_tag_freeimage_would_not_make_is_left_out)
{
    FreeImage_Initialise(FALSE);
    tw_test::owned_bitmap const source(FreeImage_Allocate(1, 1, 32));
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, "Kept", "a sound comment");
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, "Odd", "its count changed afterwards");
    FITAG* odd = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, source.dib, "Odd", &odd));
    FreeImage_SetTagCount(odd, 2);
    // A count whose bytes pass 4 GB, which FreeImage's own check takes for
    // its 4-byte value and its string conversion then reads far past.
    tw_test::owned_bitmap const wide_source(FreeImage_Allocate(1, 1, 32));
    FITAG* wide = FreeImage_CreateTag();
    DWORD const one = 1;
    FreeImage_SetTagKey(wide, "ImageWidth");
    FreeImage_SetTagID(wide, 0x100);
    FreeImage_SetTagType(wide, FIDT_LONG);
    FreeImage_SetTagCount(wide, 1);
    FreeImage_SetTagLength(wide, 4);
    FreeImage_SetTagValue(wide, &one);
    // Again set after the value, so the length stays 4: 0x40000001 longs of 4 bytes are
    // 0x100000004 bytes, whose low 32 bits are 4.
    FreeImage_SetTagCount(wide, 0x40000001);
    // The bitmap is given the tag under its key; the local tag is deleted right after this call.
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, source.dib, "ImageWidth", wide);
    FreeImage_DeleteTag(wide);
    // Keys and descriptions as long as FreeImage's readers make them, and
    // longer.
    std::string const longest_key(256, 'k');
    // FreeImage's readers make keys of up to 256 characters, so the 256-character key is kept and
    // the 257-character one is left out.
    std::string const longer_key(257, 'k');
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, longest_key.c_str(), "a long keyword");
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, longer_key.c_str(), "a keyword too long");
    // The same limit for descriptions, set on tags keyed Described256 and Described257.
    for (std::size_t const length : { std::size_t(256), std::size_t(257) }) {
        std::string const key = "Described" + std::to_string(length);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, key.c_str(), "described");
        FITAG* described = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, source.dib, key.c_str(), &described));
        FreeImage_SetTagDescription(described, std::string(length, 'd').c_str());
    }
    std::vector<unsigned char> const bytes = hv::metadata_bytes(source.dib);

    tw_test::owned_bitmap const laid(FreeImage_Allocate(1, 1, 32));
    // Leaving tags out does not make the bytes unsound: the call still succeeds, and only the odd
    // tags are missing.
    ASSERT_TRUE(hv::lay_metadata(bytes.data(), bytes.size(), laid.dib).sound);
    FITAG* tag = nullptr;
    EXPECT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, "Kept", &tag));
    EXPECT_FALSE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, "Odd", &tag));
    EXPECT_FALSE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, laid.dib, "ImageWidth", &tag));
    EXPECT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, longest_key.c_str(), &tag));
    EXPECT_FALSE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, longer_key.c_str(), &tag));
    EXPECT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, "Described256", &tag));
    EXPECT_FALSE(FreeImage_GetMetadata(FIMD_COMMENTS, laid.dib, "Described257", &tag));

    // Cuts near the start, in the middle and one byte short of the end must each be refused.
    for (std::size_t cut : { std::size_t(1), std::size_t(10), bytes.size() / 2, bytes.size() - 1 }) {
        tw_test::owned_bitmap const short_laid(FreeImage_Allocate(1, 1, 32));
        EXPECT_FALSE(hv::lay_metadata(bytes.data(), cut, short_laid.dib).sound) << cut;
    }
}

TEST(bitmap_metadata, tags_past_the_count_the_memory_or_the_time_are_left_out)
{
    FreeImage_Initialise(FALSE);
    tw_test::owned_bitmap const source(FreeImage_Allocate(1, 1, 32));
    for (int i = 0; i < 1000; ++i)
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, source.dib, ("Comment" + std::to_string(i)).c_str(), "text");
    std::vector<unsigned char> const bytes = hv::metadata_bytes(source.dib);

    tw_test::owned_bitmap const counted(FreeImage_Allocate(1, 1, 32));
    // The first limit is a tag count: 300 of the 1000 comments are laid and the other 700 are
    // counted as left out.
    hv::metadata_laid const within_count = hv::lay_metadata(bytes.data(), bytes.size(), counted.dib, { 300 });
    EXPECT_TRUE(within_count.sound);
    EXPECT_EQ(within_count.tags_left_out, 700u);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, counted.dib), 300u);

    tw_test::owned_bitmap const late(FreeImage_Allocate(1, 1, 32));
    // The deadline passed a second ago and the count is unlimited; the test requires only that at
    // most 300 tags are laid, not that none are.
    hv::metadata_laid const past_time = hv::lay_metadata(
        bytes.data(), bytes.size(), late.dib, { SIZE_MAX, std::chrono::steady_clock::now() - std::chrono::seconds(1) });
    EXPECT_TRUE(past_time.sound);
    EXPECT_GE(past_time.tags_left_out, 700u);
    EXPECT_LE(FreeImage_GetMetadataCount(FIMD_COMMENTS, late.dib), 300u);

    // Tags of long keys, descriptions and values laid within 1 MB: FreeImage
    // holds no more than that of them, whatever its own bookkeeping takes.
    tw_test::owned_bitmap const large(FreeImage_Allocate(1, 1, 32));
    // Each tag holds about 200 key characters plus digits, a 100-character description and a
    // 1000-byte value, about 1.3 KB, so 1000 tags come to about 1.3 MB, more than the 1 MB bound
    // allows.
    std::vector<unsigned char> const value(1000, 'v');
    for (int i = 0; i < 1000; ++i) {
        std::string const key = std::string(200, 'k') + std::to_string(i);
        FITAG* const tag = FreeImage_CreateTag();
        FreeImage_SetTagKey(tag, key.c_str());
        FreeImage_SetTagDescription(tag, std::string(100, 'd').c_str());
        FreeImage_SetTagType(tag, FIDT_UNDEFINED);
        FreeImage_SetTagCount(tag, DWORD(value.size()));
        FreeImage_SetTagLength(tag, DWORD(value.size()));
        FreeImage_SetTagValue(tag, value.data());
        FreeImage_SetMetadata(FIMD_COMMENTS, large.dib, key.c_str(), tag);
        FreeImage_DeleteTag(tag);
    }
    std::vector<unsigned char> const large_bytes = hv::metadata_bytes(large.dib);
    tw_test::owned_bitmap const bounded(FreeImage_Allocate(1, 1, 32));
    // uordblks is the heap bytes malloc has in use, so the difference measures what laying the
    // tags allocated and kept.
    std::size_t const heap_before = mallinfo2().uordblks;
    hv::metadata_laid const within_memory = hv::lay_metadata(large_bytes.data(), large_bytes.size(), bounded.dib,
        { SIZE_MAX, std::chrono::steady_clock::time_point::max(), 1 << 20 });
    std::size_t const heap_after = mallinfo2().uordblks;
    unsigned const kept = FreeImage_GetMetadataCount(FIMD_COMMENTS, bounded.dib);
    EXPECT_TRUE(within_memory.sound);
    // About 300 tags of 1.3 KB fill only about 390 KB, so a correct bound keeps more than that;
    // every tag is either kept or counted as left out.
    EXPECT_GT(kept, 300u);
    EXPECT_EQ(kept + within_memory.tags_left_out, 1000u);
    // The std::min keeps the unsigned difference from wrapping if the heap shrank during the call.
    EXPECT_LE(heap_after - std::min(heap_after, heap_before), std::size_t(1) << 20);
}
