/*
 * Decodes a byte buffer with FreeImage, choosing the format by signature and otherwise by the
 * given name. The rows are flipped to top first. Ordinary bitmaps become 32-bit, 16-bit RGB
 * becomes RGBA16, and float RGB or RGBA is converted by hand to RGBA16 through the clamping
 * `float_word`. The bits per pixel reported are those of the decoded image, not of the converted
 * one.
 */
#include "support/freeimage_reading.h"

namespace tw_test {

namespace {

// A 16-bit word of a float sample as the loader makes it: values above 1
// are white, negative ones and NaN black.
WORD float_word(float v) { return !(v > 0.0f) ? 0 : v >= 1.0f ? 65535 : WORD(v * 65535.0f); }

} // namespace

freeimage_read freeimage_reading(QByteArray const& bytes, QString const& name)
{
    // FreeImage_OpenMemory takes a non-const pointer; the stream is only loaded from here.
    FIMEMORY* stream
        = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size()));
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.toUtf8().constData());
    FIBITMAP* decoded = FreeImage_LoadFromMemory(format, stream, format == FIF_JPEG ? JPEG_ACCURATE : 0);
    FreeImage_CloseMemory(stream);
    if (!decoded)
        return {};
    // FreeImage keeps rows bottom first; the flip gives the top-first order the caller expects.
    FreeImage_FlipVertical(decoded);
    FIBITMAP* converted = nullptr;
    switch (FreeImage_GetImageType(decoded)) {
    case FIT_BITMAP:
        converted = FreeImage_ConvertTo32Bits(decoded);
        break;
    case FIT_RGB16:
        converted = FreeImage_ConvertToRGBA16(decoded);
        break;
    case FIT_RGBA16:
        converted = FreeImage_Clone(decoded);
        break;
    case FIT_RGBF:
    case FIT_RGBAF: {
        bool const alpha = FreeImage_GetImageType(decoded) == FIT_RGBAF;
        unsigned const w = FreeImage_GetWidth(decoded), h = FreeImage_GetHeight(decoded);
        converted = FreeImage_AllocateT(FIT_RGBA16, int(w), int(h));
        for (unsigned y = 0; y < h; ++y) {
            auto const* in = reinterpret_cast<float const*>(FreeImage_GetScanLine(decoded, int(y)));
            auto* out = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(converted, int(y)));
            // `in` steps 3 or 4 floats per pixel; without alpha the pixel is opaque (65535). A
            // sample of 0.5 becomes 32767.
            for (unsigned x = 0; x < w; ++x, in += alpha ? 4 : 3)
                out[x] = { float_word(in[0]), float_word(in[1]), float_word(in[2]),
                    alpha ? float_word(in[3]) : WORD(65535) };
        }
        break;
    }
    default: {
        // Other types (e.g. 16-bit grey or single floats) are first scaled linearly to 8 bits,
        // then widened to 32 bits.
        FIBITMAP* standard = FreeImage_ConvertToStandardType(decoded, TRUE);
        converted = FreeImage_ConvertTo32Bits(standard);
        FreeImage_Unload(standard);
        break;
    }
    }
    // This is read before the unload; for an RGB JPEG it is 24 even though the pixels are 32-bit.
    unsigned const bits = FreeImage_GetBPP(decoded);
    FreeImage_Unload(decoded);
    return { converted, bits };
}

} // namespace tw_test
