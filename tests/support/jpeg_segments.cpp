/*
 * Builds JPEG and JNG test files by having FreeImage encode a generated bitmap, then splicing
 * hand-made segments into its bytes. saved_and_unloaded encodes through a memory stream. be16,
 * be32 and jpeg_segment lay out big-endian fields and markers, which the EXIF helpers stack into
 * directories. jng_with rebuilds a JNG chunk by chunk with png_chunk, so it can insert segments
 * into the JPEG stream.
 */
#include "support/jpeg_segments.h"

#include "support/png_chunks.h"

#include <FreeImage.h>

namespace tw_test {

QByteArray saved_and_unloaded(FIBITMAP* dib, int format, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    // The bitmap is unloaded whether or not saving succeeded; callers must not use dib afterwards.
    FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format), dib, memory, flags);
    FreeImage_Unload(dib);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The bytes are copied out because the stream's buffer goes away with CloseMemory.
    QByteArray out(reinterpret_cast<char const*>(data), int(size));
    FreeImage_CloseMemory(memory);
    return out;
}

QByteArray be16(unsigned v)
{
    char const bytes[] = { char(v >> 8), char(v) };
    return QByteArray(bytes, 2);
}

QByteArray be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

QByteArray jpeg_segment(unsigned marker, QByteArray const& data)
{
    // The length counts itself but not the marker: 10 data bytes give 12.
    return be16(0xFF00 | marker) + be16(unsigned(data.size()) + 2) + data;
}

QByteArray exif_segment(QByteArray const& directories)
{
    // Exif with its two zero bytes, then a big-endian TIFF header whose first directory offset, 8,
    // points right past the header.
    return jpeg_segment(0xE1, QByteArray("Exif\0\0MM\0*", 10) + be32(8) + directories);
}

QByteArray exif_entry(unsigned tag, unsigned type, uint32_t count, QByteArray const& value)
{
    // leftJustified zero-pads values shorter than four bytes and, with its last argument true,
    // cuts longer ones to four.
    return be16(tag) + be16(type) + be32(count) + value.leftJustified(4, '\0', true);
}

QByteArray exif_thumbnail(uint32_t offset, uint32_t size, QByteArray const& thumbnail)
{
    // Offsets count from the TIFF header. The empty directory at 8 takes 6 bytes and links to 14.
    // The one at 14 holds 2 entries of 12 bytes and a zero link, ending at 44. 8 zero bytes then
    // put the thumbnail at 52.
    return exif_segment(be16(0) + be32(14) //
        + be16(2) + exif_entry(0x0201, 4, 1, be32(offset)) + exif_entry(0x0202, 4, 1, be32(size)) + be32(0)
        + QByteArray(8, '\0') + thumbnail);
}

QByteArray flat_picture(int side, int format)
{
    FIBITMAP* dib = FreeImage_Allocate(side, side, 24);
    for (int y = 0; y < side; ++y)
        for (unsigned x = 0; x < FreeImage_GetLine(dib); ++x)
            FreeImage_GetScanLine(dib, y)[x] = 0x80;
    // JPEG is saved with 90 as its quality; other formats use FreeImage's default flags.
    return saved_and_unloaded(dib, format, format == FIF_JPEG ? 90 : 0);
}

QByteArray jng_with(QByteArray const& segments, QByteArray const& after, int piece)
{
    QByteArray const jng = flat_picture(16, FIF_JNG);
    QByteArray out = jng.left(8);
    // Chunks follow the 8-byte signature; each is length, type, data and CRC, hence 12 + length.
    for (int at = 8; at + 12 <= jng.size();) {
        int const length
            = int(uchar(jng[at]) << 24 | uchar(jng[at + 1]) << 16 | uchar(jng[at + 2]) << 8 | uchar(jng[at + 3]));
        QByteArray const type = jng.mid(at + 4, 4);
        QByteArray data = jng.mid(at + 8, length);
        at += 12 + length;
        // Only JDAT data starting with the JPEG start marker is rewritten; every other chunk is
        // re-emitted unchanged, its CRC recomputed over the same bytes.
        if (type != "JDAT" || !data.startsWith("\xFF\xD8")) {
            out += png_chunk(type, data);
            continue;
        }
        data = data.left(2) + segments + data.mid(2) + after;
        // A piece of 0 or less keeps one chunk; piece 100 on 250 bytes gives chunks of 100, 100
        // and 50.
        int const step = piece > 0 ? piece : data.size();
        for (int from = 0; from < data.size(); from += step)
            out += png_chunk("JDAT", data.mid(from, step));
    }
    return out;
}

QByteArray detailed_jpeg(bool grey, QByteArray const& segments, int flags)
{
    FIBITMAP* dib = FreeImage_Allocate(40, 24, grey ? 8 : 24);
    if (grey) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD { BYTE(i), BYTE(i), BYTE(i), 0 };
    }
    for (int y = 0; y < 24; ++y)
        for (unsigned x = 0; x < FreeImage_GetLine(dib); ++x)
            FreeImage_GetScanLine(dib, y)[x] = BYTE(x * 7 + y * 13);
    QByteArray const plain = saved_and_unloaded(dib, FIF_JPEG, flags);
    // The segments go right after the 2-byte start marker.
    return plain.left(2) + segments + plain.mid(2);
}

} // namespace tw_test
