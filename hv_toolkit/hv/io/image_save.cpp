// Saving images: the pixel step of each store, then the tags through
// ExifTool. Everything is written into a new file beside the destination,
// which replaces the destination only when the pixels, and the tags when
// asked for, are all in it: a save that fails leaves the old file as it was
// and nothing of its own behind.
#include "hv/image/image_unified.h"

#include "hv/image/shared_qimage.h"
#include "hv/io/atomic_file.h"
#include "hv/io/byte_order.h"
#include "hv/io/exiftool.h"
#include "hv/io/exiftool_data.h"
#include "hv/io/fpng.h"
#include "hv/io/tiff_photoshop_block.h"

#include <FreeImage.h>

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace hv {

namespace {

// FreeImage's save flags for a format and the caller's quality (-1: the
// format's default of this program).
int freeimage_save_flags(FREE_IMAGE_FORMAT format, int quality)
{
    switch (format) {
    case FIF_JPEG:
        if (quality == -1)
            return 100 | JPEG_SUBSAMPLING_422;
        // Quality 0 leaves FreeImage's own default (75).
        return std::clamp(quality, 0, 100) | JPEG_SUBSAMPLING_422;
    case FIF_TIFF:
        return TIFF_LZW;
    case FIF_PNG: {
        int const level = std::clamp(quality == -1 ? 11 : quality, 0, 99);
        return level < 10 ? PNG_Z_NO_COMPRESSION : level / 10;
    }
    default:
        return 0;
    }
}

// FreeImage names its format by the path's suffix; the save dialog's Targa
// entry also offers ".tagra", which FreeImage does not know.
FREE_IMAGE_FORMAT format_for_path(QString const& path)
{
    FREE_IMAGE_FORMAT const format = FreeImage_GetFIFFromFilename(path.toUtf8().constData());
    if (format == FIF_UNKNOWN && QFileInfo(path).suffix().compare("tagra", Qt::CaseInsensitive) == 0)
        return FIF_TARGA;
    return format;
}

// Why a path names no type to write.
save_failure suffix_failure(QString const& path)
{
    return QFileInfo(path).suffix().isEmpty() ? save_failure::no_extension : save_failure::unknown_extension;
}

save_failure encoded(bool ok) { return ok ? save_failure::none : save_failure::encoder; }

bool names_a_tiff(QString const& path)
{
    QString const suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

// The copied tags as the saved file can carry them without a reader warning
// about them.
exif_tag_map tags_for_file(exif_tag_map tags, QString const& path)
{
    // The file-system dates of the old file would set those of the new one:
    // a saved file carries the time it was written.
    for (std::string_view const name : exiftool_data::filesystem_tags)
        tags.erase(QString::fromUtf8(name.data(), int(name.size())));
    // The old digest is not that of the IPTC data as ExifTool writes it into
    // the new file (nor is the one ExifTool computes for a TIFF file), and
    // readers warn about a digest that does not match.
    tags.erase(QStringLiteral("IPTCDigest"));
    if (names_a_tiff(path)) {
        // These EXIF tags describe a JPEG's compressed data and may not be in
        // a TIFF, which states its size in its own tags (libtiff besides
        // takes the size copies only as 32-bit numbers, where ExifTool writes
        // 16 bits). The interoperability tags tell how a JPEG follows the
        // camera file system's rules: the index may not be in a TIFF, and
        // libtiff knows no interoperability directory in the EXIF one.
        for (char const* name :
            { "ComponentsConfiguration", "CompressedBitsPerPixel", "ExifImageWidth", "ExifImageHeight", "InteropIndex",
                "InteropVersion", "RelatedImageFileFormat", "RelatedImageWidth", "RelatedImageHeight" })
            tags.erase(QString::fromLatin1(name));
        // ExifTool gives an EXIF directory it creates a JPEG's component
        // order unless the same command deletes the tag.
        tags[QStringLiteral("ExifIFD:ComponentsConfiguration")] = QString();
        // libtiff reads the EXIF GainControl as a fraction, not as the
        // standard's 16-bit number that ExifTool writes; XMP's EXIF schema
        // keeps the value where libtiff does not look.
        auto const gain = tags.find(QStringLiteral("GainControl"));
        if (gain != tags.end()) {
            tags[QStringLiteral("XMP-exif:GainControl")] = gain->second;
            tags.erase(gain);
        }
    }
    return tags;
}

// A pixel of a picture with transparency as an image editor flattens it
// for a type without transparency: laid over white. An opaque pixel keeps its
// colour exactly, and what a transparent one holds never shows.
unsigned char over_white(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// A 16-bit level as the nearest 8-bit one: FreeImage's narrowing keeps the
// high byte, which darkens by up to a level.
unsigned char narrowed(unsigned level) { return static_cast<unsigned char>((level * 255u + 32767u) / 65535u); }

// A 16-bit pixel laid over white and narrowed in one step, to the nearest
// 8-bit level: an opaque one narrows as narrowed() does.
unsigned char deep_over_white(uint16_t colour, uint16_t alpha)
{
    constexpr uint64_t full = 65535u * 65535u;
    uint64_t const white = uint64_t(colour) * alpha + 65535u * uint64_t(65535u - alpha);
    return static_cast<unsigned char>((white * 255u + full / 2) / full);
}

// A 32-bit copy of 16-bit R, G, B, A pixels, each level narrowed to the
// nearest, with the bitmap's metadata; null when memory ran out.
FIBITMAP* narrowed_to_32_bits(FIBITMAP* bitmap)
{
    unsigned const w = FreeImage_GetWidth(bitmap);
    unsigned const h = FreeImage_GetHeight(bitmap);
    FIBITMAP* const narrow
        = FreeImage_Allocate(int(w), int(h), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!narrow)
        return nullptr;
    FreeImage_CloneMetadata(narrow, bitmap);
    for (unsigned y = 0; y < h; ++y) {
        auto const* in = reinterpret_cast<FIRGBA16 const*>(FreeImage_GetScanLine(bitmap, int(y)));
        BYTE* out = FreeImage_GetScanLine(narrow, int(y));
        for (unsigned x = 0; x < w; ++x, ++in, out += 4) {
            out[FI_RGBA_RED] = narrowed(in->red);
            out[FI_RGBA_GREEN] = narrowed(in->green);
            out[FI_RGBA_BLUE] = narrowed(in->blue);
            out[FI_RGBA_ALPHA] = narrowed(in->alpha);
        }
    }
    return narrow;
}

// 32-bit pixels of the bitmap, with its metadata: 16-bit levels narrowed to
// the nearest.
FIBITMAP* to_32_bits(FIBITMAP* bitmap)
{
    return FreeImage_GetImageType(bitmap) == FIT_RGBA16 ? narrowed_to_32_bits(bitmap)
                                                        : FreeImage_ConvertTo32Bits(bitmap);
}

// A 24-bit copy of a bitmap with alpha, laid over white, with its metadata;
// 16-bit levels are laid over white before they are narrowed.
FIBITMAP* flattened_over_white(FIBITMAP* bitmap)
{
    bool const deep = FreeImage_GetImageType(bitmap) == FIT_RGBA16;
    FIBITMAP* const straight
        = deep || FreeImage_GetImageType(bitmap) == FIT_BITMAP ? bitmap : FreeImage_ConvertTo32Bits(bitmap);
    if (!straight)
        return nullptr;
    unsigned const w = FreeImage_GetWidth(straight);
    unsigned const h = FreeImage_GetHeight(straight);
    FIBITMAP* const flat
        = FreeImage_Allocate(int(w), int(h), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (flat) {
        FreeImage_CloneMetadata(flat, bitmap);
        for (unsigned y = 0; y < h; ++y) {
            BYTE* out = FreeImage_GetScanLine(flat, int(y));
            if (deep) {
                auto const* in = reinterpret_cast<FIRGBA16 const*>(FreeImage_GetScanLine(straight, int(y)));
                for (unsigned x = 0; x < w; ++x, ++in, out += 3) {
                    out[FI_RGBA_RED] = deep_over_white(in->red, in->alpha);
                    out[FI_RGBA_GREEN] = deep_over_white(in->green, in->alpha);
                    out[FI_RGBA_BLUE] = deep_over_white(in->blue, in->alpha);
                }
                continue;
            }
            BYTE const* in = FreeImage_GetScanLine(straight, int(y));
            for (unsigned x = 0; x < w; ++x, in += 4, out += 3) {
                out[FI_RGBA_RED] = over_white(in[FI_RGBA_RED], in[FI_RGBA_ALPHA]);
                out[FI_RGBA_GREEN] = over_white(in[FI_RGBA_GREEN], in[FI_RGBA_ALPHA]);
                out[FI_RGBA_BLUE] = over_white(in[FI_RGBA_BLUE], in[FI_RGBA_ALPHA]);
            }
        }
    }
    if (straight != bitmap)
        FreeImage_Unload(straight);
    return flat;
}

// FreeImage's writers of these types keep no alpha from 32-bit pixels: JPEG
// takes the four bytes for CMYK, and common readers of BMP ignore the fourth,
// showing the colours under transparent pixels.
bool loses_alpha(FREE_IMAGE_FORMAT format) { return format == FIF_JPEG || format == FIF_BMP; }

// Qt's writers of these types drop the alpha channel and keep the colours
// under it.
bool qt_writer_drops_alpha(QByteArray const& format)
{
    static QByteArrayList const formats { "bmp", "jpeg", "jpg", "pbm", "pgm", "ppm", "xbm" };
    return formats.contains(format.toLower());
}

// The picture laid over white, with the image's metadata; null when memory
// ran out.
QImage flattened_over_white(QImage const& image)
{
    QImage flat = image.convertToFormat(QImage::Format_ARGB32);
    // A conversion to the same format shares the pixels; bits() copies them
    // for the writes below.
    if (flat.isNull() || !flat.bits())
        return QImage();
    for (int y = 0; y < flat.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < flat.width(); ++x) {
            int const alpha = qAlpha(line[x]);
            line[x] = qRgb(over_white(qRed(line[x]), alpha), over_white(qGreen(line[x]), alpha),
                over_white(qBlue(line[x]), alpha));
        }
    }
    return flat.convertToFormat(QImage::Format_RGB32);
}

// FreeImage writes through these into the file being saved; libtiff also
// reads back and seeks.
QIODevice* device_of(fi_handle handle) { return static_cast<QIODevice*>(handle); }

unsigned DLL_CALLCONV device_read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0)
        return 0;
    qint64 const got = device_of(handle)->read(static_cast<char*>(buffer), qint64(size) * count);
    return got > 0 ? unsigned(got / size) : 0;
}

unsigned DLL_CALLCONV device_write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0)
        return 0;
    qint64 const put = device_of(handle)->write(static_cast<char const*>(buffer), qint64(size) * count);
    return put > 0 ? unsigned(put / size) : 0;
}

int DLL_CALLCONV device_seek(fi_handle handle, long offset, int origin)
{
    QIODevice* const device = device_of(handle);
    qint64 base = 0;
    if (origin == SEEK_CUR)
        base = device->pos();
    else if (origin == SEEK_END)
        base = device->size();
    return base + offset >= 0 && device->seek(base + offset) ? 0 : -1;
}

long DLL_CALLCONV device_tell(fi_handle handle) { return long(device_of(handle)->pos()); }

// Debian's FreeImage TIFF writer looks the EXIF tags of the main directory
// up among libtiff's fields, which do not hold them there, and crashes on the
// first such tag a camera put into its main directory (Kodak's compact
// cameras do). It writes none of them in any case: ExifTool writes the tags.
bool tiff_writer_trips_on_main_exif(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap)
{
    return format == FIF_TIFF && FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap) > 0;
}

// The bitmap's XMP packet without its pointer to extended XMP, when it has
// one: FreeImage's readers keep the packet alone and its writers write it
// alone, and a pointer to XMP the file does not hold makes readers look for
// it in vain. ExifTool points to the extended XMP it writes itself.
std::optional<QByteArray> xmp_without_extension(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_XMP, bitmap, "XMLPacket", &tag) || !tag || FreeImage_GetTagType(tag) != FIDT_ASCII
        || !FreeImage_GetTagValue(tag))
        return std::nullopt;
    QByteArray const packet(static_cast<char const*>(FreeImage_GetTagValue(tag)),
        int(qstrnlen(static_cast<char const*>(FreeImage_GetTagValue(tag)), FreeImage_GetTagLength(tag))));
    if (!packet.contains(":HasExtendedXMP"))
        return std::nullopt;
    static QRegularExpression const pointer(
        QStringLiteral("\\s+[\\w.-]+:HasExtendedXMP\\s*=\\s*(\"[^\"]*\"|'[^']*')"
                       "|<([\\w.-]+):HasExtendedXMP(\\s[^>]*)?>[^<]*</\\2:HasExtendedXMP\\s*>"
                       "|<[\\w.-]+:HasExtendedXMP(\\s[^>]*)?/>"));
    return QString::fromUtf8(packet).remove(pointer).toUtf8();
}

// Replaces the bitmap's XMP packet.
void set_xmp(FIBITMAP* bitmap, QByteArray const& packet)
{
    FITAG* const tag = FreeImage_CreateTag();
    if (!tag)
        return;
    FreeImage_SetTagKey(tag, "XMLPacket");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagCount(tag, DWORD(packet.size() + 1));
    FreeImage_SetTagLength(tag, DWORD(packet.size() + 1));
    FreeImage_SetTagValue(tag, packet.constData());
    FreeImage_SetMetadata(FIMD_XMP, bitmap, "XMLPacket", tag);
    FreeImage_DeleteTag(tag);
}

// The bitmap's pixels, without a copy, with its profile (and whether it is
// CMYK) and its metadata; null when memory ran out.
FIBITMAP* view_of(FIBITMAP* bitmap)
{
    FIBITMAP* const view = FreeImage_ConvertFromRawBitsEx(FALSE, FreeImage_GetBits(bitmap),
        FreeImage_GetImageType(bitmap), int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap)),
        int(FreeImage_GetPitch(bitmap)), FreeImage_GetBPP(bitmap), FreeImage_GetRedMask(bitmap),
        FreeImage_GetGreenMask(bitmap), FreeImage_GetBlueMask(bitmap));
    if (!view)
        return nullptr;
    FreeImage_CloneMetadata(view, bitmap);
    FIICCPROFILE const* icc = FreeImage_GetICCProfile(bitmap);
    if (icc->data && icc->size && FreeImage_CreateICCProfile(view, icc->data, long(icc->size)))
        FreeImage_GetICCProfile(view)->flags = icc->flags;
    return view;
}

// The bitmap as the writer of the format may be given it: a view without
// what it would trip on or write wrongly, else the bitmap itself.
FIBITMAP* writable_bitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format)
{
    bool const trips = tiff_writer_trips_on_main_exif(format, bitmap);
    std::optional<QByteArray> const xmp = xmp_without_extension(bitmap);
    if (!trips && !xmp)
        return bitmap;
    FIBITMAP* const view = view_of(bitmap);
    if (view && trips)
        FreeImage_SetMetadata(FIMD_EXIF_MAIN, view, nullptr, nullptr);
    if (view && xmp)
        set_xmp(view, *xmp);
    return view;
}

bool write_bitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, QIODevice& device, int flags, bool flip_back)
{
    FIBITMAP* const view = writable_bitmap(bitmap, format);
    if (!view)
        return false;
    FreeImageIO io = { device_read, device_write, device_seek, device_tell };
    FreeImage_FlipVertical(view);
    bool const ok = FreeImage_SaveToHandle(format, view, &io, static_cast<fi_handle>(&device), flags);
    if (flip_back)
        FreeImage_FlipVertical(view);
    if (view != bitmap)
        FreeImage_Unload(view);
    return ok;
}

// FreeImage's PNG writer puts a bitmap's 8-bit background levels into the
// bKGD chunk of a 16-bit picture as they are, where they state a colour near
// black: they are widened in the written file, before its image data.
bool widen_png_background(QIODevice& device)
{
    qint64 const end = device.pos();
    for (qint64 at = 8; at + 12 <= end;) {
        unsigned char header[8];
        if (!device.seek(at) || device.read(reinterpret_cast<char*>(header), 8) != 8)
            return false;
        uint64_t const length = read_uint(header, 4, true);
        if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        if (std::memcmp(header + 4, "bKGD", 4) == 0 && length == 6) {
            unsigned char levels[10];
            if (device.read(reinterpret_cast<char*>(levels), 6) != 6)
                return false;
            for (int i = 0; i < 6; i += 2)
                write_uint(levels + i, 2, read_uint(levels + i, 2, true) * 257, true);
            write_uint(levels + 6, 4, crc32(crc32(0, header + 4, 4), levels, 6), true);
            return device.seek(at + 8) && device.write(reinterpret_cast<char const*>(levels), 10) == 10;
        }
        at += 12 + qint64(length);
    }
    return true;
}

// The fast PNG encoder takes pixels of four 8-bit channels only.
bool takes_the_fast_png_road(image_freeimage const& impl, save_libraries library)
{
    return library == save_libraries::fpng && impl.bytes_per_pixel() == 4;
}

// The FreeImage store's pixels in the format the destination's suffix names,
// or as PNG on the fast road.
save_failure write_pixels(image_freeimage const& impl, QString const& destination, QIODevice& device, int quality,
    save_libraries library)
{
    FIBITMAP* const bitmap = impl.get_bitmap();
    if (!bitmap)
        return save_failure::empty_image;

    if (takes_the_fast_png_road(impl, library)) {
        int const w = impl.width();
        int const h = impl.height();
        std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y) {
            unsigned char const* in = impl.data_row(y);
            unsigned char* out = rgba.data() + size_t(y) * size_t(w) * 4;
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        std::vector<uint8_t> png;
        return encoded(fpng::fpng_encode_image_to_memory(rgba.data(), uint32_t(w), uint32_t(h), 4, png,
                           quality < 50 ? uint32_t(fpng::FPNG_ENCODE_SLOWER) : 0u)
            && device.write(reinterpret_cast<char const*>(png.data()), qint64(png.size())) == qint64(png.size()));
    }

    FREE_IMAGE_FORMAT const format = format_for_path(destination);
    if (format == FIF_UNKNOWN)
        return suffix_failure(destination);
    int const flags = freeimage_save_flags(format, quality);
    unsigned const bpp = FreeImage_GetBPP(bitmap);
    FREE_IMAGE_TYPE const type = FreeImage_GetImageType(bitmap);
    bool const cmyk = (FreeImage_GetICCProfile(bitmap)->flags & FIICC_COLOR_IS_CMYK) != 0;
    bool const alpha = !cmyk && ((type == FIT_BITMAP && bpp == 32) || type == FIT_RGBA16);
    bool const keeps_alpha = alpha && !loses_alpha(format);
    // A writer tells the 16-bit words it takes by their type, the bytes by
    // their depth.
    bool const takes_pixels = type == FIT_RGBA16 ? FreeImage_FIFSupportsExportType(format, type) != 0
                                                 : FreeImage_FIFSupportsExportBPP(format, int(bpp)) != 0;
    if (takes_pixels && (keeps_alpha || !alpha)) {
        bool written = write_bitmap(bitmap, format, device, flags, true);
        if (written && format == FIF_PNG && type == FIT_RGBA16 && FreeImage_HasBackgroundColor(bitmap))
            written = widen_png_background(device);
        return encoded(written);
    }

    // A copy the writer takes: a picture with alpha in 8-bit channels where
    // the type holds alpha, else laid over white; one without in 24 bits.
    FIBITMAP* copy = nullptr;
    if (keeps_alpha && FreeImage_FIFSupportsExportBPP(format, 32))
        copy = to_32_bits(bitmap);
    else if (alpha)
        copy = flattened_over_white(bitmap);
    else
        copy = FreeImage_ConvertTo24Bits(bitmap);
    if (!copy)
        return save_failure::encoder;
    FIICCPROFILE const* icc = FreeImage_GetICCProfile(bitmap);
    if (icc && icc->data && icc->size)
        FreeImage_CreateICCProfile(copy, icc->data, long(icc->size));
    bool const ok = write_bitmap(copy, format, device, flags, false);
    FreeImage_Unload(copy);
    return encoded(ok);
}

// As QImage::save does: no format given means the one the suffix names.
QByteArray qt_format_name(QString const& destination, std::string const& format)
{
    return format.empty() ? QFileInfo(destination).suffix().toLower().toLatin1() : QByteArray(format.c_str());
}

save_failure write_qimage(QImage const& image, QString const& destination, QIODevice& device,
    std::string const& format, int quality)
{
    if (image.isNull())
        return save_failure::encoder;
    QByteArray const name = qt_format_name(destination, format);
    if (!QImageWriter::supportedImageFormats().contains(name.toLower()))
        return format.empty() ? suffix_failure(destination) : save_failure::unknown_extension;
    QImageWriter writer(&device, name);
    writer.setQuality(quality);
    if (!image.hasAlphaChannel() || !qt_writer_drops_alpha(name))
        return encoded(writer.write(image));
    QImage const flat = flattened_over_white(image);
    return flat.isNull() ? save_failure::encoder : encoded(writer.write(flat));
}

save_failure write_pixels(image_crossbreed const& impl, QString const& destination, QIODevice& device,
    std::string const& format, int quality, save_libraries)
{
    return write_qimage(static_cast<QImage const&>(impl), destination, device, format, quality);
}

save_failure write_pixels(image_freeimage const& impl, QString const& destination, QIODevice& device,
    std::string const&, int quality, save_libraries library)
{
    return write_pixels(impl, destination, device, quality, library);
}

template <int N>
save_failure write_pixels(image_simple<N, unsigned char> const& impl, QString const& destination,
    QIODevice& device, std::string const& format, int quality, save_libraries)
{
    // The handle reports an allocation that fails; its null image then
    // fails the save.
    shared_qimage handle(QSize(impl.width, impl.height), QImage::Format_ARGB32);
    QImage& image = handle.image();
    if (image.isNull())
        return save_failure::encoder;
    for (int y = 0; y < impl.height; ++y) {
        unsigned char const* in = impl.row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < impl.width; ++x, in += N) {
            if constexpr (N == 4)
                std::memcpy(&out[x], in, 4);
            else if constexpr (N == 3)
                out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            else
                out[x] = 0xFF000000u | uint32_t(in[0]) * 0x010101u;
        }
    }
    if constexpr (N == 3) {
        handle = handle.convert_to_format(QImage::Format_RGB888, Qt::AutoColor);
    } else if constexpr (N == 1) {
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
        handle = handle.convert_to_format(QImage::Format_Indexed8, greys, Qt::AutoColor);
    }
    return write_qimage(handle.image(), destination, device, format, quality);
}

// The type of file the pixel step writes, by the extensions that name it.
QStringList written_type(
    image_freeimage const& impl, QString const& destination, std::string const&, save_libraries library)
{
    if (takes_the_fast_png_road(impl, library))
        return { QStringLiteral("png") };
    return QString::fromLatin1(FreeImage_GetFIFExtensionList(format_for_path(destination))).split(',');
}

template <typename Impl>
QStringList written_type(Impl const&, QString const& destination, std::string const& format, save_libraries)
{
    return { QString::fromLatin1(qt_format_name(destination, format)) };
}

// Whether ExifTool writes tags into a file of the type these extensions
// name: it must write the type under one of its names and know it under none
// as a type it only reads (FreeImage's "j2k" is a bare JPEG 2000 code
// stream, which ExifTool knows as "j2c" and does not write). Asked to write
// into any other, it only prints its refusal.
bool exiftool_writes(QStringList const& extensions)
{
    auto const listed = [&](std::set<std::string_view> const& table) {
        return std::any_of(extensions.begin(), extensions.end(),
            [&](QString const& extension) { return table.count(extension.toLower().toStdString()) != 0; });
    };
    return listed(exiftool_data::writable_file_extensions) && !listed(exiftool_data::unwritable_file_extensions);
}

// Whether the disk lacks the room for ExifTool's copy of a file with these
// tags, which ExifTool does not tell: it only answers that it could not write
// its copy, and removes what it wrote. The copy holds the file's bytes and the
// tags, written in at most twice their text and XMP's padding of a few kB.
bool no_room_for_tagged_copy(QString const& path, exif_tag_map const& tags)
{
    struct statvfs disk { };
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return false;
    // Root may also write into the blocks the file system keeps back.
    uint64_t const free_blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    uint64_t needed = uint64_t(std::max<qint64>(QFileInfo(path).size(), 0)) + (uint64_t(64) << 10);
    for (auto const& [key, value] : tags)
        needed += 2 * uint64_t(key.size() + value.toUtf8().size());
    return free_blocks < (needed + disk.f_frsize - 1) / std::max<uint64_t>(disk.f_frsize, 1);
}

} // namespace

bool image_freeimage::save(QString const& path, int quality, save_libraries library) const
{
    atomic_file file(path);
    return file.open() && write_pixels(*this, path, file.device(), quality, library) == save_failure::none
        && file.commit();
}

bool image_freeimage::save(QString const& path, std::string, int quality, save_libraries library, int, int) const
{
    return save(path, quality, library);
}

template <typename Impl>
bool image_unified<Impl>::save(QString const& path, std::string format, int quality, save_libraries library,
    bool copy_tags, bool reset_orientation, bool skip_metadata, save_result* result) const
{
    save_result outcome;
    atomic_file file(path);
    auto const finish = [&](save_failure failure) {
        // A write the system refused makes the writer fail as well: the
        // system's reason is the one to tell.
        if (file.failure() != save_failure::none) {
            outcome.failure = file.failure();
            outcome.system_error = file.system_error();
        } else {
            outcome.failure = failure;
        }
        if (result)
            *result = outcome;
        return outcome.failure == save_failure::none;
    };
    if (width() < 1 && height() < 1)
        return finish(save_failure::empty_image);
    if (!file.open())
        return finish(save_failure::system);
    save_failure const written = write_pixels(impl, path, file.device(), format, quality, library);
    if (written != save_failure::none)
        return finish(written);
    if (!file.close())
        return finish(save_failure::system);

    // Tags asked for but in a type ExifTool does not write stay out of the
    // file.
    bool tags_written = skip_metadata;
    if (!skip_metadata && exiftool_writes(written_type(impl, path, format, library))) {
        exif_tag_map tags = copy_tags ? exif_tags : exif_tag_map();
        // The saved pixels are upright already where the load knew how the
        // file has them stand. With its tags unread, it knew only from the
        // EXIF the decoder was given: else the file may state an orientation
        // the picture was not turned by, and the save states none.
        auto const stated = exif_tags.find(QStringLiteral("Orientation"));
        bool const upright = !tags_unread || (stated != exif_tags.end() && !stated->second.isEmpty());
        if (reset_orientation) {
            tags.erase(QStringLiteral("Orientation"));
            if (upright)
                tags[QStringLiteral("Orientation#")] = QStringLiteral("1");
        }
        tags[QStringLiteral("ExifImageWidth")] = QString::number(width());
        tags[QStringLiteral("ExifImageHeight")] = QString::number(height());
        tags = tags_for_file(exiftool::remove_nonwriteable_tags(tags, false), path);
        // ExifTool replaces the new file by a copy with the tags, so that a
        // write that fails leaves it holding the pixels alone. Its answer that
        // it did not write them fails the save: the pixels alone would pass
        // for the picture with its tags.
        tag_write_answer answer = tag_write_answer::none;
        tags_written = exiftool::write_tags(file.temporary_path(), tags, false, &answer);
        if (answer == tag_write_answer::not_written)
            return finish(no_room_for_tagged_copy(file.temporary_path(), tags) ? save_failure::disk_full
                                                                               : save_failure::metadata);
        if (names_a_tiff(path))
            tags_written = store_photoshop_block_as_bytes(file.temporary_path()) && tags_written;
    }

    if (!file.commit())
        return finish(save_failure::system);
    outcome.metadata_written = tags_written;
    return finish(save_failure::none);
}

template bool image_unified<image_freeimage>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool, save_result*) const;
template bool image_unified<image_crossbreed>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool, save_result*) const;
template bool image_unified<image_simple<1, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool, save_result*) const;
template bool image_unified<image_simple<3, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool, save_result*) const;
template bool image_unified<image_simple<4, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool, save_result*) const;

} // namespace hv
