// The walks over each format's structure that decide, before the image
// library's reader runs, whether a file could be a sound one: each holds the
// reader to what it can take without reading past a string, a block or the
// file, and a stated size to the bytes that hold pixels.
#include "hv/io/image_decode.h"
#include "hv/io/image_file_check.h"
#include "hv/io/png_chunks.h"

#include "support/address_space.h"
#include "support/gif_files.h"
#include "support/jpeg_segments.h"
#include "support/png_chunks.h"
#include "support/text_file.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

hv::image_refusal verdict(QByteArray const& bytes, FREE_IMAGE_FORMAT format)
{
    return hv::check_image_file(
        reinterpret_cast<unsigned char const*>(bytes.constData()), size_t(bytes.size()), format, FIF_UNKNOWN)
        .refusal;
}

QByteArray hostile(char const* name)
{
    return tw_test::file_contents(TW_TEST_DATA_DIR "/fuzz/image_memory/hostile-" + QString(name));
}
QByteArray valid(char const* name) { return tw_test::file_contents(TW_TEST_DATA_DIR "/images/valid/" + QString(name)); }

QByteArray const padding(800000, '\0');

QByteArray xpm_with_colour(QByteArray const& colour)
{
    return "/* XPM */\nstatic char *x[] = {\n\"2 1 2 2\",\n\"aa c #ff0000\",\n\"bb " + colour + "\",\n\"aabb\"\n};\n";
}

// A TIFF of 37 x 23 pixels of zeros as libtiff writes it, in strips of 8
// rows or in tiles of the given width and 16 rows.
struct tiff_kind {
    uint16_t bits;
    uint16_t samples;
    uint16_t planar;
    uint32_t tile_width;
};

QByteArray libtiff_file(tiff_kind const& kind)
{
    QTemporaryDir dir;
    QString const file = dir.filePath("a.tif");
    TIFF* tiff = TIFFOpen(file.toLocal8Bit().constData(), "w");
    EXPECT_TRUE(tiff);
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 37);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 23);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, kind.planar);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    std::vector<char> zeros(1 << 16);
    if (kind.tile_width) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kind.tile_width);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        for (uint32_t tile = 0; tile < TIFFNumberOfTiles(tiff); ++tile)
            TIFFWriteEncodedTile(tiff, tile, zeros.data(), TIFFTileSize(tiff));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip)
            TIFFWriteEncodedStrip(tiff, strip, zeros.data(), TIFFStripSize(tiff));
    }
    TIFFClose(tiff);
    return tw_test::file_contents(file);
}

// Sets the first value of a tag of the first directory of a little-endian
// TIFF that holds it in its entry.
void set_tiff_value(QByteArray& tiff, uint16_t tag, uint32_t value)
{
    auto const at = [&](int offset, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(tiff[offset + i])) << (8 * i);
        return v;
    };
    int const directory = int(at(4, 4));
    for (int i = 0, count = int(at(directory, 2)); i < count; ++i) {
        int const entry = directory + 2 + 12 * i;
        if (at(entry, 2) != tag)
            continue;
        for (int b = 0; b < (at(entry + 2, 2) == 3 ? 2 : 4); ++b)
            tiff[entry + 8 + b] = char(value >> (8 * b));
    }
}

// A Targa file of the given type and depth, without colour map, whose pixel
// data are the packets.
QByteArray targa(int type, int depth, int width, int height, QByteArray const& packets)
{
    QByteArray header(18, '\0');
    header[2] = char(type);
    header[12] = char(width);
    header[13] = char(width >> 8);
    header[14] = char(height);
    header[15] = char(height >> 8);
    header[16] = char(depth);
    return header + packets;
}

// A run of `count` pixels of one value, or `count` pixels stored as they are.
QByteArray run(int count, int pixel_bytes) { return char(0x80 | (count - 1)) + QByteArray(pixel_bytes, '\x11'); }
QByteArray raw(int count, int pixel_bytes) { return char(count - 1) + QByteArray(count * pixel_bytes, '\x22'); }

} // namespace

// The reader keeps each string of an X pixmap up to its first NUL byte: a
// colour string cut short by one is lost when the reader gives up on it, and
// a row cut short has its pixels read from what the block held before.
TEST(image_file_check, x_pixmap_strings_end_at_a_nul_byte)
{
    auto const pixmap = [](QByteArray const& colour, QByteArray const& row) {
        return "/* XPM */\nstatic char *x[] = {\n\"2 1 2 2\",\n\"" + colour + "\",\n\"bb c #00ff00\",\n\"" + row
            + "\"\n};\n";
    };
    EXPECT_EQ(verdict(pixmap("aa c #ff0000", "aabb"), FIF_XPM), hv::image_refusal::none);
    EXPECT_EQ(verdict(pixmap(QByteArray("a\0 c #ff0000", 12), "aabb"), FIF_XPM), hv::image_refusal::damaged);
    EXPECT_EQ(verdict(pixmap("aa c #ff0000", QByteArray("aa\0b", 4)), FIF_XPM), hv::image_refusal::damaged);
}

// The reader copies a colour string whose name its table does not know into
// a message buffer of 256 bytes: such a name (one file gave 300 digits) is
// refused, as is one whose lookup depends on bytes the reader never set.
TEST(image_file_check, x_pixmap_colours_are_those_the_reader_finds)
{
    struct row {
        QByteArray colour;
        hv::image_refusal refusal;
    };
    for (row const& r : {
             row { "c #00ff00", hv::image_refusal::none },
             row { "c None", hv::image_refusal::none },
             row { "c red", hv::image_refusal::none },
             row { "c\tLightGoldenrodYellow", hv::image_refusal::none },
             row { "c blue m white s background", hv::image_refusal::none },
             row { "c gray50", hv::image_refusal::none },
             row { "c grey" + QByteArray(300, '7'), hv::image_refusal::none },
             row { "c " + QByteArray(300, '0'), hv::image_refusal::damaged },
             row { "c nosuchcolour", hv::image_refusal::damaged },
             row { "c light goldenrod yellow", hv::image_refusal::damaged },
             row { "m white", hv::image_refusal::damaged },
         }) {
        SCOPED_TRACE(r.colour.left(40).constData());
        EXPECT_EQ(verdict(xpm_with_colour(r.colour), FIF_XPM), r.refusal);
    }
    EXPECT_EQ(verdict(hostile("xpm-long-colour-name.xpm"), FIF_XPM), hv::image_refusal::damaged);
}

// The checks read a file in place: a string, a line or a JNG's stream of
// data chunks as long as the file is never copied, and what they decide of
// it is what they decided of a copy.
TEST(image_file_check, long_strings_lines_and_data_chunks_are_read_in_place)
{
    // Above the 32 MB from which the C library gives every block fresh
    // pages: a copy always shows in the peak.
    int const big = 40 << 20;
    QByteArray const pixmap_values = "/* XPM */\nstatic char *x[] = {\n\"2 1 2 2";
    QByteArray const pixmap_rest = "\",\n\"aa c #ff0000\",\n\"bb c None\",\n\"aabb\"\n};\n";
    QByteArray const pam = "WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x7f";
    struct row {
        char const* name;
        std::function<QByteArray()> file;
        FREE_IMAGE_FORMAT format;
        hv::image_refusal refusal;
    };
    for (row const& r : {
             row { "X pixmap of a long colour value", [&] { return xpm_with_colour("c #" + QByteArray(big, 'f')); },
                 FIF_XPM, hv::image_refusal::none },
             row { "X pixmap of a long colour name", [&] { return xpm_with_colour("c " + QByteArray(big, 'q')); },
                 FIF_XPM, hv::image_refusal::damaged },
             row { "X pixmap of long values", [&] { return pixmap_values + QByteArray(big, ' ') + pixmap_rest; },
                 FIF_XPM, hv::image_refusal::none },
             row { "Radiance header line",
                 [&] { return "#?RADIANCE\n#" + QByteArray(big, 'x') + "\n\n-Y 1 +X 1\n" + QByteArray(4, '\x80'); },
                 FIF_HDR, hv::image_refusal::none },
             row { "Radiance resolution line",
                 [&] { return "#?RADIANCE\n\n-Y 1 +X 1" + QByteArray(big, ' ') + "\n" + QByteArray(4, '\x80'); },
                 FIF_HDR, hv::image_refusal::none },
             row { "portable arbitrary map comment", [&] { return "P7\n#" + QByteArray(big, 'x') + "\n" + pam; },
                 FIF_UNKNOWN, hv::image_refusal::unsupported },
             row { "JNG of comments",
                 [&] { return tw_test::jng_with(tw_test::jpeg_segment(0xFE, {}).repeated(big / 4)); }, FIF_JNG,
                 hv::image_refusal::damaged },
             row { "JNG in small chunks running on past its end",
                 [&] { return tw_test::jng_with({}, QByteArray(big, '\0'), 4096); }, FIF_JNG, hv::image_refusal::none },
         }) {
        SCOPED_TRACE(r.name);
        QByteArray const file = r.file();
        tw_test::memory_peak peak;
        ASSERT_TRUE(peak.restart());
        hv::image_refusal const refusal = verdict(file, r.format);
        long const growth = peak.growth_kb();
        EXPECT_EQ(refusal, r.refusal);
        EXPECT_LT(growth, 8 * 1024);
    }
}

// FreeImage's TIFF reader copies samples of fewer than 8 bits a byte at a
// time: in separate planes, or 1-bit pixels of more than four samples, that
// is none at all and an assertion ends the program; tiles it copies by
// whole-byte rows. Other layouts go on to the reader (which refuses pictures
// below 8 bits after reading them).
TEST(image_file_check, tiff_sample_layouts_the_reader_can_copy)
{
    struct row {
        tiff_kind kind;
        hv::image_refusal refusal;
    };
    for (row const& r : {
             row { { 1, 1, PLANARCONFIG_CONTIG, 0 }, hv::image_refusal::none },
             row { { 1, 1, PLANARCONFIG_CONTIG, 16 }, hv::image_refusal::none },
             row { { 4, 2, PLANARCONFIG_CONTIG, 0 }, hv::image_refusal::none },
             row { { 8, 3, PLANARCONFIG_SEPARATE, 0 }, hv::image_refusal::none },
             row { { 1, 1, PLANARCONFIG_SEPARATE, 0 }, hv::image_refusal::unsupported },
             row { { 4, 2, PLANARCONFIG_SEPARATE, 0 }, hv::image_refusal::unsupported },
             row { { 1, 8, PLANARCONFIG_CONTIG, 0 }, hv::image_refusal::unsupported },
         }) {
        SCOPED_TRACE(testing::Message() << r.kind.bits << " bits x " << r.kind.samples << ", planar " << r.kind.planar
                                        << ", tiles " << r.kind.tile_width);
        EXPECT_EQ(verdict(libtiff_file(r.kind), FIF_TIFF), r.refusal);
    }
    // Tiles of 4-bit pixels 3 wide, whose rows the reader copies past its
    // bitmap; libtiff writes tiles only 16 wide.
    QByteArray narrow_tiles = libtiff_file({ 4, 1, PLANARCONFIG_CONTIG, 16 });
    set_tiff_value(narrow_tiles, TIFFTAG_TILEWIDTH, 3);
    EXPECT_EQ(verdict(narrow_tiles, FIF_TIFF), hv::image_refusal::damaged);
    EXPECT_EQ(verdict(hostile("tiff-1bit-planar-separate.tif"), FIF_TIFF), hv::image_refusal::unsupported);
}

// The reader pours a run-length packet into the bitmap pixel after pixel,
// row after row; it stops at a packet that would run past the bitmap's bytes
// but not at one that runs past its last row, which narrow rows make a
// packet do. A packet the file does not hold is read from stale bytes, and
// so is every packet when the file's pixel data hold fewer bytes per row
// than a pixel has.
TEST(image_file_check, targa_packets_stay_within_the_rows)
{
    struct row {
        char const* what;
        QByteArray file;
        hv::image_refusal refusal;
    };
    for (row const& r :
        {
            row { "grey, a packet per row", targa(11, 8, 4, 3, run(4, 1) + raw(4, 1) + run(4, 1)),
                hv::image_refusal::none },
            row { "grey, packets across rows", targa(11, 8, 4, 3, run(3, 1) + raw(6, 1) + run(3, 1)),
                hv::image_refusal::none },
            row { "16 bits", targa(10, 16, 4, 2, run(5, 2) + raw(3, 2)), hv::image_refusal::none },
            row { "24 bits", targa(10, 24, 4, 2, raw(2, 3) + run(6, 3)), hv::image_refusal::none },
            row { "32 bits", targa(10, 32, 4, 2, run(3, 4) + run(5, 4)), hv::image_refusal::none },
            row { "a packet past the bytes, where the reader stops", targa(11, 8, 4, 2, run(4, 1) + run(8, 1)),
                hv::image_refusal::none },
            row { "a packet past the last row", targa(11, 8, 1, 3, run(4, 1)), hv::image_refusal::damaged },
            row { "24 bits past the last row", targa(10, 24, 2, 2, raw(1, 3) + run(4, 3)), hv::image_refusal::damaged },
            row { "packets cut short", targa(10, 24, 4, 2, run(4, 3) + raw(4, 3).left(7)), hv::image_refusal::damaged },
            row { "fewer bytes than rows", targa(11, 8, 1, 100, run(100, 1)), hv::image_refusal::damaged },
        }) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(verdict(r.file, FIF_TARGA), r.refusal);
    }
    EXPECT_EQ(verdict(hostile("tga-rle-narrow-rows.tga"), FIF_TARGA), hv::image_refusal::damaged);
}

// A stated size is paid for by the bytes that hold pixels: a TIFF's strips
// and tiles, a JPEG 2000 stream's tile-parts, a WebP's image data; zeros
// after the end of a file, which the file's own tables give to no picture,
// pay for nothing. Sound files stay sound with them.
TEST(image_file_check, only_image_data_pays_for_a_stated_size)
{
    struct row {
        char const* name;
        QByteArray file;
        FREE_IMAGE_FORMAT format;
    };
    QByteArray const jp2 = valid("jp2-openjpeg-lossless.jp2");
    for (row const& r : {
             row { "LZW TIFF", hostile("stated-16000x16000-lzw.tif"), FIF_TIFF },
             row { "JPEG 2000 stream", hostile("stated-16000x16000.j2k"), FIF_J2K },
             row { "WebP", hostile("stated-16000x16000.webp"), FIF_WEBP },
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(verdict(r.file, r.format), hv::image_refusal::damaged);
        EXPECT_EQ(verdict(r.file + padding, r.format), hv::image_refusal::damaged);
    }
    for (row const& r : {
             row { "tiff-tiffcp-tiled.tif", valid("tiff-tiffcp-tiled.tif"), FIF_TIFF },
             row { "tiff-tiffcp-planar-zip.tif", valid("tiff-tiffcp-planar-zip.tif"), FIF_TIFF },
             row { "j2k-openjpeg-lossy.j2k", valid("j2k-openjpeg-lossy.j2k"), FIF_J2K },
             row { "jp2-openjpeg-lossless.jp2", jp2, FIF_JP2 },
             row { "webp-cwebp-lossy-rgba.webp", valid("webp-cwebp-lossy-rgba.webp"), FIF_WEBP },
             row { "webp-cwebp-lossless-rgba.webp", valid("webp-cwebp-lossless-rgba.webp"), FIF_WEBP },
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(verdict(r.file, r.format), hv::image_refusal::none);
        EXPECT_EQ(verdict(r.file + padding, r.format), hv::image_refusal::none);
    }
}

// The bytes a reader takes in bound its decoder's time: those withheld from
// it past the metadata bound, and what follows a file's end, are left out;
// the checks say the metadata passes the bound, so that ExifTool is not
// asked. A JPEG with more profile segments than a profile has, past the
// bound, is refused: its readers read no profile from them all, but could
// from those left.
TEST(image_file_check, files_of_many_parts_are_read_without_those_withheld)
{
    int const most = int(hv::png_metadata_most_parts);
    QByteArray const jpeg = tw_test::detailed_jpeg(false);
    int const tables = jpeg.indexOf("\xFF\xDB");
    // The writer's JFIF segment is the first part.
    auto const jpeg_with = [&](QByteArray const& segments) { return jpeg.left(tables) + segments + jpeg.mid(tables); };
    QByteArray const empty_comment = tw_test::jpeg_segment(0xFE, {});
    QByteArray const profile
        = tw_test::jpeg_segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(100, 'p'));
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const text = tw_test::png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + "ab");
    QByteArray const gif = tw_test::gif_with_blocks({});
    QByteArray const comment = tw_test::gif_extension(0xFE, "c");
    struct row {
        char const* name;
        QByteArray file;
        FREE_IMAGE_FORMAT format;
        hv::image_refusal refusal;
        uint64_t read;
        bool past;
    };
    for (row const& r : {
             row { "sound JPEG", jpeg + padding, FIF_JPEG, hv::image_refusal::none, uint64_t(jpeg.size()), false },
             row { "JPEG of empty comments", jpeg_with(empty_comment.repeated(100000)), FIF_JPEG,
                 hv::image_refusal::none, uint64_t(jpeg.size()) + 4 * uint64_t(most - 1), true },
             row { "JPEG of empty comments, then profile segments",
                 jpeg_with(empty_comment.repeated(100000) + profile.repeated(255)), FIF_JPEG, hv::image_refusal::none,
                 uint64_t(jpeg.size()) + 4 * uint64_t(most - 1) + 255 * uint64_t(profile.size()), true },
             row { "JPEG of empty comments, then more profile segments than a profile has",
                 jpeg_with(empty_comment.repeated(100000) + profile.repeated(256)), FIF_JPEG,
                 hv::image_refusal::damaged, UINT64_MAX, false },
             row { "JPEG of as many profile segments within the bound", jpeg_with(profile.repeated(256)), FIF_JPEG,
                 hv::image_refusal::none, uint64_t(jpeg.size()) + 256 * uint64_t(profile.size()), false },
             row { "sound PNG", png + padding, FIF_PNG, hv::image_refusal::none, uint64_t(png.size()), false },
             row { "PNG of small text chunks", tw_test::png_with_chunks(png, text.repeated(5000)), FIF_PNG,
                 hv::image_refusal::none, uint64_t(png.size()) + uint64_t(text.size()) * uint64_t(most), true },
             row { "sound GIF", gif + padding, FIF_GIF, hv::image_refusal::none, uint64_t(gif.size()), false },
             row { "GIF of comments", tw_test::gif_with_blocks(comment.repeated(100000)) + padding, FIF_GIF,
                 hv::image_refusal::none, uint64_t(gif.size()) + 5 * uint64_t(most), true },
         }) {
        SCOPED_TRACE(r.name);
        hv::image_file_verdict const v = hv::check_image_file(
            reinterpret_cast<unsigned char const*>(r.file.constData()), size_t(r.file.size()), r.format, FIF_UNKNOWN);
        EXPECT_EQ(v.refusal, r.refusal);
        if (r.refusal != hv::image_refusal::none)
            continue;
        EXPECT_EQ(v.read_bytes, r.read);
        EXPECT_EQ(v.metadata_past_bound, r.past);
    }
}

// OpenJPEG makes every tile the size marker states before it reads one; a
// sound stream has a tile-part for each (one file states 38,437 tiles in 639
// bytes).
TEST(image_file_check, jpeg_2000_tiles_each_have_a_tile_part)
{
    EXPECT_EQ(verdict(hostile("j2k-tile-count.j2k"), FIF_J2K), hv::image_refusal::damaged);
    EXPECT_EQ(verdict(valid("j2k-openjpeg-tiles.j2k"), FIF_J2K), hv::image_refusal::none);
    EXPECT_EQ(verdict(valid("j2k-openjpeg-tile-parts.j2k"), FIF_J2K), hv::image_refusal::none);
    EXPECT_EQ(verdict(valid("jp2-ffmpeg-tiles.jp2"), FIF_JP2), hv::image_refusal::none);
}

// Every valid file of every writer whose checks, as the loader runs them,
// state a picture: `visit` gets its bytes, its path and the verdict.
// Refusals are the loader table's; readers of the toolkit's own state
// nothing.
template <typename Visit> void for_each_stated_valid_file(Visit&& visit)
{
    QDir const folder(TW_TEST_DATA_DIR "/images/valid");
    for (QString const& name : folder.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QByteArray const bytes = tw_test::file_contents(folder.filePath(name));
        QByteArray const path = folder.filePath(name).toLocal8Bit();
        auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
        hv::image_file_verdict const v = hv::check_image_file(data, size_t(bytes.size()),
            hv::image_content_format(data, size_t(bytes.size())), FreeImage_GetFIFFromFilename(path.constData()));
        if (v.refusal == hv::image_refusal::none && v.width != 0)
            visit(bytes, path, v);
    }
}

// The picture a file states bounds the memory and time its decoding may
// take, so it is at least the picture the reader makes, at no fewer bits a
// pixel (a block-coded DDS states the blocks its reader trims).
TEST(image_file_check, the_stated_picture_holds_the_one_the_reader_makes)
{
    int checked = 0;
    for_each_stated_valid_file([&](QByteArray const&, QByteArray const& path, hv::image_file_verdict const& v) {
        // Files the loader gives to readers of its own are not FreeImage's.
        FIBITMAP* const read = FreeImage_Load(FREE_IMAGE_FORMAT(v.format), path.constData());
        if (!read)
            return;
        EXPECT_GE(v.width, FreeImage_GetWidth(read));
        EXPECT_GE(v.height, FreeImage_GetHeight(read));
        EXPECT_GE(v.bits, FreeImage_GetBPP(read));
        FreeImage_Unload(read);
        ++checked;
    });
    EXPECT_GT(checked, 100);
}

// The working pixels a file decodes into fit the allowance of its verdict's
// picture and depth, which holds what a session may answer: a PNG that
// states 8-bit samples, or fewer, makes 4 bytes a pixel. Each file decoded
// as the decoder does.
TEST(image_file_check, the_stated_depth_holds_the_working_pixels_decoded)
{
    int checked = 0;
    int eight_bit_pngs = 0;
    for_each_stated_valid_file([&](QByteArray const& bytes, QByteArray const&, hv::image_file_verdict const& v) {
        auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
        hv::decoded_image const decoded = hv::decode_image(data, size_t(bytes.size()), v.format, v.undefined_rows);
        if (decoded.refusal != hv::image_refusal::none)
            return;
        uint64_t const bytes_made = uint64_t(FreeImage_GetPitch(decoded.pixels.get_bitmap()))
            * uint64_t(FreeImage_GetHeight(decoded.pixels.get_bitmap()));
        EXPECT_LE(bytes_made, hv::widest_working_pixels(v.format, v.width, v.height, v.sample_bits));
        if (v.format == FIF_PNG && v.sample_bits > 0 && v.sample_bits <= 8) {
            EXPECT_EQ(hv::widest_working_pixels(v.format, v.width, v.height, v.sample_bits), v.width * v.height * 4);
            ++eight_bit_pngs;
        }
        ++checked;
    });
    EXPECT_GT(checked, 100);
    EXPECT_GT(eight_bit_pngs, 5);
}

// A BMP of bit fields states the store it decodes into, 8-bit B, G, R, A, or
// 16-bit words where a mask is wider than 8 bits, which bounds its decoding;
// one that states more pixels than it holds is refused before any reader.
TEST(image_file_check, bmp_bit_fields_state_the_store_they_decode_into)
{
    struct bmp_case {
        char const* name;
        QByteArray bytes;
        hv::image_refusal refusal;
        unsigned bits;
    };
    QByteArray const ten_bits = valid("bmp-handmade-a2r10g10b10-top-down.bmp");
    QByteArray stretched = ten_bits;
    stretched.replace(18, 8, QByteArray::fromHex("b80b0000b80b0000"));
    for (bmp_case const& c :
        { bmp_case { "4-4-4-4", valid("bmp-imagemagick-argb4444.bmp"), hv::image_refusal::none, 32 },
            bmp_case { "8-8-8-8", valid("bmp-imagemagick-v4-grey-alpha.bmp"), hv::image_refusal::none, 32 },
            bmp_case { "10-10-10-2", ten_bits, hv::image_refusal::none, 64 },
            bmp_case { "3000 x 3000 stated", stretched, hv::image_refusal::damaged, 0 } }) {
        SCOPED_TRACE(c.name);
        hv::image_file_verdict const v = hv::check_image_file(
            reinterpret_cast<unsigned char const*>(c.bytes.constData()), size_t(c.bytes.size()), FIF_BMP, FIF_UNKNOWN);
        EXPECT_EQ(v.refusal, c.refusal);
        EXPECT_EQ(v.bits, c.bits);
    }
}

// FreeImage has no reader of portable arbitrary maps: a sound one is not
// supported; one whose header lacks a number, holds a line of no keyword or
// never ends, or whose samples are not all there, is damaged.
TEST(image_file_check, portable_arbitrary_maps_are_unsupported_when_sound)
{
    struct pam_case {
        char const* name;
        QByteArray bytes;
        hv::image_refusal refusal;
    };
    QByteArray const header
        = "P7\n# made by hand\nWIDTH 3\n  HEIGHT 2\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\n";
    QByteArray const samples(3 * 2 * 2 * 2, '\x7f');
    for (pam_case const& c : {
             pam_case { "sound", header + "ENDHDR\n" + samples, hv::image_refusal::unsupported },
             pam_case { "samples cut short", header + "ENDHDR\n" + samples.chopped(1), hv::image_refusal::damaged },
             pam_case { "no end of the header", header + samples, hv::image_refusal::damaged },
             pam_case { "no depth", QByteArray(header).replace("DEPTH 2\n", "") + "ENDHDR\n" + samples,
                 hv::image_refusal::damaged },
             pam_case { "a width of 0", QByteArray(header).replace("WIDTH 3", "WIDTH 0") + "ENDHDR\n" + samples,
                 hv::image_refusal::damaged },
             pam_case { "a line of no keyword", header + "COLOURS 4\nENDHDR\n" + samples, hv::image_refusal::damaged },
             pam_case { "not P7 and a line break", "P7 332\n" + header.mid(3) + "ENDHDR\n" + samples,
                 hv::image_refusal::not_an_image },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.bytes, FIF_UNKNOWN), c.refusal);
    }
}

namespace {

hv::image_file_verdict full_verdict(QByteArray const& bytes, FREE_IMAGE_FORMAT format)
{
    return hv::check_image_file(
        reinterpret_cast<unsigned char const*>(bytes.constData()), size_t(bytes.size()), format, FIF_UNKNOWN);
}

QByteArray le(uint32_t v, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A grey TIFF laid out by hand, in strips of `rows` rows or, given a tile
// width, in tiles of it by `rows`, its pieces of that compression (which the
// checks do not decode).
QByteArray grey_tiff(uint32_t width, uint32_t height, uint32_t rows, uint32_t tile_width = 0, uint32_t compression = 1)
{
    uint32_t const down = (height + rows - 1) / rows;
    uint32_t const pieces = tile_width ? (width + tile_width - 1) / tile_width * down : down;
    uint32_t const piece_bytes = (tile_width ? tile_width : width) * rows;
    uint32_t const entries = tile_width ? 9 : 8;
    uint32_t const offsets_at = 8 + 2 + 12 * entries + 4;
    uint32_t const counts_at = offsets_at + 4 * pieces;
    uint32_t const pixels_at = counts_at + 4 * pieces;
    auto const entry = [](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(count, 4) + le(value, 4);
    };
    QByteArray tiff = QByteArray("II*\0", 4) + le(8, 4) + le(entries, 2);
    tiff += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, 8) + entry(259, 3, 1, compression)
        + entry(262, 3, 1, 1);
    if (tile_width)
        tiff += entry(322, 4, 1, tile_width) + entry(323, 4, 1, rows) + entry(324, 4, pieces, offsets_at)
            + entry(325, 4, pieces, counts_at);
    else
        tiff += entry(273, 4, pieces, offsets_at) + entry(278, 4, 1, rows) + entry(279, 4, pieces, counts_at);
    tiff += le(0, 4);
    for (uint32_t i = 0; i < pieces; ++i)
        tiff += le(pixels_at + i * piece_bytes, 4);
    for (uint32_t i = 0; i < pieces; ++i)
        tiff += le(tile_width ? piece_bytes : std::min(rows, height - i * rows) * width, 4);
    return tiff + QByteArray(int(pieces * piece_bytes), '\x80');
}

} // namespace

// ExifTool walks a file's parts one by one, metadata or not: a JPEG's markers
// and fill bytes before its first scan, every PNG chunk, a JPEG 2000 file's
// boxes, a portable any-map's header, which it matches whole again for each
// kilobyte. Floods of them pass the bound as metadata does, so that ExifTool
// is not asked; what a sound file holds, restart markers inside a scan
// included, stays within. The readers' own costs for each chunk keep a WebP
// or MNG of more than a sound one holds from them.
TEST(image_file_check, floods_of_parts_that_are_not_metadata)
{
    QByteArray const jpeg = tw_test::detailed_jpeg(false);
    int const tables = jpeg.indexOf("\xFF\xDB");
    int const scan = jpeg.indexOf("\xFF\xDA");
    int const scan_data = scan + 2 + ((uint8_t(jpeg[scan + 2]) << 8) | uint8_t(jpeg[scan + 3]));
    auto const jpeg_with = [&](QByteArray const& before_tables) {
        return jpeg.left(tables) + before_tables + jpeg.mid(tables);
    };
    QByteArray const png = tw_test::flat_picture(16, FIF_PNG);
    QByteArray const jp2 = valid("jp2-openjpeg-lossless.jp2");
    QByteArray const ppm = valid("ppm-netpbm-binary.ppm");
    struct row {
        char const* name;
        QByteArray file;
        FREE_IMAGE_FORMAT format;
        bool past;
    };
    for (row const& r : {
             row { "sound JPEG", jpeg, FIF_JPEG, false },
             row { "JPEG of empty tables", jpeg_with(QByteArray("\xFF\xC4\x00\x02", 4).repeated(100000)), FIF_JPEG,
                 true },
             row { "JPEG of restart intervals", jpeg_with(QByteArray("\xFF\xDD\x00\x04\x00\x00", 6).repeated(100000)),
                 FIF_JPEG, true },
             row { "JPEG of restart markers before its scan", jpeg_with(QByteArray("\xFF\xD0", 2).repeated(100000)),
                 FIF_JPEG, true },
             row { "JPEG of fill bytes", jpeg_with(QByteArray(200000, '\xFF')), FIF_JPEG, true },
             row { "JPEG of restart markers in its scan",
                 jpeg.left(scan_data) + QByteArray("\xFF\xD0", 2).repeated(100000) + jpeg.mid(scan_data), FIF_JPEG,
                 false },
             row { "sound PNG", png, FIF_PNG, false },
             row { "PNG of four-byte image data chunks",
                 png.chopped(12) + tw_test::png_chunk("IDAT", "abcd").repeated(100000) + png.right(12), FIF_PNG,
                 true },
             row { "sound JPEG 2000", jp2, FIF_JP2, false },
             row { "JPEG 2000 of free boxes", jp2 + (le(0x08000000, 4) + "free").repeated(100000), FIF_JP2, true },
             row { "sound PPM", ppm, FIF_PPM, false },
             row { "PPM of a comment line", "P6\n# a comment\n" + ppm.mid(3), FIF_PPM, false },
             row { "PPM of comments", "P6\n" + QByteArray("#\n").repeated(10000) + ppm.mid(3), FIF_PPM, true },
         }) {
        SCOPED_TRACE(r.name);
        hv::image_file_verdict const v = full_verdict(r.file, r.format);
        EXPECT_EQ(v.refusal, hv::image_refusal::none);
        EXPECT_EQ(v.metadata_past_bound, r.past);
    }

    QByteArray const webp = valid("webp-cwebp-lossy.webp");
    QByteArray const junk = QByteArray("JUNK\0\0\0\0", 8).repeated(100000);
    QByteArray flooded = webp + junk;
    flooded.replace(4, 4, le(uint32_t(flooded.size() - 8), 4));
    EXPECT_EQ(verdict(webp + junk, FIF_WEBP), hv::image_refusal::none);
    EXPECT_EQ(verdict(flooded, FIF_WEBP), hv::image_refusal::unsupported);
    QByteArray const mng = valid("mng-imagemagick-rgb.mng");
    QByteArray texts;
    for (int i = 0; i < 100000; ++i)
        texts += tw_test::png_chunk("tEXt", "Key" + QByteArray::number(i) + QByteArray(1, '\0') + "v");
    EXPECT_EQ(verdict(mng, FIF_MNG), hv::image_refusal::none);
    EXPECT_EQ(verdict(mng.left(8 + 40) + texts + mng.mid(8 + 40), FIF_MNG), hv::image_refusal::unsupported);
}

// Each strip or tile of a TIFF costs its reader a call: a sound file holds
// one for every 256 pixels of each plane, or, where each holds a whole row of
// its plane in a coding cheap to start, up to a million, beyond the few tens
// of thousands any file may have. A narrow picture a row a strip is sound; a
// longer column, tiles narrower than the picture, and strips of a coding
// that starts a decoder of its own for each are more strips than picture.
TEST(image_file_check, tiffs_hold_as_many_strips_as_a_sound_one)
{
    struct row {
        char const* name;
        QByteArray file;
        hv::image_refusal refusal;
    };
    for (row const& r :
        {
            row { "a column in strips of 64 rows", grey_tiff(1, 200000, 64), hv::image_refusal::none },
            row { "a column a row a strip", grey_tiff(1, 200000, 1), hv::image_refusal::none },
            row { "a column of 1,048,576 rows a row a strip", grey_tiff(1, 1048576, 1), hv::image_refusal::none },
            row {
                "a column of 1,500,000 rows a row a strip", grey_tiff(1, 1500000, 1), hv::image_refusal::unsupported },
            row { "a column in tiles of whole rows", grey_tiff(1, 200000, 1, 16), hv::image_refusal::none },
            row { "tiles narrower than the picture", grey_tiff(2, 200000, 1, 1), hv::image_refusal::unsupported },
            row { "a column a row a strip in LZW", grey_tiff(1, 200000, 1, 0, 5), hv::image_refusal::none },
            row { "a column a row a strip in JPEG", grey_tiff(1, 200000, 1, 0, 7), hv::image_refusal::unsupported },
            row { "a column a row a strip in WebP", grey_tiff(1, 200000, 1, 0, 50001), hv::image_refusal::unsupported },
        }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(verdict(r.file, FIF_TIFF), r.refusal);
    }
}
