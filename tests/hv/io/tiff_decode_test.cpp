// The 16-bit TIFF decoder against FreeImage's reader of the same files: the
// same words, turned upright and given an opaque alpha, for the codings,
// strip sizes and byte orders libtiff's own copier writes; the layouts it
// leaves to FreeImage's reader, and the damaged files it refuses.
#include "hv/core/large_blocks.h"
#include "hv/io/tiff_decode.h"
#include "support/freeimage_reading.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"
#include "support/tiff_files.h"

#include <FreeImage.h>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// Always unloads dib, even when the save fails, so callers hand over a fresh bitmap and must not
// use it afterwards; the result is the save's own.
bool write_freeimage(FIBITMAP* dib, QString const& path, int flags = TIFF_NONE)
{
    bool const ok = FreeImage_Save(FIF_TIFF, dib, path.toUtf8().constData(), flags);
    FreeImage_Unload(dib);
    return ok;
}

// A 16-bit RGB picture stored plane by plane, which libtiff's copier does
// not write at this depth.
bool write_planes(QString const& path, int w, int h)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Each of the three samples gets its own strip: with ROWSPERSTRIP equal to h there is one
    // strip per plane, so the strip index equals the sample index.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    // Every word is 0x1234: only the layout matters to the decoder's refusal, not the pixel
    // values. Each strip is plane.size() * 2 bytes.
    std::vector<uint16_t> plane(size_t(w) * size_t(h), 0x1234);
    bool ok = true;
    for (uint32_t sample = 0; sample < 3; ++sample)
        ok &= TIFFWriteEncodedStrip(tif, sample, plane.data(), tmsize_t(plane.size() * 2)) >= 0;
    TIFFClose(tif);
    return ok;
}

// A grey picture of w x h pixels with one extra sample, all samples 0, of the
// given depth and sample format.
bool write_grey_extra(QString const& path, int bits, uint16_t format, int w, int h)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif)
        return false;
    uint16_t const alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    // Samples per pixel is 2, grey plus one unassociated alpha.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    // Rows are packed at the given depth and zero-filled: 40 x 30 at 4 bits gives 40 * 30 * 2 * 4
    // / 8 = 1200 bytes, and at 32 bits 9600.
    std::vector<unsigned char> strip(size_t(w) * size_t(h) * 2 * size_t(bits) / 8);
    bool const ok = TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

hv::tiff_decoded decode(QByteArray const& bytes)
{
    return hv::decode_tiff16(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
}

// Each test gets a fresh temporary folder; SetUp fails the test if it cannot be made, and path
// joins a name onto it.
class tiff_decode : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(QString const& name) const { return QDir(folder.path()).filePath(name); }
    QTemporaryDir folder;
};

} // namespace

TEST_F(tiff_decode, gives_freeimage_words_upright_for_every_coding_strip_size_and_byte_order)
{
    struct layout {
        char const* name;
        FREE_IMAGE_TYPE type;
        int w, h;
        // Arguments for tiffcp, which rewrites FreeImage's file; ":2" after a codec asks for the
        // horizontal predictor, "-r" sets rows per strip and "-B" writes big-endian.
        QStringList copier; // empty: FreeImage's own file
    };
    // Strip sizes that do not divide the height are included: 61 rows at 7 per strip make nine
    // strips, the last holding 5 rows.
    layout const layouts[] = {
        { "rgb_freeimage.tif", FIT_RGB16, 53, 61, {} },
        { "rgba_freeimage.tif", FIT_RGBA16, 53, 61, {} },
        { "rgb_lzw_predictor_big_endian.tif", FIT_RGB16, 53, 61, { "-c", "lzw:2", "-r", "7", "-B" } },
        { "rgba_deflate_predictor.tif", FIT_RGBA16, 301, 219, { "-c", "zip:2", "-r", "16" } },
        { "rgb_deflate_one_strip.tif", FIT_RGB16, 301, 219, { "-c", "zip", "-r", "219" } },
        // libtiff reads one uncompressed strip in pieces of its own.
        { "rgb_plain_one_strip_big_endian.tif", FIT_RGB16, 301, 219, { "-c", "none", "-r", "219", "-B" } },
        { "rgba_packbits.tif", FIT_RGBA16, 53, 61, { "-c", "packbits", "-r", "5" } },
    };
    for (layout const& l : layouts) {
        SCOPED_TRACE(l.name);
        QString const written = path(QString("written_") + l.name);
        // write_freeimage takes ownership of the textured bitmap and unloads it.
        ASSERT_TRUE(write_freeimage(tw_test::textured_16(l.type, l.w, l.h), written));
        QString const file = l.copier.isEmpty() ? written : path(l.name);
        if (!l.copier.isEmpty()) {
            ASSERT_TRUE(tw_test::tiffcp(l.copier, written, file));
        }
        QByteArray const bytes = tw_test::file_contents(file);

        hv::tiff_decoded const tiff = decode(bytes);
        EXPECT_EQ(tiff.outcome, hv::tiff_decode_outcome::decoded);
        hv::image_freeimage const& decoded = tiff.pixels;
        // The reference is FreeImage's own reader run over the very same bytes.
        FIBITMAP* const reference = tw_test::freeimage_reading(bytes).pixels;
        ASSERT_NE(reference, nullptr);
        ASSERT_TRUE(static_cast<bool>(decoded));
        EXPECT_EQ(FreeImage_GetImageType(decoded.get_bitmap()), FIT_RGBA16);
        ASSERT_EQ(decoded.width(), l.w);
        ASSERT_EQ(decoded.height(), l.h);
        int wrong_rows = 0;
        for (int y = 0; y < l.h; ++y)
            wrong_rows += std::memcmp(decoded.data_row(y), FreeImage_GetScanLine(reference, y), size_t(l.w) * 8) != 0;
        EXPECT_EQ(wrong_rows, 0);
        FreeImage_Unload(reference);
    }
}

// Whatever FreeImage's reader turns into other pixel types or reads another
// way stays FreeImage's to decode.
TEST_F(tiff_decode, leaves_other_layouts_to_freeimage)
{
    QString const rgb = path("rgb.tif");
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 40, 30), rgb));
    QString const grey = path("grey.tif");
    ASSERT_TRUE(write_freeimage(FreeImage_AllocateT(FIT_UINT16, 40, 30), grey));
    QString const eight = path("eight.tif");
    ASSERT_TRUE(write_freeimage(FreeImage_Allocate(40, 30, 24), eight));
    QString const tiled = path("tiled.tif");
    ASSERT_TRUE(tw_test::tiffcp({ "-t", "-w", "16", "-l", "16" }, rgb, tiled));
    QString const planes = path("planes.tif");
    ASSERT_TRUE(write_planes(planes, 40, 30));

    // The 8-byte literal is a little-endian TIFF signature followed by junk; its length is given
    // so that the zero byte is kept.
    for (auto const& [name, bytes] :
        { std::pair { "grey", tw_test::file_contents(grey) }, std::pair { "eight bits", tw_test::file_contents(eight) },
            std::pair { "tiled", tw_test::file_contents(tiled) },
            std::pair { "planes", tw_test::file_contents(planes) },
            std::pair { "not a tiff", QByteArray("II*\0junk", 8) } }) {
        SCOPED_TRACE(name);
        // Guards against a write that produced nothing, which would otherwise pass as not_handled.
        ASSERT_FALSE(bytes.isEmpty());
        hv::tiff_decoded const tiff = decode(bytes);
        EXPECT_EQ(tiff.outcome, hv::tiff_decode_outcome::not_handled);
        EXPECT_FALSE(static_cast<bool>(tiff.pixels));
    }
    // The plain file the tiled copy came from does decode, so the tiled refusal comes from the
    // tiling, not from the pixels.
    EXPECT_EQ(decode(tw_test::file_contents(rgb)).outcome, hv::tiff_decode_outcome::decoded);
}

// Grey with alpha is decoded here only in 8 or 16-bit unsigned samples; grey
// without alpha, colour other than in tiles plane by plane, and other
// samples stay FreeImage's to decode.
TEST_F(tiff_decode, grey_alpha_leaves_other_layouts_to_freeimage)
{
    QString const grey = path("grey.tif");
    ASSERT_TRUE(write_freeimage(FreeImage_AllocateT(FIT_UINT16, 40, 30), grey));
    QString const eight = path("eight.tif");
    // A 32-bit bitmap is 8-bit colour with alpha, not grey with alpha.
    ASSERT_TRUE(write_freeimage(FreeImage_Allocate(40, 30, 32), eight));
    QString const floats = path("float.tif");
    ASSERT_TRUE(write_grey_extra(floats, 32, SAMPLEFORMAT_IEEEFP, 40, 30));
    QString const signed_words = path("signed.tif");
    ASSERT_TRUE(write_grey_extra(signed_words, 16, SAMPLEFORMAT_INT, 40, 30));
    QString const four_bits = path("four_bits.tif");
    ASSERT_TRUE(write_grey_extra(four_bits, 4, SAMPLEFORMAT_UINT, 40, 30));
    QString const words = path("words.tif");
    ASSERT_TRUE(write_grey_extra(words, 16, SAMPLEFORMAT_UINT, 40, 30));

    for (QString const& file : { grey, eight, floats, signed_words, four_bits }) {
        SCOPED_TRACE(file.toStdString());
        QByteArray const bytes = tw_test::file_contents(file);
        // This is the pieces entry point rather than decode_tiff16, tried against the same
        // rejections.
        hv::tiff_decoded const tiff = hv::decode_tiff_pieces(
            reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
        EXPECT_EQ(tiff.outcome, hv::tiff_decode_outcome::not_handled);
        EXPECT_FALSE(static_cast<bool>(tiff.pixels));
    }
    QByteArray const bytes = tw_test::file_contents(words);
    hv::tiff_decoded const tiff = hv::decode_tiff_pieces(
        reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
    EXPECT_EQ(tiff.outcome, hv::tiff_decode_outcome::decoded);
    // Two 16-bit samples per pixel in the file come out at 8 bytes per pixel.
    EXPECT_EQ(tiff.pixels.bytes_per_pixel(), 8);
}

// A file whose rows libtiff does not read in full is damaged, whether a
// strip lies beyond the end, its LZW or deflate data is overwritten or its
// predictor is one for floating-point samples; what libtiff says of it
// reaches the console.
TEST_F(tiff_decode, refuses_a_file_libtiff_fails_on)
{
    QString const rgb = path("rgb.tif");
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 40, 30), rgb));
    QString const packed = path("packed.tif");
    ASSERT_TRUE(tw_test::tiffcp({ "-c", "zip", "-r", "30" }, rgb, packed));
    QString const strips = path("strips.tif");
    // 30 rows at 8 per strip give four strips, the last holding 6.
    ASSERT_TRUE(tw_test::tiffcp({ "-c", "lzw:2", "-r", "8" }, rgb, strips));
    QByteArray const sound = tw_test::file_contents(strips);
    // The undamaged file decodes first, so each refusal below comes from the damage alone.
    ASSERT_EQ(decode(sound).outcome, hv::tiff_decode_outcome::decoded);

    std::vector<tw_test::damaged_tiff> damaged = tw_test::damaged_tiffs(sound);
    ASSERT_EQ(damaged.size(), 3u);
    tw_test::damaged_tiff beyond_end { "its one strip running past the end", tw_test::file_contents(rgb) };
    std::vector<tw_test::tiff_value> const offsets = tw_test::tiff_values(beyond_end.bytes, TIFFTAG_STRIPOFFSETS);
    ASSERT_EQ(offsets.size(), 1u);
    // FreeImage's uncompressed strip holds 40 * 30 * 6 = 7200 bytes, so starting it 1000 bytes
    // before the end leaves about 6200 bytes beyond the file.
    tw_test::set_tiff_value(beyond_end.bytes, offsets[0], uint32_t(beyond_end.bytes.size() - 1000));
    damaged.push_back(beyond_end);
    tw_test::damaged_tiff garbled { "deflate data overwritten", tw_test::file_contents(packed) };
    ASSERT_TRUE(tw_test::garble_piece(garbled.bytes, TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, 0));
    damaged.push_back(garbled);

    for (tw_test::damaged_tiff const& d : damaged) {
        SCOPED_TRACE(d.damage);
        // stderr is captured around the decode alone, so the non-empty check sees only what this
        // decode printed.
        testing::internal::CaptureStderr();
        hv::tiff_decoded const tiff = decode(d.bytes);
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tiff.outcome, hv::tiff_decode_outcome::damaged);
        EXPECT_FALSE(static_cast<bool>(tiff.pixels));
        EXPECT_FALSE(said.empty());
    }
}

TEST_F(tiff_decode, decodes_into_memory_kept_for_reuse)
{
    QString const file = path("large.tif");
    // 1024 x 768 pixels at 8 bytes each is 6291456 bytes per decoded picture.
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 1024, 768), file));
    QByteArray const bytes = tw_test::file_contents(file);
    // Trimming first empties the held blocks, so the count of 1 below comes from this decode
    // alone.
    hv::large_blocks::trim();
    unsigned char const* first = nullptr;
    {
        // Leaving this scope destroys the picture, and its block is then held for reuse rather
        // than freed.
        hv::image_freeimage const decoded = decode(bytes).pixels;
        ASSERT_TRUE(static_cast<bool>(decoded));
        first = decoded.data_row(0);
    }
    EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
    // The second decode is given the very address the first one used.
    EXPECT_EQ(decode(bytes).pixels.data_row(0), first);
    // Trimming again keeps the held block from carrying over into other tests.
    hv::large_blocks::trim();
}

// The profile and resolution taken for a file whose header FreeImage's
// reader does not read are those that reader takes from one it does read:
// resolutions in either unit, without one, and none at all.
TEST_F(tiff_decode, profile_and_resolution_are_freeimages_own)
{
    QByteArray const adobe = tw_test::file_contents("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    struct resolution {
        char const* name;
        uint16_t unit; // 0: no unit stated
        float x, y; // 0: not stated
    };
    for (resolution const& r : { resolution { "none", 0, 0, 0 }, resolution { "inch", RESUNIT_INCH, 72, 96.5f },
             resolution { "centimetre", RESUNIT_CENTIMETER, 50, 40 }, resolution { "no unit", 0, 300, 150 },
             resolution { "unit none", RESUNIT_NONE, 10, 20 } })
        for (bool with_profile : { false, true }) {
            SCOPED_TRACE(r.name);
            SCOPED_TRACE(with_profile);
            // The same path is rewritten on each of the ten passes, five resolution cases with and
            // without a profile.
            QString const file = path("resolution.tif");
            TIFF* tif = TIFFOpen(file.toUtf8().constData(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(4));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(2));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
            // The unit tag is written only when it is non-zero, so "no unit" leaves it absent,
            // while "unit none" writes RESUNIT_NONE explicitly.
            if (r.unit)
                TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, r.unit);
            if (r.x > 0) {
                TIFFSetField(tif, TIFFTAG_XRESOLUTION, r.x);
                TIFFSetField(tif, TIFFTAG_YRESOLUTION, r.y);
            }
            if (with_profile)
                TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(adobe.size()), adobe.constData());
            std::vector<unsigned char> const strip(4 * 2 * 3, 0x80);
            // 4 x 2 pixels at three bytes each make one strip of 24 bytes.
            ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(strip.data()), 24), 24);
            TIFFClose(tif);

            QByteArray bytes = tw_test::file_contents(file);
            FIMEMORY* const stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
            // FreeImage reads only the header here; its resolution and profile are what the copy
            // must match.
            FIBITMAP* const header = FreeImage_LoadFromMemory(FIF_TIFF, stream, FIF_LOAD_NOPIXELS);
            FreeImage_CloseMemory(stream);
            ASSERT_NE(header, nullptr);
            // A blank bitmap of a different type that receives only what
            // copy_tiff_profile_and_resolution puts on it.
            FIBITMAP* const taken = FreeImage_Allocate(4, 2, 32);
            hv::copy_tiff_profile_and_resolution(
                reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()), taken);
            EXPECT_EQ(FreeImage_GetDotsPerMeterX(taken), FreeImage_GetDotsPerMeterX(header));
            EXPECT_EQ(FreeImage_GetDotsPerMeterY(taken), FreeImage_GetDotsPerMeterY(header));
            FIICCPROFILE const* const profile = FreeImage_GetICCProfile(taken);
            // Without an embedded profile the copy must leave the profile empty, zero bytes long.
            EXPECT_EQ(QByteArray(static_cast<char const*>(profile->data), int(profile->size)),
                with_profile ? adobe : QByteArray());
            FreeImage_Unload(taken);
            FreeImage_Unload(header);
        }
}

// Uncompressed 16-bit RGB in strips lies in the file as its rows are read:
// the spans found there, widened, are the words the decoder gives, in either
// byte order and whatever the strips' size; every other layout, and strips
// that do not hold their rows within the file, are left to the decoder.
TEST_F(tiff_decode, rows_that_lie_in_the_file_widen_to_the_decoded_words)
{
    struct layout {
        char const* name;
        FREE_IMAGE_TYPE type;
        QStringList copier; // empty: FreeImage's own file
        // Whether tiff16_rows_in_file is expected to find spans: only uncompressed RGB without
        // alpha.
        bool in_file;
    };
    layout const layouts[] = {
        { "rgb_freeimage.tif", FIT_RGB16, {}, true },
        { "rgb_plain_strips.tif", FIT_RGB16, { "-c", "none", "-r", "7" }, true },
        { "rgb_plain_strips_big_endian.tif", FIT_RGB16, { "-c", "none", "-r", "7", "-B" }, true },
        { "rgb_plain_one_strip.tif", FIT_RGB16, { "-c", "none", "-r", "219" }, true },
        { "rgba_plain.tif", FIT_RGBA16, { "-c", "none", "-r", "7" }, false },
        { "rgb_lzw.tif", FIT_RGB16, { "-c", "lzw", "-r", "7" }, false },
    };
    for (layout const& l : layouts) {
        SCOPED_TRACE(l.name);
        // With 7 rows per strip, 219 rows make 32 strips, the last holding 2 rows.
        int const w = 301, h = 219;
        QString const written = path(QString("written_") + l.name);
        ASSERT_TRUE(write_freeimage(tw_test::textured_16(l.type, w, h), written));
        QString const file = l.copier.isEmpty() ? written : path(l.name);
        if (!l.copier.isEmpty()) {
            ASSERT_TRUE(tw_test::tiffcp(l.copier, written, file));
        }
        QByteArray const bytes = tw_test::file_contents(file);
        auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
        std::optional<hv::rows_in_file> const rows = hv::tiff16_rows_in_file(data, std::size_t(bytes.size()));
        ASSERT_EQ(rows.has_value(), l.in_file);
        if (!rows)
            continue;
        hv::tiff_decoded const decoded = decode(bytes);
        ASSERT_EQ(decoded.outcome, hv::tiff_decode_outcome::decoded);
        // Widened rows have a stride of w * 8 bytes, four 16-bit words per pixel, the same as the
        // decoded picture.
        std::vector<unsigned char> widened(std::size_t(w) * h * 8);
        ASSERT_TRUE(hv::widen_rows_in_file(data, std::size_t(bytes.size()), *rows, widened.data(), std::size_t(w) * 8));
        int wrong_rows = 0;
        for (int y = 0; y < h; ++y)
            wrong_rows += std::memcmp(widened.data() + std::size_t(y) * w * 8, decoded.pixels.data_row(y),
                              std::size_t(w) * 8)
                != 0;
        EXPECT_EQ(wrong_rows, 0);

        // Spans that leave a row out, or reach past the file, are refused.
        hv::rows_in_file gap = *rows;
        // Dropping the first span leaves rows that no span covers.
        gap.spans.erase(gap.spans.begin());
        hv::rows_in_file past = *rows;
        // A span starting at the file's last byte cannot hold a whole row.
        past.spans.back().offset = uint64_t(bytes.size()) - 1;
        for (hv::rows_in_file const& wrong : { gap, past })
            EXPECT_FALSE(
                hv::widen_rows_in_file(data, std::size_t(bytes.size()), wrong, widened.data(), std::size_t(w) * 8));
    }
    // A strip said to lie past the file's end is the decoder's to refuse.
    QString const written = path("sound.tif");
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 53, 61), written));
    QString const strips = path("strips.tif");
    ASSERT_TRUE(tw_test::tiffcp({ "-c", "none", "-r", "7" }, written, strips));
    QByteArray cut = tw_test::file_contents(strips);
    std::vector<tw_test::tiff_value> const offsets = tw_test::tiff_values(cut, TIFFTAG_STRIPOFFSETS);
    ASSERT_GE(offsets.size(), 3u);
    // Strip 2 of 7 rows needs 53 * 7 * 6 = 2226 bytes, and only 16 remain after its new offset.
    tw_test::set_tiff_value(cut, offsets[2], uint32_t(cut.size() - 16));
    EXPECT_FALSE(hv::tiff16_rows_in_file(reinterpret_cast<unsigned char const*>(cut.constData()), std::size_t(cut.size())));
}
