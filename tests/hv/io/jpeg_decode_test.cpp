// The loader's own JPEG decode against FreeImage's: the same pixels, turned
// upright and widened to 32 bits, and the same embedded profile, for every
// sampling and coding a camera or an editor writes; the files it leaves to
// FreeImage still load as before.
#include "hv/core/large_blocks.h"
#include "hv/image/image_unified.h"
#include "hv/io/jpeg_decode.h"
#include "support/icc_bytes.h"
#include "support/jpeg_segments.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vector>

namespace {

using freeimage = hv::image_unified<hv::image_freeimage>;

// Smooth ramps with fine noise, so that every block has detail for the
// transform and the chroma upsampling to get wrong.
FIBITMAP* textured_24(int w, int h)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    uint32_t noise = 7;
    for (int y = 0; y < h; ++y) {
        BYTE* p = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < w; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            int const n = int(noise >> 27) - 16;
            p[FI_RGBA_RED] = BYTE(std::clamp(x * 255 / w + n, 0, 255));
            p[FI_RGBA_GREEN] = BYTE(std::clamp(y * 255 / h + n, 0, 255));
            p[FI_RGBA_BLUE] = BYTE(std::clamp((x * y) % 256 + n, 0, 255));
        }
    }
    return dib;
}

// FreeImage's decode as the loader used it for every JPEG: rows bottom first
// turned upright, then widened to 32 bits.
std::vector<unsigned char> freeimage_pixels(QString const& path)
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, path.toUtf8().constData(), JPEG_ACCURATE);
    if (!dib)
        return {};
    FreeImage_FlipVertical(dib);
    FIBITMAP* wide = FreeImage_ConvertTo32Bits(dib);
    FreeImage_Unload(dib);
    std::vector<unsigned char> out;
    for (unsigned y = 0; y < FreeImage_GetHeight(wide); ++y) {
        BYTE const* row = FreeImage_GetScanLine(wide, int(y));
        out.insert(out.end(), row, row + FreeImage_GetWidth(wide) * 4);
    }
    FreeImage_Unload(wide);
    return out;
}

std::vector<unsigned char> store_pixels(freeimage const& image)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.row(y), image.row(y) + std::size_t(image.width()) * 4);
    return out;
}

unsigned metadata_count(FREE_IMAGE_MDMODEL model, QString const& path)
{
    FIBITMAP* dib = FreeImage_Load(FIF_JPEG, path.toUtf8().constData(), JPEG_ACCURATE);
    unsigned const count = FreeImage_GetMetadataCount(model, dib);
    FreeImage_Unload(dib);
    return count;
}

hv::jpeg_decoded decode_file(QString const& path)
{
    QByteArray const bytes = tw_test::file_contents(path);
    return hv::decode_jpeg(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
}

} // namespace

TEST(jpeg_decode, gives_freeimage_pixels_for_every_sampling_and_coding)
{
    QTemporaryDir dir;
    struct sampling {
        char const* name;
        int flags;
        int width;
        int height;
    };
    // Odd sizes leave partial blocks and chroma pairs at the right and bottom
    // edges, where upsampling replicates.
    for (sampling const& s : { sampling { "420", JPEG_SUBSAMPLING_420 | 90, 61, 37 },
             sampling { "422", JPEG_SUBSAMPLING_422 | 90, 61, 37 },
             sampling { "444", JPEG_SUBSAMPLING_444 | 95, 33, 17 },
             sampling { "411", JPEG_SUBSAMPLING_411 | 75, 70, 9 },
             sampling { "progressive", JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_420 | 85, 257, 129 },
             sampling { "optimized", JPEG_OPTIMIZE | 50, 100, 1 } }) {
        SCOPED_TRACE(s.name);
        QString const path = QDir(dir.path()).filePath(QString::fromLatin1(s.name) + ".jpg");
        FIBITMAP* dib = textured_24(s.width, s.height);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, path.toUtf8().constData(), s.flags));
        FreeImage_Unload(dib);

        hv::jpeg_decoded const decoded = decode_file(path);
        ASSERT_EQ(decoded.outcome, hv::jpeg_decode_outcome::decoded);
        EXPECT_EQ(decoded.pixels.width(), s.width);
        EXPECT_EQ(decoded.pixels.height(), s.height);

        freeimage loaded(path, false, false, true);
        ASSERT_EQ(loaded.bytes_per_pixel(), 4);
        EXPECT_EQ(store_pixels(loaded), freeimage_pixels(path));
    }
}

TEST(jpeg_decode, keeps_the_embedded_profile_and_markers_freeimage_reads)
{
    QTemporaryDir dir;
    QString const path = QDir(dir.path()).filePath("profiled.jpg");
    FIBITMAP* dib = textured_24(40, 30);
    cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    std::vector<unsigned char> const profile = tw_test::profile_bytes(srgb);
    cmsCloseProfile(srgb);
    FreeImage_CreateICCProfile(dib, const_cast<unsigned char*>(profile.data()), long(profile.size()));
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib, "Comment", "graded elsewhere");
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, path.toUtf8().constData(), 90));
    FreeImage_Unload(dib);

    FIBITMAP* reference = FreeImage_Load(FIF_JPEG, path.toUtf8().constData(), JPEG_ACCURATE);
    FIICCPROFILE const* read = FreeImage_GetICCProfile(reference);
    ASSERT_TRUE(read && read->size > 0);
    std::vector<unsigned char> const expected(
        static_cast<unsigned char*>(read->data), static_cast<unsigned char*>(read->data) + read->size);
    FreeImage_Unload(reference);

    freeimage loaded(path, false, false, true);
    EXPECT_EQ(tw_test::icc_blob(loaded.impl), expected);
    // FreeImage's writers save the markers its reader kept: the store keeps
    // them as well.
    for (FREE_IMAGE_MDMODEL model : { FIMD_COMMENTS, FIMD_EXIF_MAIN, FIMD_EXIF_RAW })
        EXPECT_EQ(FreeImage_GetMetadataCount(model, loaded.impl.get_bitmap()), metadata_count(model, path)) << model;
    EXPECT_GT(FreeImage_GetMetadataCount(FIMD_COMMENTS, loaded.impl.get_bitmap()), 0u);
    EXPECT_EQ(store_pixels(loaded), freeimage_pixels(path));
}

// Grey files are not the decoder's; a cut file and bytes that are no JPEG
// are damaged, as FreeImage's reader finds them, with its messages.
TEST(jpeg_decode, leaves_grey_files_to_freeimage_and_refuses_damaged_ones)
{
    QTemporaryDir dir;
    QString const grey_path = QDir(dir.path()).filePath("grey.jpg");
    FIBITMAP* colour = textured_24(24, 16);
    FIBITMAP* grey = FreeImage_ConvertToGreyscale(colour);
    FreeImage_Unload(colour);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, grey, grey_path.toUtf8().constData(), 90));
    FreeImage_Unload(grey);
    EXPECT_EQ(decode_file(grey_path).outcome, hv::jpeg_decode_outcome::not_handled);
    freeimage loaded(grey_path, false, false, true);
    ASSERT_EQ(loaded.bytes_per_pixel(), 4);
    EXPECT_EQ(store_pixels(loaded), freeimage_pixels(grey_path));

    QString const whole_path = QDir(dir.path()).filePath("whole.jpg");
    FIBITMAP* dib = textured_24(64, 64);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, whole_path.toUtf8().constData(), 90));
    FreeImage_Unload(dib);
    QByteArray const whole_file = tw_test::file_contents(whole_path);
    auto const* whole = reinterpret_cast<unsigned char const*>(whole_file.constData());
    std::size_t const whole_size = std::size_t(whole_file.size());
    unsigned char const not_a_jpeg[] = { 0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4 };
    testing::internal::CaptureStderr();
    // A file cut after its header decodes with libjpeg's warning, which the
    // loader takes as damage.
    hv::image_freeimage cut;
    cut.loadFromData(QByteArray(whole_file.constData(), int(whole_size / 3)), {});
    EXPECT_EQ(cut.load_refusal(), hv::image_refusal::damaged);
    EXPECT_EQ(hv::decode_jpeg(whole, 2).outcome, hv::jpeg_decode_outcome::damaged);
    EXPECT_EQ(hv::decode_jpeg(not_a_jpeg, sizeof not_a_jpeg).outcome, hv::jpeg_decode_outcome::damaged);
    std::string const messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("FreeImage Error (fif=2"), std::string::npos) << messages;
}

// The decoded store's memory is kept for reuse: opening the next picture of
// the same size touches no fresh pages.
TEST(jpeg_decode, a_large_store_comes_from_the_kept_blocks)
{
    QTemporaryDir dir;
    QString const path = QDir(dir.path()).filePath("large.jpg");
    FIBITMAP* dib = textured_24(1024, 768);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, path.toUtf8().constData(), 75));
    FreeImage_Unload(dib);
    hv::large_blocks::trim();
    unsigned char const* first = nullptr;
    {
        hv::jpeg_decoded const decoded = decode_file(path);
        ASSERT_EQ(decoded.outcome, hv::jpeg_decode_outcome::decoded);
        first = decoded.pixels.data_row(0);
    }
    EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
    hv::jpeg_decoded const again = decode_file(path);
    EXPECT_EQ(again.pixels.data_row(0), first);
    hv::large_blocks::trim();
}

// A file whose data ends before its image does is damaged on both roads,
// also when the one warning libjpeg reports was another (the bad ICC chunk
// set comes first); a bad chunk set alone, or a thumbnail of FreeImage's
// metadata that ends early, leaves the file sound.
TEST(jpeg_decode, a_file_that_ends_early_is_damaged_whatever_was_warned_first)
{
    QByteArray const lone_icc_chunk
        = tw_test::jpeg_segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x02", 14) + QByteArray(32, 'p'));
    QByteArray const thumbnail = tw_test::flat_picture(8, FIF_JPEG).chopped(2);
    QByteArray const thumbnail_ends_early = tw_test::exif_thumbnail(52, uint32_t(thumbnail.size()), thumbnail);
    struct file_case {
        char const* name;
        QByteArray bytes;
        hv::image_refusal refusal;
    };
    for (file_case const& c : {
             file_case { "colour, cut in its scan", tw_test::detailed_jpeg(false, lone_icc_chunk).chopped(40),
                 hv::image_refusal::damaged },
             file_case { "grey, cut in its scan", tw_test::detailed_jpeg(true, lone_icc_chunk).chopped(40),
                 hv::image_refusal::damaged },
             file_case { "grey, without its end marker", tw_test::detailed_jpeg(true, lone_icc_chunk).chopped(2),
                 hv::image_refusal::damaged },
             file_case { "grey, whole", tw_test::detailed_jpeg(true, lone_icc_chunk), hv::image_refusal::none },
             file_case { "grey, whole, its thumbnail cut", tw_test::detailed_jpeg(true, thumbnail_ends_early),
                 hv::image_refusal::none },
         }) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        hv::image_freeimage store;
        store.loadFromData(c.bytes, {});
        testing::internal::GetCapturedStdout();
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store.load_refusal(), c.refusal) << said;
        EXPECT_EQ(bool(store), c.refusal == hv::image_refusal::none);
    }
}
