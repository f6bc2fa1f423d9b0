/*
 * Assembles PNG byte streams for tests around png_chunk, which frames a type and its data with
 * length and CRC-32. The other functions splice chunks into an existing PNG right after its
 * signature and header chunk, rebuild it as an animation, or wrap it in a one-entry icon
 * directory.
 */
#include "support/png_chunks.h"

#include <zlib.h>

namespace tw_test {

namespace {

QByteArray big_endian(uint32_t value)
{
    char const bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

// The signature and the header chunk.
constexpr int header_end = 8 + 12 + 13;

} // namespace

QByteArray png_chunk(QByteArray const& type, QByteArray const& data)
{
    QByteArray const body = type + data;
    // The CRC covers type and data, not the length.
    return big_endian(uint32_t(data.size())) + body
        + big_endian(uint32_t(crc32(0, reinterpret_cast<Bytef const*>(body.constData()), uInt(body.size()))));
}

QByteArray png_compressed_text(QByteArray const& keyword, QByteArray const& text)
{
    // qCompress puts the length in front of the zlib stream.
    return png_chunk("zTXt", keyword + QByteArray(2, '\0') + qCompress(text, 9).mid(4));
}

QByteArray png_with_chunks(QByteArray const& png, QByteArray const& chunks)
{
    // Assumes the header chunk is the first one and holds 13 bytes, so it ends at byte 33.
    return png.left(header_end) + chunks + png.mid(header_end);
}

QByteArray png_animation(QByteArray const& png, int frames)
{
    auto const read = [&png](int at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16
            | uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    uint32_t sequence = 0;
    // The whole picture, shown for 1/25 s.
    auto const control = [&] {
        // png.mid(16, 8) copies the width and height from the header chunk; the zero offsets put
        // the frame at the origin.
        return png_chunk("fcTL",
            big_endian(sequence++) + png.mid(16, 8) + QByteArray(8, '\0') + big_endian(0x00010019)
                + QByteArray(2, '\0'));
    };
    QByteArray before_data;
    QByteArray data;
    QByteArray after_data;
    for (int at = 8; at + 12 <= png.size();) {
        int const length = int(read(at));
        QByteArray const chunk = png.mid(at, 12 + length);
        // All IDAT data is merged into one stream; chunks before the first IDAT go before the
        // frames, and the others after them, the end chunk included.
        if (chunk.mid(4, 4) == "IDAT")
            data += chunk.mid(8, length);
        else
            (data.isEmpty() ? before_data : after_data) += chunk;
        at += 12 + length;
    }
    // mid(header_end - 8) drops the header chunk png.left already copied. Sequence numbers are 0
    // for the first control chunk, then 1, 2 and on across later control and data pairs.
    QByteArray out = png.left(header_end) + png_chunk("acTL", big_endian(uint32_t(frames)) + big_endian(0))
        + before_data.mid(header_end - 8) + control() + png_chunk("IDAT", data);
    for (int frame = 1; frame < frames; ++frame) {
        out += control();
        // Every further frame repeats the same compressed data after its sequence number.
        out += png_chunk("fdAT", big_endian(sequence++) + data);
    }
    return out + after_data;
}

QByteArray png_in_icon(QByteArray const& png, QByteArray const& after)
{
    // Reserved, icon type, one entry: 16 x 16, no palette, one plane of 32
    // bits, the PNG's size and where it begins (after the 22 bytes).
    QByteArray icon("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
    // Size and offset are little-endian 32-bit; the 14 bytes above plus these 8 make the 22 where
    // the PNG begins.
    for (uint32_t value : { uint32_t(png.size()), uint32_t(22) })
        for (int i = 0; i < 4; ++i)
            icon += char(value >> (8 * i));
    return icon + png + after;
}

} // namespace tw_test
