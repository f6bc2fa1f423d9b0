// BMP files through the loader and its decoder process: every writer's
// headers and codings load as ImageMagick reads them, bit-field pixels with
// each channel scaled from its mask's width to the full range, and what no
// reader here takes is refused as unsupported, apart from broken files.
#include "hv/image/image_freeimage.h"
#include "support/bmp_files.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

using rgba = std::array<int, 4>;

struct loaded {
    hv::image_freeimage store;
    std::string err;
};

loaded load(QString const& file)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    hv::image_freeimage store(file.toStdString());
    testing::internal::GetCapturedStdout();
    return { std::move(store), testing::internal::GetCapturedStderr() };
}

// R, G, B, A of a loaded pixel, row 0 at the top, as stored: 8-bit, or
// 16-bit for 8-byte pixels.
rgba pixel_at(hv::image_freeimage const& store, int x, int y)
{
    unsigned char const* row = store.data_row(y);
    if (store.bytes_per_pixel() == 8) {
        FIRGBA16 const p = reinterpret_cast<FIRGBA16 const*>(row)[x];
        return { p.red, p.green, p.blue, p.alpha };
    }
    unsigned char const* p = row + 4 * x;
    return { p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA] };
}

// ImageMagick's reading of the file: 16-bit R, G, B, A values, row 0 at the
// top; empty when it fails.
std::vector<int> imagemagick_rgba16(QString const& file)
{
    QProcess convert;
    convert.start("/usr/bin/convert", { file, "-depth", "16", "-endian", "MSB", "rgba:-" });
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    QByteArray const out = convert.readAllStandardOutput();
    std::vector<int> values;
    for (int i = 0; i + 1 < out.size(); i += 2)
        values.push_back(uint8_t(out[i]) << 8 | uint8_t(out[i + 1]));
    return values;
}

// A channel that the file stores in `width` bits, as ImageMagick read it,
// scaled to the full range of `full`: ImageMagick keeps the stored bits at
// the top of its 16, but fills the rest for some widths only. A channel the
// file lacks is full (opaque alpha).
int full_range(int imagemagick, int width, int full)
{
    if (width == 0)
        return full;
    int64_t const stored = imagemagick >> (16 - width);
    int64_t const largest = (int64_t(1) << width) - 1;
    return int((stored * full + largest / 2) / largest);
}

// How many pixels of the store differ from ImageMagick's reading of the
// file, each channel scaled to the store's range from the bits the file
// stores it in; -1 where ImageMagick reads another size.
int differing_from_imagemagick(hv::image_freeimage const& store, QString const& file, std::array<int, 4> const& widths)
{
    int const full = store.bytes_per_pixel() == 8 ? 65535 : 255;
    int const w = store.width(), h = store.height();
    std::vector<int> const reference = imagemagick_rgba16(file);
    if (reference.size() != size_t(w) * size_t(h) * 4)
        return -1;
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgba expected;
            for (int c = 0; c < 4; ++c)
                expected[size_t(c)] = full_range(reference[(size_t(y) * w + x) * 4 + c], widths[size_t(c)], full);
            differing += pixel_at(store, x, y) != expected;
        }
    return differing;
}

// The Windows file's first version of the info header as an OS/2 2.x one of
// `header_bytes`: the fields past its end left out, and those of its own
// (units, recording, rendering, halftoning sizes, colour encoding) zero but
// the application's identifier.
QByteArray os2_twin(QByteArray const& windows, int header_bytes)
{
    auto const get = [](QByteArray const& bytes, int at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return value;
    };
    auto const put = [](QByteArray& bytes, int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (8 * i));
    };
    QByteArray info = (windows.mid(14, 40) + QByteArray(20, '\0') + "Twin").left(header_bytes);
    put(info, 0, uint32_t(header_bytes));
    QByteArray out = windows.left(14) + info + windows.mid(54);
    put(out, 2, uint32_t(out.size()));
    put(out, 10, get(windows, 10) + uint32_t(header_bytes - 40));
    return out;
}

// Whether two stores hold the same pixels.
bool same_pixels(hv::image_freeimage const& a, hv::image_freeimage const& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.data_row(y), b.data_row(y), size_t(a.width() * a.bytes_per_pixel())) != 0)
            return false;
    return true;
}

struct writer_file {
    char const* name;
    // The widths of red, green, blue and alpha as the file stores them;
    // none for a picture the loader refuses as unsupported.
    std::array<int, 4> widths;
};

} // namespace

// Every writer's BMP in tests/data/images/valid, the headers and codings
// FreeImage's reader refuses or misreads among them, loads as ImageMagick
// reads it, each channel scaled to the full range from the bits the file
// stores it in: into 16-bit words where a channel has more than 8.
TEST(bmp_decode, every_writers_file_loads_as_imagemagick_reads_it)
{
    std::vector<writer_file> const files = {
        { "bmp-ffmpeg-rgb.bmp", { 8, 8, 8, 0 } },
        { "bmp-ffmpeg-rgb444.bmp", { 4, 4, 4, 0 } },
        { "bmp-ffmpeg-rgb555.bmp", { 5, 5, 5, 0 } },
        { "bmp-ffmpeg-rgb565.bmp", { 5, 6, 5, 0 } },
        { "bmp-ffmpeg-rgba.bmp", { 8, 8, 8, 8 } },
        { "bmp-handmade-2bit-palette.bmp", {} },
        { "bmp-handmade-64bit.bmp", {} },
        { "bmp-handmade-a2r10g10b10-top-down.bmp", { 10, 10, 10, 2 } },
        { "bmp-imagemagick-argb1555.bmp", { 5, 5, 5, 1 } },
        { "bmp-imagemagick-argb4444.bmp", { 4, 4, 4, 4 } },
        { "bmp-imagemagick-bmp3-palette.bmp", { 8, 8, 8, 0 } },
        { "bmp-imagemagick-bmp3-rgb.bmp", { 8, 8, 8, 0 } },
        { "bmp-imagemagick-palette.bmp", {} },
        { "bmp-imagemagick-rgb.bmp", { 8, 8, 8, 0 } },
        { "bmp-imagemagick-rgb555.bmp", { 5, 5, 5, 0 } },
        { "bmp-imagemagick-rgb565.bmp", { 5, 6, 5, 0 } },
        { "bmp-imagemagick-rgba.bmp", { 8, 8, 8, 8 } },
        { "bmp-imagemagick-rle8.bmp", { 8, 8, 8, 0 } },
        { "bmp-imagemagick-v4-grey-alpha.bmp", { 8, 8, 8, 8 } },
        { "bmp-imagemagick-v4-grey.bmp", { 8, 8, 8, 0 } },
        { "bmp-imagemagick-v5-palette4.bmp", {} },
        { "bmp-imagemagick-v5-rle8.bmp", { 8, 8, 8, 0 } },
        { "bmp-netpbm-os2.bmp", { 8, 8, 8, 0 } },
        { "bmp-netpbm-palette4.bmp", {} },
        { "bmp-netpbm-rgb.bmp", { 8, 8, 8, 0 } },
        { "bmp-pil-palette.bmp", { 8, 8, 8, 0 } },
        { "bmp-pil-rgb.bmp", { 8, 8, 8, 0 } },
    };
    QDir const folder(TW_TEST_DATA_DIR "/images/valid");
    std::set<QString> listed;
    for (writer_file const& f : files) {
        SCOPED_TRACE(f.name);
        listed.insert(f.name);
        QString const file = folder.filePath(f.name);
        loaded const l = load(file);
        if (f.widths[0] == 0) {
            EXPECT_FALSE(l.store);
            EXPECT_EQ(l.store.load_refusal(), hv::image_refusal::unsupported);
            continue;
        }
        ASSERT_TRUE(l.store) << l.err;
        bool const wide = *std::max_element(f.widths.begin(), f.widths.end()) > 8;
        ASSERT_EQ(l.store.bytes_per_pixel(), wide ? 8 : 4);
        EXPECT_EQ(differing_from_imagemagick(l.store, file, f.widths), 0);
    }
    for (QString const& name : folder.entryList({ "bmp-*" }, QDir::Files))
        EXPECT_EQ(listed.count(name), 1u) << name.toStdString() << " is in no case here";
}

// Bit fields of every kind of header, each channel scaled from its mask's
// width to the nearest of the full range (5 bits of 3 are 25 of 255, not 24);
// into 16-bit words where a mask is wider than 8 bits; opaque where the
// header has no alpha mask, whatever the other bits hold.
TEST(bmp_decode, bit_fields_scale_from_their_masks_to_the_full_range)
{
    struct scale_case {
        char const* name;
        tw_test::bmp_spec spec;
        std::vector<rgba> expected;
    };
    auto const spec = [](uint32_t header, unsigned bits, unsigned compression, std::array<uint32_t, 4> masks,
                          std::vector<uint32_t> pixels) {
        tw_test::bmp_spec s;
        s.header = header;
        s.bits = bits;
        s.compression = compression;
        s.masks = masks;
        s.width = int(pixels.size());
        s.pixels = pixels;
        return s;
    };
    uint32_t const rgb888[] = { 0xFF0000, 0xFF00, 0xFF };
    std::vector<uint32_t> const grades = { 0x80402010 };
    std::vector<scale_case> const cases = {
        { "5-6-5 after the first header",
            spec(
                40, 16, 3, { 0xF800, 0x07E0, 0x001F, 0 }, { 0xFFFF, 0, 3 << 11 | 3 << 5 | 3, 16 << 11 | 32 << 5 | 16 }),
            { { 255, 255, 255, 255 }, { 0, 0, 0, 255 }, { 25, 12, 25, 255 }, { 132, 130, 132, 255 } } },
        { "16 bits without masks are 5-5-5, whatever the fifth header says",
            spec(124, 16, 0, { 0xF800, 0x07E0, 0x001F, 0 }, { 0x7FFF, 0x8000, 1 << 10 }),
            { { 255, 255, 255, 255 }, { 0, 0, 0, 255 }, { 8, 0, 0, 255 } } },
        { "1-5-5-5", spec(124, 16, 3, { 0x7C00, 0x03E0, 0x001F, 0x8000 }, { 0x8000 | 31 << 10, 0x001F }),
            { { 255, 0, 0, 255 }, { 0, 0, 255, 0 } } },
        { "4-4-4-4", spec(108, 16, 3, { 0x0F00, 0x00F0, 0x000F, 0xF000 }, { 0x1234 }), { { 34, 51, 68, 17 } } },
        { "8-8-8 without an alpha mask", spec(124, 32, 3, { rgb888[0], rgb888[1], rgb888[2], 0 }, grades),
            { { 0x40, 0x20, 0x10, 255 } } },
        { "bytes in R, G, B, A order", spec(124, 32, 3, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, grades),
            { { 0x10, 0x20, 0x40, 0x80 } } },
        { "alpha bit fields after the first header",
            spec(40, 32, 6, { rgb888[0], rgb888[1], rgb888[2], 0xFF000000 }, grades), { { 0x40, 0x20, 0x10, 0x80 } } },
        { "the first header has no alpha mask",
            spec(40, 32, 3, { rgb888[0], rgb888[1], rgb888[2], 0xFF000000 }, grades), { { 0x40, 0x20, 0x10, 255 } } },
        { "the second header has no alpha mask",
            spec(52, 32, 3, { rgb888[0], rgb888[1], rgb888[2], 0xFF000000 }, grades), { { 0x40, 0x20, 0x10, 255 } } },
        { "the third header's alpha mask", spec(56, 32, 3, { rgb888[0], rgb888[1], rgb888[2], 0xFF000000 }, grades),
            { { 0x40, 0x20, 0x10, 0x80 } } },
        { "10-10-10-2 into 16-bit words",
            spec(124, 32, 3, { 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000 },
                { 0xFFFFFFFF, 1u << 30 | 1 << 20 | 512 << 10 | 1023 }),
            { { 65535, 65535, 65535, 65535 }, { 64, 32800, 65535, 21845 } } },
        { "a 24-bit channel", spec(124, 32, 3, { 0xFFFFFF00, 0, 0, 0xFF }, { 0x8000007F }),
            { { 32768, 0, 0, 32639 } } },
    };
    QTemporaryDir dir;
    for (scale_case const& c : cases) {
        SCOPED_TRACE(c.name);
        QString const file = dir.filePath("case.bmp");
        tw_test::write_text(file, tw_test::bmp_file(c.spec));
        loaded const l = load(file);
        ASSERT_TRUE(l.store) << l.err;
        ASSERT_EQ(l.store.width(), int(c.expected.size()));
        for (int x = 0; x < l.store.width(); ++x)
            EXPECT_EQ(pixel_at(l.store, x, 0), c.expected[size_t(x)]) << "pixel " << x;
    }
}

// A 32-bit BMP without colour masks whose header states no alpha mask (the
// first version, or a later one whose alpha mask is zero) is opaque where
// every fourth byte is zero, as many writers leave them, and has alpha where
// any is not; a later header's alpha mask states alpha, zero or not.
TEST(bmp_decode, a_fourth_byte_is_alpha_only_where_some_pixel_uses_it)
{
    QString const zeros = TW_TEST_DATA_DIR "/images/bmp-32bit-rgb-fourth-byte-zero.bmp";
    loaded const l = load(zeros);
    ASSERT_TRUE(l.store) << l.err;
    EXPECT_EQ(differing_from_imagemagick(l.store, zeros, { 8, 8, 8, 0 }), 0);

    struct alpha_case {
        char const* name;
        uint32_t header;
        uint32_t alpha_mask;
        std::vector<uint32_t> pixels;
        std::vector<int> alpha;
    };
    std::vector<uint32_t> const unused = { 0x00102030, 0x00405060, 0x00708090 };
    std::vector<uint32_t> const used = { 0x00102030, 0x80405060, 0x01708090 };
    std::vector<alpha_case> const cases = {
        { "the first header, every fourth byte zero", 40, 0, unused, { 255, 255, 255 } },
        { "the first header, some fourth bytes set", 40, 0, used, { 0, 128, 1 } },
        { "the fourth header without an alpha mask", 108, 0, unused, { 255, 255, 255 } },
        { "the fifth header without an alpha mask", 124, 0, unused, { 255, 255, 255 } },
        { "the fifth header without an alpha mask, some set", 124, 0, used, { 0, 128, 1 } },
        { "the fifth header's alpha mask", 124, 0xFF000000, unused, { 0, 0, 0 } },
    };
    QTemporaryDir dir;
    for (alpha_case const& c : cases) {
        SCOPED_TRACE(c.name);
        tw_test::bmp_spec spec;
        spec.header = c.header;
        spec.compression = 0;
        spec.masks = { 0, 0, 0, c.alpha_mask };
        spec.width = int(c.pixels.size());
        spec.pixels = c.pixels;
        QString const file = dir.filePath("case.bmp");
        tw_test::write_text(file, tw_test::bmp_file(spec));
        loaded const one = load(file);
        ASSERT_TRUE(one.store) << one.err;
        ASSERT_EQ(one.store.bytes_per_pixel(), 4);
        for (int x = 0; x < one.store.width(); ++x) {
            uint32_t const p = c.pixels[size_t(x)];
            rgba const expected = { int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), c.alpha[size_t(x)] };
            EXPECT_EQ(pixel_at(one.store, x, 0), expected) << "pixel " << x;
        }
    }
    // A picture decoded in bands on all workers: one fourth byte set in its
    // last row is alpha for all.
    tw_test::bmp_spec large;
    large.compression = 0;
    large.header = 40;
    large.width = 300;
    large.pixels.assign(300 * 200, 0x00405060);
    for (uint32_t last : { 0u, 1u }) {
        SCOPED_TRACE(testing::Message() << "last fourth byte " << last);
        large.pixels.back() = last << 24 | 0x405060;
        QString const file = dir.filePath("large.bmp");
        tw_test::write_text(file, tw_test::bmp_file(large));
        loaded const l = load(file);
        ASSERT_TRUE(l.store) << l.err;
        std::vector<int> alpha_counts(256);
        for (int y = 0; y < l.store.height(); ++y)
            for (int x = 0; x < l.store.width(); ++x)
                ++alpha_counts[size_t(pixel_at(l.store, x, y)[3])];
        EXPECT_EQ(alpha_counts[last ? 0 : 255], 300 * 200 - int(last));
        EXPECT_EQ(alpha_counts[1], int(last));
    }
}

// An OS/2 2.x header, of 64 bytes or cut short after any field, loads as the
// first version of Windows' header with the same fields: uncompressed 8-,
// 16-, 24- and 32-bit pixels (16 bits 5-5-5, 32 bits opaque where every
// fourth byte is zero) and 8-bit runs; its own fields change no pixel.
TEST(bmp_decode, os2_v2_headers_load_as_their_windows_twins)
{
    struct twin_case {
        char const* windows;
        int header;
    };
    QDir const images(TW_TEST_DATA_DIR "/images");
    QTemporaryDir dir;
    for (twin_case const& c : { twin_case { "valid/bmp-pil-palette.bmp", 64 },
             twin_case { "valid/bmp-pil-palette.bmp", 36 }, twin_case { "valid/bmp-imagemagick-bmp3-rgb.bmp", 64 },
             twin_case { "valid/bmp-imagemagick-bmp3-rgb.bmp", 16 }, twin_case { "valid/bmp-imagemagick-rle8.bmp", 64 },
             twin_case { "valid/bmp-imagemagick-bmp3-palette.bmp", 64 },
             twin_case { "valid/bmp-ffmpeg-rgb555.bmp", 64 }, twin_case { "valid/bmp-ffmpeg-rgb555.bmp", 16 },
             twin_case { "valid/bmp-ffmpeg-rgba.bmp", 64 }, twin_case { "bmp-32bit-rgb-fourth-byte-zero.bmp", 64 },
             twin_case { "bmp-32bit-rgb-fourth-byte-zero.bmp", 20 } }) {
        SCOPED_TRACE(testing::Message() << c.windows << ", " << c.header << " bytes");
        QString const windows = images.filePath(c.windows);
        QString const os2 = dir.filePath("os2.bmp");
        tw_test::write_text(os2, os2_twin(tw_test::file_contents(windows), c.header));
        loaded const twin = load(windows);
        loaded const l = load(os2);
        ASSERT_TRUE(twin.store) << twin.err;
        ASSERT_TRUE(l.store) << l.err;
        EXPECT_TRUE(same_pixels(l.store, twin.store));
    }
    // ImageMagick 6 takes an OS/2 2.x palette's 4-byte entries for 3-byte
    // ones: the palette picture's second pixel is PIL's.
    for (auto const& [name, widths] : { std::pair { "bmp-os2-v2-16bit.bmp", std::array { 5, 5, 5, 0 } },
             std::pair { "bmp-os2-v2-24bit.bmp", std::array { 8, 8, 8, 0 } },
             std::pair { "bmp-os2-v2-32bit.bmp", std::array { 8, 8, 8, 0 } } }) {
        SCOPED_TRACE(name);
        QString const file = images.filePath(name);
        loaded const l = load(file);
        ASSERT_TRUE(l.store) << l.err;
        EXPECT_EQ(differing_from_imagemagick(l.store, file, widths), 0);
    }
    loaded const l8 = load(TW_TEST_DATA_DIR "/images/bmp-os2-v2-8bit.bmp");
    ASSERT_TRUE(l8.store) << l8.err;
    EXPECT_EQ(pixel_at(l8.store, 1, 0), (rgba { 35, 199, 168, 255 }));
}

// The headers and codings no reader here decodes are not supported; a file
// whose masks, planes or pixel data are not a sound file's is damaged. Both
// are told at once, without decoding a stated picture the file cannot hold:
// by the checks or the reader's own answer, never by a decoder session
// stopped for crashing, spinning or overrunning its deadline, which the
// refusal would name.
TEST(bmp_decode, codings_no_reader_takes_are_unsupported_and_broken_files_damaged)
{
    auto const rgb565 = [](auto change) {
        tw_test::bmp_spec s;
        s.bits = 16;
        s.masks = { 0xF800, 0x07E0, 0x001F, 0 };
        s.width = 3;
        s.pixels = { 1, 2, 3, 4, 5, 6 };
        change(s);
        return tw_test::bmp_file(s);
    };
    QByteArray const rle8 = tw_test::file_contents(TW_TEST_DATA_DIR "/images/valid/bmp-imagemagick-v5-rle8.bmp");
    struct refusal_case {
        char const* name;
        QByteArray bytes;
        hv::image_refusal refusal;
    };
    QByteArray stretched = rgb565([](auto&) {});
    stretched.replace(18, 8, QByteArray::fromHex("3075000030750000"));
    auto const os2 = [](unsigned bits, unsigned compression) {
        tw_test::bmp_spec s;
        s.header = 64;
        s.bits = bits;
        s.compression = compression;
        s.width = 3;
        s.pixels = { 1, 2, 3, 4, 5, 6 };
        return tw_test::bmp_file(s);
    };
    QByteArray halftoned = os2(24, 0);
    halftoned[14 + 46] = 1;
    QByteArray const two_bits = tw_test::file_contents(TW_TEST_DATA_DIR "/images/valid/bmp-handmade-2bit-palette.bmp");
    QByteArray const sixty_four_bits = tw_test::file_contents(TW_TEST_DATA_DIR "/images/valid/bmp-handmade-64bit.bmp");
    std::vector<refusal_case> const cases = {
        { "OS/2 2.x Huffman 1D", os2(1, 3), hv::image_refusal::unsupported },
        { "OS/2 2.x 24-bit runs", os2(24, 4), hv::image_refusal::unsupported },
        { "OS/2 2.x halftoning", halftoned, hv::image_refusal::unsupported },
        { "OS/2 2.x runs of 16-bit pixels", os2(16, 1), hv::image_refusal::damaged },
        { "OS/2 2.x 32-bit rows cut short", os2(32, 0).chopped(2), hv::image_refusal::damaged },
        { "OS/2 2.x rows cut short", os2(24, 0).chopped(2), hv::image_refusal::damaged },
        { "OS/2 2.x header cut short", os2(24, 0).left(60), hv::image_refusal::damaged },
        { "2-bit rows cut short", two_bits.chopped(2), hv::image_refusal::damaged },
        { "64-bit rows cut short", sixty_four_bits.chopped(2), hv::image_refusal::damaged },
        { "a PNG stream", rgb565([](auto& s) {
             s.bits = 0;
             s.compression = 5;
         }),
            hv::image_refusal::unsupported },
        { "a JPEG stream", rgb565([](auto& s) {
             s.bits = 0;
             s.compression = 4;
         }),
            hv::image_refusal::unsupported },
        { "a mask with holes", rgb565([](auto& s) { s.masks[1] = 0x0540; }), hv::image_refusal::damaged },
        { "masks that share bits", rgb565([](auto& s) { s.masks[3] = 0x8000; }), hv::image_refusal::damaged },
        { "a mask beyond the pixel", rgb565([](auto& s) { s.masks[3] = 0x10000; }), hv::image_refusal::damaged },
        { "two planes", rgb565([](auto& s) { s.planes = 2; }), hv::image_refusal::damaged },
        { "an info header of no known size", rgb565([](auto& s) { s.header = 100; }), hv::image_refusal::damaged },
        { "rows cut short", rgb565([](auto&) {}).chopped(2), hv::image_refusal::damaged },
        { "30000 x 30000 pixels stated", stretched, hv::image_refusal::damaged },
        { "runs cut short", rle8.left(rle8.size() - 20), hv::image_refusal::damaged },
    };
    QTemporaryDir dir;
    for (refusal_case const& c : cases) {
        SCOPED_TRACE(c.name);
        QString const file = dir.filePath("case.bmp");
        tw_test::write_text(file, c.bytes);
        loaded const l = load(file);
        EXPECT_FALSE(l.store);
        EXPECT_EQ(l.store.load_refusal(), c.refusal);
        EXPECT_EQ(l.err.find("image decoder"), std::string::npos) << l.err;
    }
}
