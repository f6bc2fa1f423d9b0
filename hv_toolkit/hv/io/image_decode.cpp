#include "hv/io/image_decode.h"

#include "hv/image/straight_alpha.h"
#include "hv/io/bmp_decode.h"
#include "hv/io/gif_blocks.h"
#include "hv/io/image_load_fixups.h"
#include "hv/io/jpeg_decode.h"
#include "hv/io/jpeg_metadata.h"
#include "hv/io/libtiff_error_watch.h"
#include "hv/io/png_chunks.h"
#include "hv/io/raw_import.h"
#include "hv/io/tiff_decode.h"

#include <FreeImage.h>
#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

// In the library, not declared by Debian's header: a bitmap of a size and
// type that holds no pixels.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
    int height, int bpp, unsigned red_mask, unsigned green_mask, unsigned blue_mask);

namespace hv {

namespace {

bool pixel_size_supported(unsigned bits)
{
    switch (bits / 8) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 12:
    case 16:
        return true;
    default:
        return false;
    }
}

// Float channels into 16-bit words: values above 1 (normal in HDR files) are
// limited to white, negative values and NaN become 0.
inline uint16_t float_to_word(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return static_cast<uint16_t>(v * 65535.0f);
}

FIBITMAP* float_rgb_to_rgba16(FIBITMAP* dib)
{
    bool const has_alpha = FreeImage_GetImageType(dib) == FIT_RGBAF;
    unsigned const w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
    FIBITMAP* out = FreeImage_AllocateT(FIT_RGBA16, int(w), int(h));
    if (!out)
        return nullptr;
    for (unsigned y = 0; y < h; ++y) {
        auto const* in = reinterpret_cast<float const*>(FreeImage_GetScanLine(dib, int(y)));
        auto* words = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(out, int(y)));
        for (unsigned x = 0; x < w; ++x, in += has_alpha ? 4 : 3) {
            words[x].red = float_to_word(in[0]);
            words[x].green = float_to_word(in[1]);
            words[x].blue = float_to_word(in[2]);
            words[x].alpha = has_alpha ? float_to_word(in[3]) : 65535;
        }
    }
    return out;
}

FIBITMAP* standard_then_32_bits(FIBITMAP* dib)
{
    FIBITMAP* standard = FreeImage_ConvertToStandardType(dib, TRUE);
    if (!standard)
        return nullptr;
    FIBITMAP* wide = FreeImage_ConvertTo32Bits(standard);
    FreeImage_Unload(standard);
    return wide;
}

// The few pixel types the toolkit works in: 32-bit B, G, R, A, or 16-bit
// R, G, B, A words. Null keeps the decoded bitmap.
FIBITMAP* convert_pixel_type(FIBITMAP* dib)
{
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
        // FreeImage's conversion of a 32-bit bitmap is a plain copy.
        if (FreeImage_GetBPP(dib) == 32)
            return nullptr;
        return FreeImage_ConvertTo32Bits(dib);
    case FIT_UINT16:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
    case FIT_INT16:
    case FIT_INT32:
    case FIT_COMPLEX:
        return standard_then_32_bits(dib);
    case FIT_RGB16:
        return FreeImage_ConvertToRGBA16(dib);
    case FIT_RGBF:
    case FIT_RGBAF:
        return float_rgb_to_rgba16(dib);
    default:
        return nullptr;
    }
}

// 24-bit pixels widened to opaque 32-bit ones, as FreeImage widens them.
void widen_row(unsigned char const* in, unsigned char* out, int width)
{
    for (int x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
    }
}

// Signed and complex pixels have no working form of their own: whatever
// fails to convert them is a file that does not decode.
bool must_convert(FREE_IMAGE_TYPE type) { return type == FIT_INT16 || type == FIT_INT32 || type == FIT_COMPLEX; }

int decode_flags(FREE_IMAGE_FORMAT format)
{
    if (format == FIF_JPEG)
        return JPEG_ACCURATE;
    if (format == raw_import_format())
        return RAW_FBDD_FULL | RAW_DENOISE_150;
    return 0;
}

// The file's markers as FreeImage's reader keeps them on its bitmap (EXIF,
// comments, XMP, IPTC, the resolution), which its writers put into a saved
// file, so that a store decoded by libjpeg saves as one FreeImage decoded.
// Read from those segments alone: a read of the whole file without pixels
// still decodes every scan of a progressive one.
void copy_jpeg_metadata(QByteArray const& bytes, FIBITMAP* to)
{
    QByteArray segments = jpeg_metadata_stream(bytes);
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(segments.data()), DWORD(segments.size()));
    if (FIBITMAP* header = FreeImage_LoadFromMemory(FIF_JPEG, stream, JPEG_ACCURATE | FIF_LOAD_NOPIXELS)) {
        FreeImage_CloneMetadata(to, header);
        FreeImage_Unload(header);
    }
    FreeImage_CloseMemory(stream);
}

// A file's bytes read through a FreeImage handle as FreeImage's memory
// streams read them: a read that reaches the end stops there, and the
// position may be set beyond it. A patch may be laid over the bytes. A read
// asked for at the end is noted: libjpeg then fills in an end marker and only
// warns, and a decode shows only its first warning.
struct memory_file {
    unsigned char const* data;
    long size;
    byte_patch const* patch = nullptr;
    long position = 0;
    bool ran_dry = false;
};

unsigned DLL_CALLCONV read_memory_file(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* file = static_cast<memory_file*>(handle);
    long const remaining = std::max(0L, file->size - file->position);
    if (size == 0 || count == 0)
        return 0;
    unsigned const items = unsigned(std::min<unsigned long>(count, static_cast<unsigned long>(remaining) / size));
    long const copied = items < count ? remaining : long(items) * long(size);
    if (copied > 0) {
        auto* out = static_cast<unsigned char*>(buffer);
        std::memcpy(out, file->data + file->position, size_t(copied));
        if (file->patch) {
            long const patch_start = long(file->patch->offset);
            long const patch_end = patch_start + long(file->patch->bytes.size());
            long const from = std::max(file->position, patch_start);
            long const to = std::min(file->position + copied, patch_end);
            if (from < to)
                std::memcpy(
                    out + (from - file->position), file->patch->bytes.data() + (from - patch_start), size_t(to - from));
        }
    }
    if (items == 0)
        file->ran_dry = true;
    file->position = items < count ? file->size : file->position + copied;
    return items;
}

int DLL_CALLCONV seek_memory_file(fi_handle handle, long offset, int origin)
{
    auto* file = static_cast<memory_file*>(handle);
    long const base = origin == SEEK_CUR ? file->position : origin == SEEK_END ? file->size : 0;
    if (base + offset < 0)
        return -1;
    file->position = base + offset;
    return 0;
}

long DLL_CALLCONV tell_memory_file(fi_handle handle) { return static_cast<memory_file*>(handle)->position; }

FreeImageIO memory_file_io() { return { read_memory_file, nullptr, seek_memory_file, tell_memory_file }; }

// FreeImage's decode of a JPEG given as jpeg_for_freeimage leaves it; null
// when it does not decode or its data ends before its image does.
FIBITMAP* decode_jpeg_with_freeimage(QByteArray const& input)
{
    memory_file file { reinterpret_cast<unsigned char const*>(input.constData()), long(input.size()) };
    FreeImageIO io = memory_file_io();
    FIBITMAP* decoded = FreeImage_LoadFromHandle(FIF_JPEG, &io, &file, decode_flags(FIF_JPEG));
    if (decoded && file.ran_dry) {
        FreeImage_Unload(decoded);
        decoded = nullptr;
    }
    return decoded;
}

// FreeImage's TIFF reader on the bytes, with the entries it goes wrong on
// hidden.
FIBITMAP* load_tiff_with_freeimage(QByteArray const& bytes, int flags)
{
    byte_patch const patch = tiff_entries_hidden_from_freeimage(bytes);
    memory_file file { reinterpret_cast<unsigned char const*>(bytes.constData()), long(bytes.size()), &patch };
    FreeImageIO io = memory_file_io();
    return FreeImage_LoadFromHandle(FIF_TIFF, &io, &file, flags);
}

// FreeImage's decode of a TIFF; null when it does not decode or libtiff
// cannot read its pixels in full, which that reader fills in from whatever
// its strip buffer held. An error libtiff reported may also be about the
// metadata alone. A file without extra samples has no alpha: the
// transparency that reader makes up for it is dropped.
FIBITMAP* decode_tiff_with_freeimage(QByteArray const& bytes)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
    std::size_t const size = std::size_t(bytes.size());
    libtiff_error_watch watch;
    FIBITMAP* decoded = load_tiff_with_freeimage(bytes, decode_flags(FIF_TIFF));
    if (decoded && watch.error_reported() && !tiff_pixels_read_in_full(data, size)) {
        FreeImage_Unload(decoded);
        decoded = nullptr;
    }
    if (decoded && FreeImage_IsTransparent(decoded) && !tiff_extra_samples_stated(data, size))
        FreeImage_SetTransparencyTable(decoded, nullptr, 0);
    return decoded;
}

// A TIFF FreeImage's reader does not decode is damaged only where libtiff
// fails on its strips or tiles too: a sound one is of a layout that reader
// does not take (signed or 32-bit colour samples, CMYK with alpha, YCbCr
// plane by plane).
image_refusal tiff_not_decoded(unsigned char const* data, std::size_t size)
{
    return tiff_pixels_read_in_full(data, size) ? image_refusal::unsupported : image_refusal::damaged;
}

// Whether FreeImage's reader made a bitmap of 8 bits or fewer a pixel of a
// TIFF with extra samples: the file's alpha is lost, whether that reader
// makes up a transparency table from the pixels or takes each pixel's
// samples for one index (4-bit ones).
bool alpha_lost(FIBITMAP* decoded, unsigned char const* data, std::size_t size)
{
    return FreeImage_GetBPP(decoded) <= 8 && tiff_extra_samples_stated(data, size);
}

// The metadata and profile FreeImage's reader gives its bitmap of a TIFF
// (read without the pixels), onto a bitmap of the picture; where that
// reader gives no header (it reads none of tiles plane by plane) the
// profile and resolution libtiff reads.
void take_tiff_header(QByteArray const& bytes, FIBITMAP* to)
{
    FIBITMAP* const header = load_tiff_with_freeimage(bytes, FIF_LOAD_NOPIXELS);
    if (!header) {
        copy_tiff_profile_and_resolution(
            reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()), to);
        return;
    }
    FreeImage_CloneMetadata(to, header);
    FIICCPROFILE const* profile = FreeImage_GetICCProfile(header);
    if (profile && profile->data && profile->size > 0)
        FreeImage_CreateICCProfile(to, profile->data, profile->size);
    FreeImage_Unload(header);
}

// A 16-bit RGB or RGBA TIFF, or one of the layouts FreeImage's reader gets
// wrong or refuses, decoded upright into kept memory, with the metadata and
// profile FreeImage's reader gives its bitmap (read without the pixels); no
// pixels where FreeImage's reader decodes the file. Where that reader gives
// no header (it reads none of tiles plane by plane) the picture keeps the
// profile and resolution libtiff reads, and goes without the rest.
tiff_decoded tiff_upright(QByteArray const& bytes)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(bytes.constData());
    std::size_t const size = std::size_t(bytes.size());
    tiff_decoded tiff = decode_tiff16(data, size);
    if (tiff.outcome == tiff_decode_outcome::not_handled)
        tiff = decode_tiff_pieces(data, size);
    if (tiff.outcome == tiff_decode_outcome::decoded)
        take_tiff_header(bytes, tiff.pixels.get_bitmap());
    return tiff;
}

// FreeImage's decode of the bytes, with rows bottom first; null when the
// file does not decode.
FIBITMAP* decode_with_freeimage(QByteArray const& bytes, FREE_IMAGE_FORMAT fif)
{
    if (fif == FIF_JPEG)
        return decode_jpeg_with_freeimage(bytes);
    if (fif == FIF_TIFF)
        return decode_tiff_with_freeimage(bytes);
    QByteArray const readable = fif == FIF_PNG || fif == FIF_ICO ? png_for_freeimage(bytes)
        : fif == FIF_BMP                                         ? bmp_for_freeimage(bytes)
        : fif == FIF_GIF                                         ? gif_for_freeimage(bytes)
                                                                 : bytes;
    FIMEMORY* stream = FreeImage_OpenMemory(
        reinterpret_cast<BYTE*>(const_cast<char*>(readable.constData())), DWORD(readable.size()));
    FIBITMAP* const decoded = FreeImage_LoadFromMemory(fif, stream, decode_flags(fif));
    FreeImage_CloseMemory(stream);
    return decoded;
}

// Rows the reader filled from memory it never wrote hold whatever was there
// before: they are cleared, as in a fresh bitmap.
void clear_top_rows(FIBITMAP* dib, uint64_t rows)
{
    unsigned const height = FreeImage_GetHeight(dib);
    for (unsigned y = 0; y < std::min<uint64_t>(rows, height); ++y)
        std::memset(FreeImage_GetScanLine(dib, int(y)), 0, FreeImage_GetLine(dib));
}

QByteArray bytes_of(unsigned char const* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<char const*>(data), int(size));
}

// The bytes on a FreeImage memory stream, which only reads them.
struct memory_stream {
    memory_stream(unsigned char const* data, std::size_t size)
        : stream(FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size)))
    {
    }
    ~memory_stream() { FreeImage_CloseMemory(stream); }
    memory_stream(memory_stream const&) = delete;
    memory_stream& operator=(memory_stream const&) = delete;
    FIMEMORY* stream;
};

} // namespace

int image_content_format(unsigned char const* data, std::size_t size)
{
    image_freeimage::init();
    memory_stream memory(data, size);
    return file_type_from_memory(memory.stream);
}

raw_frame raw_stated_frame(unsigned char const* data, std::size_t size)
{
    image_freeimage::init();
    memory_stream memory(data, size);
    FIBITMAP* const header = FreeImage_LoadFromMemory(raw_import_format(), memory.stream, FIF_LOAD_NOPIXELS);
    if (!header)
        return {};
    raw_frame const frame { FreeImage_GetWidth(header), FreeImage_GetHeight(header) };
    FreeImage_Unload(header);
    return frame;
}

uint64_t widest_working_pixels(int format, uint64_t width, uint64_t height, unsigned sample_bits)
{
    static int const eight_bit_readers[] = { FIF_JPEG, FIF_JNG, FIF_LBM, FIF_PCD, FIF_PCX, FIF_RAS, FIF_TARGA, FIF_CUT,
        FIF_XPM, FIF_DDS, FIF_GIF, FIF_SGI, FIF_PICT, FIF_WEBP };
    bool const eight_bit = (sample_bits > 0 && sample_bits <= 8)
        || std::find(std::begin(eight_bit_readers), std::end(eight_bit_readers), format) != std::end(eight_bit_readers);
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(width, height, &bytes) || __builtin_mul_overflow(bytes, eight_bit ? 4 : 8, &bytes))
        return UINT64_MAX;
    return bytes;
}

namespace {

decoded_image decode_with_readers(
    unsigned char const* data, std::size_t size, int format, uint64_t undefined_rows, bool rows_may_stay)
{
    decoded_image out;
    auto const fif = static_cast<FREE_IMAGE_FORMAT>(format);
    // Both roads of a JPEG read it without the segments withheld from them.
    QByteArray const bytes = fif == FIF_JPEG ? jpeg_for_freeimage(bytes_of(data, size)) : bytes_of(data, size);
    image_freeimage& pixels = out.pixels;

    bool decoded_upright = false;
    if (fif == FIF_JPEG) {
        jpeg_decoded jpeg
            = decode_jpeg(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
        if (jpeg.outcome == jpeg_decode_outcome::decoded) {
            pixels.replace_bitmap(std::move(jpeg.pixels));
            out.icc_profile = std::move(jpeg.icc_profile);
            copy_jpeg_metadata(bytes, pixels.get_bitmap());
            decoded_upright = true;
        } else if (jpeg.outcome != jpeg_decode_outcome::not_handled) {
            out.refusal = image_refusal::damaged;
            return out;
        }
    }

    if (fif == FIF_BMP) {
        bmp_decoded bmp = decode_bmp_bit_fields(data, size);
        if (bmp.outcome == bmp_decode_outcome::decoded) {
            pixels.replace_bitmap(std::move(bmp.pixels));
            decoded_upright = true;
        } else if (bmp.outcome != bmp_decode_outcome::not_handled) {
            out.refusal
                = bmp.outcome == bmp_decode_outcome::damaged ? image_refusal::damaged : image_refusal::too_large;
            return out;
        }
    }

    if (fif == FIF_TIFF && rows_may_stay)
        if (std::optional<rows_in_file> rows = tiff16_rows_in_file(data, size))
            if (FIBITMAP* const header
                = FreeImage_AllocateHeaderT(TRUE, FIT_RGBA16, int(rows->width), int(rows->height), 64, 0, 0, 0)) {
                pixels.replace_bitmap(header);
                take_tiff_header(bytes, header);
                out.in_file = std::move(rows);
                decoded_upright = true;
            }

    if (fif == FIF_TIFF && !decoded_upright) {
        tiff_decoded tiff = tiff_upright(bytes);
        if (tiff.outcome == tiff_decode_outcome::damaged) {
            out.refusal = image_refusal::damaged;
            return out;
        }
        if (tiff.outcome == tiff_decode_outcome::decoded) {
            pixels.replace_bitmap(std::move(tiff.pixels));
            decoded_upright = true;
        }
    }

    if (!decoded_upright) {
        FIBITMAP* const decoded = decode_with_freeimage(bytes, fif);
        if (!decoded) {
            out.refusal = fif == FIF_TIFF ? tiff_not_decoded(data, size) : image_refusal::damaged;
            return out;
        }
        if (fif == FIF_TIFF && alpha_lost(decoded, data, size)) {
            FreeImage_Unload(decoded);
            out.refusal = image_refusal::unsupported;
            return out;
        }
        pixels.replace_bitmap(decoded);
        FreeImage_FlipVertical(decoded);
        clear_top_rows(decoded, undefined_rows);
        if (fif == FIF_BMP)
            bmp_unstated_alpha_made_opaque(data, size, decoded);
    }

    FIBITMAP* bitmap = pixels.get_bitmap();
    out.bits = FreeImage_GetBPP(bitmap) / 8 * 8;
    if (!pixel_size_supported(out.bits)) {
        out.refusal = image_refusal::unsupported;
        out.pixels = image_freeimage();
        return out;
    }

    if (out.icc_profile.empty()) {
        FIICCPROFILE const* embedded = FreeImage_GetICCProfile(bitmap);
        if (embedded && embedded->data && embedded->size > 0) {
            auto const* profile = static_cast<unsigned char const*>(embedded->data);
            out.icc_profile.assign(profile, profile + embedded->size);
        } else if (fif == FIF_PNG) {
            out.icc_profile = png_icc_profile(bytes);
        }
    }

    // The conversions to working pixels keep the metadata, but not the
    // background colour.
    RGBQUAD background {};
    bool has_background = FreeImage_GetBackgroundColor(bitmap, &background);
    // FreeImage's PNG reader gives a grey level below 8 bits as it is, and
    // no background at all for a 16-bit picture.
    if (fif == FIF_PNG)
        if (std::optional<png_colour> const stated = png_background(data, size)) {
            background = { stated->blue, stated->green, stated->red, 0 };
            has_background = true;
        }
    FREE_IMAGE_TYPE const type = FreeImage_GetImageType(bitmap);
    if (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 24)
        if (image_freeimage wide = image_freeimage::rows_to_32_bits(bitmap, widen_row))
            pixels.replace_bitmap(std::move(wide));
    if (FIBITMAP* converted = convert_pixel_type(pixels.get_bitmap())) {
        pixels.replace_bitmap(converted);
    } else if (must_convert(type)) {
        out.refusal = image_refusal::damaged;
        out.pixels = image_freeimage();
        return out;
    }
    // Only the working pixels cross to the program; a conversion that found
    // no memory leaves none.
    int const bytes_per_pixel = pixels.bytes_per_pixel();
    if (bytes_per_pixel != 4 && bytes_per_pixel != 8) {
        out.refusal = image_refusal::too_large;
        out.pixels = image_freeimage();
        return out;
    }
    if (fif == FIF_TIFF && tiff_alpha_associated(data, size))
        straighten_alpha(pixels);
    if (has_background)
        FreeImage_SetBackgroundColor(pixels.get_bitmap(), &background);
    return out;
}

} // namespace

// FreeImage's TIFF reader is one of a TIFF's roads, and its giving up is not
// the verdict: it refuses tiles plane by plane, whose pixels libtiff then
// decodes, and says memory failed for a layout it has no bitmap for. Its
// reasons reach the console only with a file refused as damaged or too
// large. The other readers speak as they read.
decoded_image decode_image(
    unsigned char const* data, std::size_t size, int format, uint64_t undefined_rows, bool rows_may_stay)
{
    image_freeimage::init();
    std::optional<freeimage_messages_held> tiff_messages;
    if (format == FIF_TIFF)
        tiff_messages.emplace();
    decoded_image out = decode_with_readers(data, size, format, undefined_rows, rows_may_stay);
    if (tiff_messages && (out.refusal == image_refusal::none || out.refusal == image_refusal::unsupported))
        tiff_messages->drop();
    return out;
}

} // namespace hv
