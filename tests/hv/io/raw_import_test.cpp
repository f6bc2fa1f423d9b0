#include "hv/io/raw_import.h"
#include "support/exiftool_files.h"
#include "support/owned_bitmap.h"
#include "support/synthetic_dng.h"
#include "support/text_file.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> messages;

void capture_message(FREE_IMAGE_FORMAT, const char* message) { messages.emplace_back(message); }

// Owns a memory stream over bytes that outlive it.
struct memory_stream {
    explicit memory_stream(QByteArray& bytes)
        : stream(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())))
    {
    }
    ~memory_stream() { FreeImage_CloseMemory(stream); }
    FIMEMORY* stream;
};

FIBITMAP* decode(QByteArray bytes, int flags)
{
    memory_stream memory(bytes);
    return FreeImage_LoadFromMemory(hv::raw_import_format(), memory.stream, flags);
}

QByteArray encode(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags = 0)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(fif, dib, memory, flags);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    FreeImage_CloseMemory(memory);
    return bytes;
}

// An uncompressed TIFF that FreeImage writes, with the tags the real ExifTool
// adds as a camera or a raw converter would.
QByteArray tiff_with_tags(FIBITMAP* dib, QStringList const& tags)
{
    QTemporaryDir dir;
    QString const file = dir.filePath("tagged.tif");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(encode(dib, FIF_TIFF, TIFF_NONE));
    out.close();
    EXPECT_TRUE(tw_test::exiftool_write(file, tags));
    return tw_test::file_contents(file);
}

// The bytes with one TIFF entry, found by its start, written anew.
QByteArray with_entry(QByteArray bytes, QByteArray const& entry, QByteArray const& anew)
{
    EXPECT_EQ(bytes.count(entry), 1);
    return bytes.replace(entry, anew);
}

// A decode with glibc filling every block it hands out with the byte fill,
// so that a read of memory never written shows in the pixels.
FIBITMAP* decode_over_filled_memory(QByteArray const& bytes, int flags, int fill)
{
    mallopt(M_PERTURB, fill);
    FIBITMAP* dib = decode(bytes, flags);
    mallopt(M_PERTURB, 0);
    return dib;
}

// Whether two decodes gave the same picture, byte for byte.
bool same_pixels(FIBITMAP* a, FIBITMAP* b)
{
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b)
        || FreeImage_GetLine(a) != FreeImage_GetLine(b))
        return false;
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)))
            return false;
    return true;
}

// Pixel (x, y) counted from the top: FreeImage keeps rows bottom-up.
const unsigned short* rgb16_at(FIBITMAP* dib, int x, int y)
{
    auto* line = reinterpret_cast<const unsigned short*>(FreeImage_GetScanLine(dib, FreeImage_GetHeight(dib) - 1 - y));
    return line + 3 * x;
}

const BYTE* bgr8_at(FIBITMAP* dib, int x, int y)
{
    return FreeImage_GetScanLine(dib, FreeImage_GetHeight(dib) - 1 - y) + 3 * x;
}

class raw_import : public testing::Test {
protected:
    void SetUp() override
    {
        FreeImage_SetOutputMessage(capture_message);
        messages.clear();
    }
};

TEST_F(raw_import, replaces_freeimage_own_raw_plugin)
{
    FREE_IMAGE_FORMAT ours = hv::raw_import_format();
    ASSERT_NE(ours, FIF_UNKNOWN);
    EXPECT_NE(ours, FIF_RAW);
    EXPECT_EQ(ours, hv::raw_import_format());
    EXPECT_FALSE(FreeImage_IsPluginEnabled(FIF_RAW));
    EXPECT_STREQ(FreeImage_GetFormatFromFIF(ours), "RAW");
    EXPECT_STREQ(FreeImage_GetFIFMimeType(ours), "image/x-dcraw");
    EXPECT_TRUE(FreeImage_FIFSupportsICCProfiles(ours));
    EXPECT_TRUE(FreeImage_FIFSupportsNoPixels(ours));
    EXPECT_FALSE(FreeImage_FIFSupportsWriting(ours));
    EXPECT_EQ(hv::file_type_from_filename("/photos/IMG_0001.NEF"), ours);
    EXPECT_EQ(hv::file_type_from_filename("/photos/x.raw"), ours);
    EXPECT_EQ(hv::file_type_from_filename("/photos/x.tif"), FIF_TIFF);
}

TEST_F(raw_import, detection_by_content)
{
    FREE_IMAGE_FORMAT ours = hv::raw_import_format();

    tw_test::owned_bitmap rgb(FreeImage_Allocate(8, 6, 24));
    tw_test::owned_bitmap rgb16(FreeImage_AllocateT(FIT_RGB16, 8, 6));
    tw_test::owned_bitmap grey16(FreeImage_AllocateT(FIT_UINT16, 8, 6));
    QByteArray raf = QByteArray("FUJIFILMCCD-RAW ") + QByteArray(48, '\0');

    // Pictures with camera tags, which LibRaw alone would open as sensor data.
    tw_test::owned_bitmap grey16_large(FreeImage_AllocateT(FIT_UINT16, 64, 48));
    tw_test::owned_bitmap grey8(FreeImage_Allocate(64, 48, 8));
    RGBQUAD* palette = FreeImage_GetPalette(grey8.dib);
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD { BYTE(i), BYTE(i), BYTE(i), 0 };
    QByteArray const tagged_grey16 = tw_test::file_contents(TW_TEST_DATA_DIR "/images/grey16-with-camera-make.tif");
    // Compression (259, SHORT, 1): none, or Pentax's coding of sensor data.
    QByteArray const uncompressed = QByteArray::fromHex("03010300010000000100");
    QByteArray const pentax_coded = QByteArray::fromHex("0301030001000000ffff");
    // DNGVersion (50706, BYTE, 4), renamed to a tag nobody reads.
    QByteArray const dng_version = QByteArray::fromHex("12c601000400");
    QByteArray const no_version = QByteArray::fromHex("ffc601000400");

    struct detection_case {
        const char* name;
        QByteArray bytes;
        FREE_IMAGE_FORMAT expected;
    } cases[] = {
        { "DNG", tw_test::synthetic_dng(), ours },
        { "8-bit TIFF", encode(rgb.dib, FIF_TIFF), FIF_TIFF },
        { "48-bit TIFF", encode(rgb16.dib, FIF_TIFF), FIF_TIFF },
        { "16-bit grey TIFF", encode(grey16.dib, FIF_TIFF), FIF_TIFF },
        { "PNG", encode(rgb.dib, FIF_PNG), FIF_PNG },
        // Recognised by its signature alone: LibRaw could not open these bytes.
        { "RAF signature", raf, ours },
        { "noise", QByteArray(256, '\x5a'), FIF_UNKNOWN },
        { "16-bit grey TIFF with a camera's tags", tagged_grey16, FIF_TIFF },
        { "16-bit grey TIFF from a camera LibRaw knows",
            tiff_with_tags(grey16_large.dib, { "-Make=Canon", "-Model=Canon EOS 5D Mark III" }), FIF_TIFF },
        // LibRaw takes this camera's sensor size from its tables.
        { "16-bit grey TIFF from a camera of a known sensor size",
            tiff_with_tags(grey16_large.dib, { "-Make=FUJIFILM", "-Model=X-T3" }), FIF_TIFF },
        { "8-bit grey TIFF from a camera whose 8-bit files LibRaw reads",
            tiff_with_tags(grey8.dib, { "-Make=EASTMAN KODAK COMPANY", "-Model=KODAK DCS Pro 14N" }), FIF_TIFF },
        { "grey directory in a maker's coding", with_entry(tagged_grey16, uncompressed, pentax_coded), ours },
        { "colour filter array without the DNG tags", with_entry(tw_test::synthetic_dng(), dng_version, no_version),
            ours },
    };
    for (auto& c : cases) {
        memory_stream memory(c.bytes);
        EXPECT_EQ(hv::file_type_from_memory(memory.stream), c.expected) << c.name;
    }
}

TEST_F(raw_import, linear_16_bit_and_display_8_bit_decodes)
{
    tw_test::owned_bitmap linear(decode(tw_test::synthetic_dng(), hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150));
    ASSERT_NE(linear.dib, nullptr) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(FreeImage_GetImageType(linear.dib), FIT_RGB16);
    EXPECT_EQ(FreeImage_GetWidth(linear.dib), 64u);
    EXPECT_EQ(FreeImage_GetHeight(linear.dib), 48u);

    // Quadrant centres: camera space is sRGB, so the colours come back.
    const unsigned short* red = rgb16_at(linear.dib, 16, 12);
    EXPECT_GT(red[0], 4 * red[1]);
    EXPECT_GT(red[0], 4 * red[2]);
    const unsigned short* blue = rgb16_at(linear.dib, 16, 36);
    EXPECT_GT(blue[2], 4 * blue[0]);
    const unsigned short* grey = rgb16_at(linear.dib, 48, 36);
    EXPECT_NEAR(grey[0], grey[1], grey[1] / 20);
    EXPECT_NEAR(grey[2], grey[1], grey[1] / 20);

    tw_test::owned_bitmap display(
        decode(tw_test::synthetic_dng(), RAW_DISPLAY | hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150));
    ASSERT_NE(display.dib, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(display.dib), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(display.dib), 24u);
    // The 8-bit image carries the BT.709 curve over the same linear values.
    double v = grey[1] / 65535.0;
    double bt709 = v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 1 / 2.222) - 0.099;
    EXPECT_NEAR(bgr8_at(display.dib, 48, 36)[FI_RGBA_GREEN], 255.0 * bt709, 4.0);
    const BYTE* red8 = bgr8_at(display.dib, 16, 12);
    EXPECT_GT(red8[FI_RGBA_RED], 2 * red8[FI_RGBA_GREEN]);
}

// LibRaw's wavelet denoise reads memory it never wrote on a frame with a side
// under twice its widest scale: such a frame decodes without it, whatever that
// memory held, and keeps its odd last row and column, which LibRaw drops only
// for the denoise. A larger frame keeps the denoise.
TEST_F(raw_import, the_denoise_is_left_out_where_it_reads_unwritten_memory)
{
    int const flags = hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150;
    QByteArray const odd = tw_test::file_contents(TW_TEST_DATA_DIR "/images/raw-odd-size-37x23.dng");
    tw_test::owned_bitmap first(decode_over_filled_memory(odd, flags, 0x5a));
    tw_test::owned_bitmap second(decode_over_filled_memory(odd, flags, 0xa5));
    tw_test::owned_bitmap undenoised(decode(odd, hv::RAW_FBDD_FULL));
    ASSERT_NE(first.dib, nullptr) << (messages.empty() ? "" : messages.back());
    ASSERT_NE(second.dib, nullptr);
    ASSERT_NE(undenoised.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(first.dib), 37u);
    EXPECT_EQ(FreeImage_GetHeight(first.dib), 23u);
    EXPECT_TRUE(same_pixels(first.dib, second.dib));
    EXPECT_TRUE(same_pixels(first.dib, undenoised.dib));

    tw_test::dng_options larger;
    larger.width = 96;
    larger.height = 80;
    QByteArray const sound = tw_test::synthetic_dng(larger);
    tw_test::owned_bitmap denoised(decode_over_filled_memory(sound, flags, 0x5a));
    tw_test::owned_bitmap again(decode_over_filled_memory(sound, flags, 0xa5));
    tw_test::owned_bitmap plain(decode(sound, hv::RAW_FBDD_FULL));
    ASSERT_NE(denoised.dib, nullptr);
    ASSERT_NE(again.dib, nullptr);
    ASSERT_NE(plain.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(denoised.dib), 96u);
    EXPECT_TRUE(same_pixels(denoised.dib, again.dib));
    EXPECT_FALSE(same_pixels(denoised.dib, plain.dib));
}

TEST_F(raw_import, header_only_and_unprocessed_loads)
{
    tw_test::owned_bitmap header(decode(tw_test::synthetic_dng(), FIF_LOAD_NOPIXELS));
    ASSERT_NE(header.dib, nullptr);
    EXPECT_FALSE(FreeImage_HasPixels(header.dib));
    EXPECT_EQ(FreeImage_GetImageType(header.dib), FIT_RGB16);
    EXPECT_EQ(FreeImage_GetWidth(header.dib), 64u);
    EXPECT_EQ(FreeImage_GetHeight(header.dib), 48u);
    // The header states the picture processing makes: pixels that are not
    // square stretched.
    tw_test::dng_options tall;
    tall.pixel_aspect = 0.5;
    QByteArray const tall_dng = tw_test::synthetic_dng(tall);
    tw_test::owned_bitmap const tall_header(decode(tall_dng, FIF_LOAD_NOPIXELS));
    tw_test::owned_bitmap const tall_picture(decode(tall_dng, hv::RAW_FBDD_FULL));
    ASSERT_NE(tall_header.dib, nullptr);
    ASSERT_NE(tall_picture.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(tall_header.dib), 64u);
    EXPECT_EQ(FreeImage_GetHeight(tall_header.dib), 96u);
    EXPECT_EQ(FreeImage_GetWidth(tall_picture.dib), 64u);
    EXPECT_EQ(FreeImage_GetHeight(tall_picture.dib), 96u);

    tw_test::owned_bitmap sensor(decode(tw_test::synthetic_dng(), RAW_UNPROCESSED));
    ASSERT_NE(sensor.dib, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(sensor.dib), FIT_UINT16);
    ASSERT_EQ(FreeImage_GetWidth(sensor.dib), 64u);
    ASSERT_EQ(FreeImage_GetHeight(sensor.dib), 48u);
    // Top row first in the file, last scan line in FreeImage: R G R G ...
    auto* top = reinterpret_cast<const unsigned short*>(FreeImage_GetScanLine(sensor.dib, 47));
    EXPECT_EQ(top[0], 2457); // 0.6 of the white level 4095
    EXPECT_EQ(top[1], 410);
    FITAG* tag = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, sensor.dib, "Raw.BayerPattern", &tag));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(tag)), "RGGBRGGBRGGBRGGB");
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, sensor.dib, "Raw.Frame.Width", &tag));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(tag)), "64");
}

TEST_F(raw_import, embedded_preview_and_its_metadata)
{
    tw_test::dng_options with_preview;
    with_preview.preview = true;
    with_preview.preview_orientation = 6;

    // The JPEG preview comes out turned by its own EXIF orientation.
    tw_test::owned_bitmap preview(decode(tw_test::synthetic_dng(with_preview), RAW_PREVIEW));
    ASSERT_NE(preview.dib, nullptr) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(FreeImage_GetWidth(preview.dib), 24u);
    EXPECT_EQ(FreeImage_GetHeight(preview.dib), 32u);

    // Without a preview, the 8-bit processed image stands in.
    tw_test::owned_bitmap fallback(decode(tw_test::synthetic_dng(), RAW_PREVIEW));
    ASSERT_NE(fallback.dib, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(fallback.dib), 24u);
    EXPECT_EQ(FreeImage_GetWidth(fallback.dib), 64u);

    // The full decode takes the preview's metadata.
    tw_test::owned_bitmap full(decode(tw_test::synthetic_dng(with_preview), hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150));
    ASSERT_NE(full.dib, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(full.dib), FIT_RGB16);
    FITAG* orientation = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, full.dib, "Orientation", &orientation));
    EXPECT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(orientation)), 6);
}

TEST_F(raw_import, orientation_is_left_to_the_loader)
{
    tw_test::dng_options turned;
    turned.orientation = 6;
    tw_test::owned_bitmap dib(decode(tw_test::synthetic_dng(turned), hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150));
    ASSERT_NE(dib.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(dib.dib), 64u);
    EXPECT_EQ(FreeImage_GetHeight(dib.dib), 48u);
    const unsigned short* red = rgb16_at(dib.dib, 16, 12);
    EXPECT_GT(red[0], 4 * red[2]);
}

TEST_F(raw_import, broken_files_give_no_bitmap_and_one_message)
{
    QByteArray full = tw_test::synthetic_dng();
    for (QByteArray bytes : { full.left(full.size() / 2), full.left(16), QByteArray(100, '\0') }) {
        messages.clear();
        tw_test::owned_bitmap dib(decode(bytes, hv::RAW_FBDD_FULL | hv::RAW_DENOISE_150));
        EXPECT_EQ(dib.dib, nullptr);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind("LibRaw : ", 0), 0u) << messages.back();
    }
}

// A frame stated far beyond what the file holds, here the sides of a small
// DNG set to 8000 x 8000, is refused before LibRaw reserves and fills it.
TEST_F(raw_import, a_frame_beyond_the_file_is_refused_before_unpacking)
{
    QByteArray bytes = tw_test::synthetic_dng();
    for (char const* tag : { "0001", "0101" }) {
        // The side's entry: the tag (256 or 257), type LONG, one value.
        QByteArray const entry = QByteArray::fromHex(QByteArray(tag) + "040001000000");
        int const at = bytes.indexOf(entry);
        ASSERT_GT(at, 0);
        QByteArray const side = QByteArray::fromHex("401f0000");
        bytes.replace(at + entry.size(), 4, side);
    }
    for (int flags : { 0, RAW_UNPROCESSED, RAW_DISPLAY }) {
        messages.clear();
        tw_test::owned_bitmap dib(decode(bytes, flags));
        EXPECT_EQ(dib.dib, nullptr) << flags;
        ASSERT_FALSE(messages.empty()) << flags;
        EXPECT_EQ(messages.back(), "LibRaw : the frame the file states does not fit in memory or in the file") << flags;
    }
}

TEST(raw_import_flags, first_bit_of_each_group_wins)
{
    struct flag_case {
        int flags;
        bool half;
        int fbdd;
        float threshold;
    } cases[] = {
        { 0, false, -1, -1.0f },
        { 0x140, false, 2, 150.0f },
        { 0x50, false, 0, -1.0f },
        { 0x60, false, 1, -1.0f },
        { 0x380, false, -1, 100.0f },
        { 0x300, false, -1, 150.0f },
        { 0x204, true, -1, 180.0f },
    };
    for (auto const& c : cases) {
        auto options = hv::raw_import_detail::options_from_flags(c.flags);
        EXPECT_EQ(options.half_size, c.half) << std::hex << c.flags;
        EXPECT_EQ(options.fbdd_noiserd, c.fbdd) << std::hex << c.flags;
        EXPECT_EQ(options.threshold, c.threshold) << std::hex << c.flags;
    }
}

} // namespace
