// The 16-bit TIFF decoder against FreeImage's reader of the same files: the
// same words, turned upright and given an opaque alpha, for the codings,
// strip sizes and byte orders libtiff's own copier writes; the layouts and
// damaged files it leaves to FreeImage's reader.
#include "hv/core/large_blocks.h"
#include "hv/io/tiff_decode.h"
#include "support/freeimage_reading.h"
#include "support/text_file.h"
#include "support/textured_bitmap.h"

#include <FreeImage.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

bool write_freeimage(FIBITMAP* dib, QString const& path, int flags = TIFF_NONE)
{
    bool const ok = FreeImage_Save(FIF_TIFF, dib, path.toUtf8().constData(), flags);
    FreeImage_Unload(dib);
    return ok;
}

bool tiffcp(QStringList arguments, QString const& from, QString const& to)
{
    QProcess copier;
    copier.start("tiffcp", arguments << from << to);
    return copier.waitForFinished(60000) && copier.exitStatus() == QProcess::NormalExit && copier.exitCode() == 0;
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
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    std::vector<uint16_t> plane(size_t(w) * size_t(h), 0x1234);
    bool ok = true;
    for (uint32_t sample = 0; sample < 3; ++sample)
        ok &= TIFFWriteEncodedStrip(tif, sample, plane.data(), tmsize_t(plane.size() * 2)) >= 0;
    TIFFClose(tif);
    return ok;
}

// A little-endian file of one strip (as FreeImage writes small ones) whose
// strip is said to start at offset, as in a file cut short; empty when the
// strip's offset is not found.
QByteArray with_strip_moved_back(QByteArray bytes, int offset)
{
    auto const word = [&](int at, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | uint8_t(bytes[at + i]);
        return v;
    };
    int const directory = int(word(4, 4));
    int const entries = int(word(directory, 2));
    for (int i = 0; i < entries; ++i) {
        int const entry = directory + 2 + 12 * i;
        if (word(entry, 2) == TIFFTAG_STRIPOFFSETS && word(entry + 4, 4) == 1) {
            for (int k = 0; k < 4; ++k)
                bytes[entry + 8 + k] = char(offset >> (8 * k));
            return bytes;
        }
    }
    return {};
}

hv::image_freeimage decode(QByteArray const& bytes)
{
    return hv::decode_tiff16(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
}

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
        QStringList copier; // empty: FreeImage's own file
    };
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
        ASSERT_TRUE(write_freeimage(tw_test::textured_16(l.type, l.w, l.h), written));
        QString const file = l.copier.isEmpty() ? written : path(l.name);
        if (!l.copier.isEmpty()) {
            ASSERT_TRUE(tiffcp(l.copier, written, file));
        }
        QByteArray const bytes = tw_test::file_contents(file);

        hv::image_freeimage const decoded = decode(bytes);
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
// way, and files libtiff finds fault with, stay FreeImage's to decode.
TEST_F(tiff_decode, leaves_other_layouts_and_damaged_files_to_freeimage)
{
    QString const rgb = path("rgb.tif");
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 40, 30), rgb));
    QString const grey = path("grey.tif");
    ASSERT_TRUE(write_freeimage(FreeImage_AllocateT(FIT_UINT16, 40, 30), grey));
    QString const eight = path("eight.tif");
    ASSERT_TRUE(write_freeimage(FreeImage_Allocate(40, 30, 24), eight));
    QString const tiled = path("tiled.tif");
    ASSERT_TRUE(tiffcp({ "-t", "-w", "16", "-l", "16" }, rgb, tiled));
    QString const planes = path("planes.tif");
    ASSERT_TRUE(write_planes(planes, 40, 30));
    QString const packed = path("packed.tif");
    ASSERT_TRUE(tiffcp({ "-c", "zip", "-r", "30" }, rgb, packed));

    QByteArray const whole = tw_test::file_contents(rgb);
    QByteArray const beyond_end = with_strip_moved_back(whole, whole.size() - 1000);
    ASSERT_FALSE(beyond_end.isEmpty());
    QByteArray garbled = tw_test::file_contents(packed);
    ASSERT_GT(garbled.size(), 2000);
    for (int i = 600; i < 1400; ++i)
        garbled[i] = char(i * 31);

    for (auto const& [name, bytes] :
        { std::pair { "grey", tw_test::file_contents(grey) }, std::pair { "eight bits", tw_test::file_contents(eight) },
            std::pair { "tiled", tw_test::file_contents(tiled) },
            std::pair { "planes", tw_test::file_contents(planes) }, std::pair { "strip beyond the end", beyond_end },
            std::pair { "garbled", garbled }, std::pair { "not a tiff", QByteArray("II*\0junk", 8) } }) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_FALSE(static_cast<bool>(decode(bytes)));
    }
    EXPECT_TRUE(static_cast<bool>(decode(whole)));
}

TEST_F(tiff_decode, decodes_into_memory_kept_for_reuse)
{
    QString const file = path("large.tif");
    ASSERT_TRUE(write_freeimage(tw_test::textured_16(FIT_RGB16, 1024, 768), file));
    QByteArray const bytes = tw_test::file_contents(file);
    hv::large_blocks::trim();
    unsigned char const* first = nullptr;
    {
        hv::image_freeimage const decoded = decode(bytes);
        ASSERT_TRUE(static_cast<bool>(decoded));
        first = decoded.data_row(0);
    }
    EXPECT_EQ(hv::large_blocks::held().blocks, 1u);
    EXPECT_EQ(decode(bytes).data_row(0), first);
    hv::large_blocks::trim();
}
