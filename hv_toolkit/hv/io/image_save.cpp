// Saving images: the pixel step of each store, then the tags through
// ExifTool. Every road checks its writes to the end (the close included), so
// a file that did not reach the disk whole is reported as a failure; a broken
// file the save created itself is removed, anything that was there before
// (a file, a link, a device) is not.
#include "hv/image/image_unified.h"

#include "hv/image/shared_qimage.h"
#include "hv/io/exiftool.h"
#include "hv/io/fpng.h"

#include <FreeImage.h>

#include <QFileInfo>
#include <QImageWriter>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Whether anything, even a dangling link, goes by this name.
bool name_taken(QString const& path)
{
    QFileInfo const info(path);
    return info.exists() || info.isSymLink();
}

// FreeImage's own file road, with what it leaves unchecked checked: a write
// error or a failed close (a full disk) fails the save.
unsigned DLL_CALLCONV file_read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned DLL_CALLCONV file_write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}

int DLL_CALLCONV file_seek(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}

long DLL_CALLCONV file_tell(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

bool save_bitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, QString const& path, int flags, bool flip_back)
{
    QByteArray const name = QFile::encodeName(path);
    bool const created = !name_taken(path);
    FILE* file = std::fopen(name.constData(), "w+b");
    if (!file)
        return false;
    FreeImageIO io = { file_read, file_write, file_seek, file_tell };
    FreeImage_FlipVertical(bitmap);
    bool ok = FreeImage_SaveToHandle(format, bitmap, &io, static_cast<fi_handle>(file), flags);
    if (flip_back)
        FreeImage_FlipVertical(bitmap);
    ok = ok && std::fflush(file) == 0 && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    if (!ok && created)
        std::remove(name.constData());
    return ok;
}

bool save_qimage(QImage const& image, QString const& path, std::string const& format, int quality)
{
    if (image.isNull())
        return false;
    // As QImage::save does: no format given means the one the suffix names.
    QByteArray const name = format.empty() ? QFileInfo(path).suffix().toLower().toLatin1() : QByteArray(format.c_str());
    // A format Qt cannot write leaves an existing file untouched.
    if (!QImageWriter::supportedImageFormats().contains(name.toLower()))
        return false;
    bool const created = !name_taken(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, name);
    writer.setQuality(quality);
    bool ok = writer.write(image) && file.flush();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok && created)
        file.remove();
    return ok;
}

bool save_pixels(
    image_freeimage const& impl, QString const& path, std::string const&, int quality, save_libraries library)
{
    return impl.save(path, quality, library);
}

bool save_pixels(
    image_crossbreed const& impl, QString const& path, std::string const& format, int quality, save_libraries)
{
    return save_qimage(static_cast<QImage const&>(impl), path, format, quality);
}

template <int N>
bool save_pixels(image_simple<N, unsigned char> const& impl, QString const& path, std::string const& format,
    int quality, save_libraries)
{
    // The handle reports an allocation that fails; its null image then
    // fails the save.
    shared_qimage handle(QSize(impl.width, impl.height), QImage::Format_ARGB32);
    QImage& image = handle.image();
    if (image.isNull())
        return false;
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
    return save_qimage(handle.image(), path, format, quality);
}

} // namespace

bool image_freeimage::save(QString const& path, int quality, save_libraries library) const
{
    if (!bitmap)
        return false;

    if (library == save_libraries::fpng && bytes_per_pixel() == 4) {
        int const w = width();
        int const h = height();
        std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y) {
            unsigned char const* in = data_row(y);
            unsigned char* out = rgba.data() + size_t(y) * size_t(w) * 4;
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        return fpng::fpng_encode_image_to_file(path.toUtf8().constData(), rgba.data(), uint32_t(w), uint32_t(h), 4,
            quality < 50 ? uint32_t(fpng::FPNG_ENCODE_SLOWER) : 0u);
    }

    FREE_IMAGE_FORMAT const format = format_for_path(path);
    if (format == FIF_UNKNOWN)
        return false;
    int const flags = freeimage_save_flags(format, quality);
    unsigned const bpp = FreeImage_GetBPP(bitmap);
    bool const needs_24 = !FreeImage_FIFSupportsExportBPP(format, int(bpp))
        || (format == FIF_JPEG && bpp == 32 && FreeImage_GetColorType(bitmap) != FIC_CMYK);
    if (!needs_24)
        return save_bitmap(bitmap, format, path, flags, true);

    FIBITMAP* copy = FreeImage_ConvertTo24Bits(bitmap);
    if (!copy)
        return false;
    FIICCPROFILE const* icc = FreeImage_GetICCProfile(bitmap);
    if (icc && icc->data && icc->size)
        FreeImage_CreateICCProfile(copy, icc->data, long(icc->size));
    bool const ok = save_bitmap(copy, format, path, flags, false);
    FreeImage_Unload(copy);
    return ok;
}

bool image_freeimage::save(QString const& path, std::string, int quality, save_libraries library, int, int) const
{
    return save(path, quality, library);
}

template <typename Impl>
bool image_unified<Impl>::save(QString const& path, std::string format, int quality, save_libraries library,
    bool copy_tags, bool reset_orientation, bool skip_metadata) const
{
    if (width() < 1 && height() < 1)
        return false;

    // ExifTool writes in place and leaves no backup; a file of this name that
    // is already there belongs to the user and stays.
    QString const backup = path + "_original";
    bool const backup_existed = name_taken(backup);

    if (!save_pixels(impl, path, format, quality, library))
        return false;

    if (!skip_metadata) {
        exif_tag_map tags = copy_tags ? exif_tags : exif_tag_map();
        // The saved pixels are upright already.
        if (reset_orientation) {
            tags.erase(QStringLiteral("Orientation"));
            tags[QStringLiteral("Orientation#")] = QStringLiteral("1");
        }
        tags[QStringLiteral("ExifImageWidth")] = QString::number(width());
        tags[QStringLiteral("ExifImageHeight")] = QString::number(height());
        tags = exiftool::remove_nonwriteable_tags(tags, false);
        exiftool::write_tags(path, tags);
    }

    if (!backup_existed && QFileInfo(backup).isFile())
        QFile::remove(backup);
    return true;
}

template bool image_unified<image_freeimage>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool) const;
template bool image_unified<image_crossbreed>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool) const;
template bool image_unified<image_simple<1, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool) const;
template bool image_unified<image_simple<3, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool) const;
template bool image_unified<image_simple<4, unsigned char>>::save(
    QString const&, std::string, int, save_libraries, bool, bool, bool) const;

} // namespace hv
