// Writes the seed inputs of the fuzz targets into <folder>/<target>/: small
// files of every kind each target reads, made by the toolkit's own writers,
// by FreeImage and, for the formats FreeImage cannot write, by hand.
#include "hv/io/fpng.h"
#include "support/handmade_images.h"
#include "support/icc_bytes.h"
#include "support/synthetic_dng.h"
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_rgba_variable.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Succeeds only when the file opens for writing, every byte of `bytes` is written and the flush
// succeeds; on any failure it returns false, and a partly written file may stay behind.
bool write(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A small LUT that is not the identity, so that every value differs.
hv::lut_rgba_variable warm(unsigned edge)
{
    hv::lut_rgba_variable lut(edge, true);
    // Only channel 2 changes, mapped from v to 0.8 v + 0.2: 0 becomes 0.2 and 0.5 becomes 0.6,
    // while 1 stays 1, so nodes whose channel 2 is already 1 keep their value.
    for (hv::lut_rgba_variable::color& c : lut.nodes)
        c[2] = c[2] * 0.8f + 0.2f;
    return lut;
}

// Makes a 64 × 64 bitmap of the given type and depth with a fixed pattern, so every run writes the
// same pixels.
FIBITMAP* picture(FREE_IMAGE_TYPE type, int bpp)
{
    FIBITMAP* dib = FreeImage_AllocateT(type, 64, 64, bpp);
    for (unsigned y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, int(y));
        // FreeImage_GetLine gives the bytes of pixel data in one row, e.g. 64 × 3 = 192 at 24
        // bits.
        unsigned const pitch = FreeImage_GetLine(dib);
        // Each byte is i × 29 + y × 53 wrapped to 8 bits: byte 2 of row 1 is 58 + 53 = 111.
        for (unsigned i = 0; i < pitch; ++i)
            row[i] = BYTE(i * 29 + y * 53);
        // The float types are then refilled with the values 0, 1/7, … 6/7 repeating, e.g. 768
        // bytes of RGBF make 192 floats per row.
        if (type == FIT_RGBF || type == FIT_RGBAF) {
            auto* floats = reinterpret_cast<float*>(row);
            for (unsigned i = 0; i < pitch / 4; ++i)
                floats[i] = float(i % 7) / 7.0f;
        }
    }
    return dib;
}

// Takes ownership of `dib`: it is unloaded whether or not the save succeeded, so the caller must
// not use it afterwards. The path goes through QFile::encodeName so that FreeImage gets it in the
// local file-system encoding.
bool save_bitmap(FIBITMAP* dib, QString const& path, FREE_IMAGE_FORMAT format, int flags)
{
    bool const ok = FreeImage_Save(format, dib, QFile::encodeName(path).constData(), flags);
    FreeImage_Unload(dib);
    return ok;
}

// `flags` go to FreeImage_Save as they are; for JPEG a bare number such as 90 is the quality.
bool save_image(QString const& path, FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type, int bpp, int flags = 0)
{
    return save_bitmap(picture(type, bpp), path, format, flags);
}

// A picture of 1, 4 or 8 bits with colours in its palette instead of the
// grey ramp FreeImage gives it.
bool save_palette_image(QString const& path, FREE_IMAGE_FORMAT format, int bpp, int flags = 0)
{
    FIBITMAP* dib = picture(FIT_BITMAP, bpp);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    // FreeImage_GetColorsUsed is 2, 16 or 256 for 1, 4 or 8 bits. Each byte wraps modulo 256:
    // entry 10 gives 370 → 114, 255 − 110 = 145 and 730 → 218.
    for (unsigned i = 0; i < FreeImage_GetColorsUsed(dib); ++i)
        palette[i] = RGBQUAD { BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 73), 0 };
    return save_bitmap(dib, path, format, flags);
}

// An X pixmap whose colours are given by their X11 names, long ones and
// greys among them, with other keys after a name.
QByteArray named_colour_pixmap()
{
    // The first string gives width 6, height 2, six colours and one character per pixel; the two
    // rows use the six keys forwards and backwards, so every colour appears. The "e" entry is a
    // grey name far longer than the usual ones, and "c" has a mono key after its colour name.
    return "/* XPM */\nstatic char *named[] = {\n\"6 2 6 1\",\n\"a c LightGoldenrodYellow\",\n"
           "\"b c MediumSpringGreen\",\n\"c c MediumVioletRed m black\",\n\"d c gray50\",\n"
           "\"e c grey100000000000000000000000000000000000000000000000000000000000000000000\",\n\"f c None\",\n"
           "\"abcdef\",\n\"fedcba\"\n};\n";
}

// Count and length are both the byte size of `value`, which matches only one-byte types such as
// FIDT_ASCII and FIDT_BYTE. The same key names the tag and its entry in `model`.
void set_tag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, char const* key, QByteArray const& value, FREE_IMAGE_MDTYPE type)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagCount(tag, DWORD(value.size()));
    FreeImage_SetTagLength(tag, DWORD(value.size()));
    FreeImage_SetTagValue(tag, value.constData());
    FreeImage_SetMetadata(model, dib, key, tag);
    FreeImage_DeleteTag(tag);
}

// An EXIF block as a camera writes it into APP1: IFD0 with the maker and the
// orientation, and an EXIF IFD with the colour space, little-endian.
QByteArray exif_block()
{
    // IFD0 takes 2 + 3 × 12 + 4 = 42 bytes from offset 8, so the maker text starts at 50 and,
    // being 5 bytes long, puts the EXIF IFD at 55. All offsets count from the start of this TIFF
    // block, not from the "Exif" prefix.
    QByteArray const tiff = QByteArray::fromHex("49492a0008000000" // header, IFD0 at 8
                                                "0300" // three entries
                                                "0f01020005000000" "32000000" // Make, 5 bytes at 50
                                                "1201030001000000" "01000000" // Orientation 1
                                                "6987040001000000" "37000000" // EXIF IFD at 55
                                                "00000000" // no next IFD
                                                "5365656400" // "Seed"
                                                "0100" // one entry
                                                "01a0030001000000" "01000000" // ColorSpace sRGB
                                                "00000000");
    // The length 6 is given explicitly because the two NUL bytes would otherwise end the literal
    // at "Exif".
    return QByteArray("Exif\0\0", 6) + tiff;
}

// A JPEG with every marker FreeImage's writer keeps: a comment, XMP, an ICC
// profile and EXIF.
bool save_jpeg_with_markers(QString const& path, int flags)
{
    FIBITMAP* dib = picture(FIT_BITMAP, 24);
    QByteArray const comment("A seed with every marker");
    // The NUL is appended so that the tag's count includes the terminator of the ASCII text.
    set_tag(dib, FIMD_COMMENTS, "Comment", comment + '\0', FIDT_ASCII);
    QByteArray const xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                         "22-rdf-syntax-ns#\"><rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                         "xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta>");
    set_tag(dib, FIMD_XMP, "XMLPacket", xmp, FIDT_ASCII);
    // The whole APP1 payload, prefix included, goes in as raw bytes rather than as separate EXIF
    // tags.
    set_tag(dib, FIMD_EXIF_RAW, "ExifRaw", exif_block(), FIDT_BYTE);
    std::vector<unsigned char> profile = tw_test::srgb_bytes();
    FreeImage_CreateICCProfile(dib, profile.data(), long(profile.size()));
    // `flags` holds the quality, optionally with JPEG_PROGRESSIVE, e.g. JPEG_PROGRESSIVE | 75.
    bool const ok = FreeImage_Save(FIF_JPEG, dib, QFile::encodeName(path).constData(), flags);
    FreeImage_Unload(dib);
    return ok;
}

// Camera RAW: the tests' synthetic DNG, bare and with a JPEG preview.
bool write_raw(QString const& folder)
{
    tw_test::dng_options small;
    small.width = 16;
    small.height = 12;
    // The preview file copies every setting of the bare one and adds only the preview's size and
    // orientation.
    tw_test::dng_options with_preview = small;
    with_preview.preview = true;
    with_preview.preview_width = 8;
    with_preview.preview_height = 6;
    with_preview.preview_orientation = 6;
    // If the first file fails, the second is not written.
    return tw_test::write_synthetic_dng(folder + "/bare.dng", small)
        && tw_test::write_synthetic_dng(folder + "/preview.dng", with_preview);
}

bool write_handmade(QString const& folder)
{
    // Stops at the first file that cannot be written.
    for (tw_test::handmade_image const& image : tw_test::handmade_images())
        if (!write(folder + "/" + image.name, image.bytes))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QDir const root(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists, so running again into the same folder
    // is fine.
    for (char const* target : { "lut_3dl", "hvlut", "image_memory", "png_memory" })
        if (!root.mkpath(target))
            return 1;
    // Must come before any FreeImage call below; FreeImage_DeInitialise at the end pairs with it.
    FreeImage_Initialise(FALSE);

    // The 3DL seeds: a 17-point LUT through the toolkit's writer and a hand-written mesh with 2 ×
    // 2 × 2 = 8 nodes whose values run from 0 to 1023.
    bool ok = hv::save_lut_3dl_file(warm(17), root.filePath("lut_3dl/seventeen.3dl"), "Tonewright", "Seeds")
        && write(root.filePath("lut_3dl/two.3dl"),
            "# two points\n3DMESH\nMesh 1 10\n0 1023\n\n0 0 0\n0 0 1023\n0 1023 0\n0 1023 1023\n"
            "1023 0 0\n1023 0 1023\n1023 1023 0\n1023 1023 1023\n")
        && warm(2).save_as_hvlut(root.filePath("hvlut/two.hvlut"), "two", "Tonewright", "Seeds")
        && warm(3).save_as_hvlut(root.filePath("hvlut/three.hvlut"), "three", "Tonewright", "Seeds");

    // Each step runs only while `ok` is still true, so the first failure skips every later seed
    // and the message at the end does not say which one failed.
    ok = ok && save_image(root.filePath("image_memory/rgb.png"), FIF_PNG, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgba.png"), FIF_PNG, FIT_BITMAP, 32)
        && save_image(root.filePath("image_memory/rgb.jpg"), FIF_JPEG, FIT_BITMAP, 24, 90)
        && save_image(root.filePath("image_memory/progressive.jpg"), FIF_JPEG, FIT_BITMAP, 24, JPEG_PROGRESSIVE | 90)
        && save_jpeg_with_markers(root.filePath("image_memory/markers.jpg"), 90)
        && save_jpeg_with_markers(root.filePath("image_memory/markers-progressive.jpg"), JPEG_PROGRESSIVE | 75)
        && save_image(root.filePath("image_memory/rgb.tif"), FIF_TIFF, FIT_BITMAP, 24, TIFF_LZW)
        && save_image(root.filePath("image_memory/mono.tif"), FIF_TIFF, FIT_BITMAP, 1, TIFF_NONE)
        && save_image(root.filePath("image_memory/mono-g4.tif"), FIF_TIFF, FIT_BITMAP, 1, TIFF_CCITTFAX4)
        && save_palette_image(root.filePath("image_memory/palette4.tif"), FIF_TIFF, 4, TIFF_PACKBITS)
        && save_palette_image(root.filePath("image_memory/palette.tif"), FIF_TIFF, 8, TIFF_LZW)
        && save_image(root.filePath("image_memory/grey16.tif"), FIF_TIFF, FIT_UINT16, 16)
        && save_image(root.filePath("image_memory/rgb16.tif"), FIF_TIFF, FIT_RGB16, 48, TIFF_LZW)
        && save_image(root.filePath("image_memory/rgba16.tif"), FIF_TIFF, FIT_RGBA16, 64, TIFF_ADOBE_DEFLATE)
        && save_image(root.filePath("image_memory/rgb.bmp"), FIF_BMP, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgba.tga"), FIF_TARGA, FIT_BITMAP, 32)
        && save_palette_image(root.filePath("image_memory/palette-rle.tga"), FIF_TARGA, 8, TARGA_SAVE_RLE)
        && save_image(root.filePath("image_memory/rgb555-rle.tga"), FIF_TARGA, FIT_BITMAP, 16, TARGA_SAVE_RLE)
        && save_image(root.filePath("image_memory/rgb-rle.tga"), FIF_TARGA, FIT_BITMAP, 24, TARGA_SAVE_RLE)
        && save_image(root.filePath("image_memory/rgba-rle.tga"), FIF_TARGA, FIT_BITMAP, 32, TARGA_SAVE_RLE)
        && save_image(root.filePath("image_memory/grey.pgm"), FIF_PGMRAW, FIT_BITMAP, 8)
        && save_image(root.filePath("image_memory/float.exr"), FIF_EXR, FIT_RGBAF, 128, EXR_NONE)
        && save_image(root.filePath("image_memory/zip.exr"), FIF_EXR, FIT_RGBF, 96, EXR_ZIP)
        && save_image(root.filePath("image_memory/float.hdr"), FIF_HDR, FIT_RGBF, 96)
        && save_image(root.filePath("image_memory/palette.gif"), FIF_GIF, FIT_BITMAP, 8)
        && save_image(root.filePath("image_memory/rgb.ico"), FIF_ICO, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.psd"), FIF_PSD, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.ppm"), FIF_PPM, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.xpm"), FIF_XPM, FIT_BITMAP, 24)
        && write(root.filePath("image_memory/named.xpm"), named_colour_pixmap())
        && save_image(root.filePath("image_memory/rgb.j2k"), FIF_J2K, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.jp2"), FIF_JP2, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.webp"), FIF_WEBP, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/rgb.jng"), FIF_JNG, FIT_BITMAP, 24)
        && save_image(root.filePath("image_memory/float.pfm"), FIF_PFM, FIT_RGBF, 96)
        && save_image(root.filePath("image_memory/mono.wbmp"), FIF_WBMP, FIT_BITMAP, 1)
        && write_handmade(root.filePath("image_memory")) && write_raw(root.filePath("image_memory"));

    // One buffer of 8 × 6 × 4 = 192 bytes serves both passes; the three-channel pass reads 8 × 6 ×
    // 3 = 144 of them.
    std::vector<uint8_t> pixels(8 * 6 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37);
    // Writes png_memory/3.png and png_memory/4.png.
    for (uint32_t channels : { 3u, 4u }) {
        std::vector<uint8_t> png;
        ok = ok && fpng::fpng_encode_image_to_memory(pixels.data(), 8, 6, channels, png)
            && write(root.filePath(QString("png_memory/%1.png").arg(channels)),
                QByteArray(reinterpret_cast<char const*>(png.data()), int(png.size())));
    }
    // Reached on failure too, so FreeImage is always shut down before the exit code is chosen.
    FreeImage_DeInitialise();
    if (!ok)
        std::fprintf(stderr, "%s: a seed could not be written\n", argv[0]);
    // 1 when any seed failed, against 2 for a wrong command line.
    return ok ? 0 : 1;
}
