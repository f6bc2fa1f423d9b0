/*
 * Builds GIF byte streams for tests. gif_extension frames data as an extension block.
 * gif_with_blocks places caller blocks around one fixed one-pixel image, after a screen descriptor
 * and a 256-entry grey table. gif_animation uses both to add a looping application extension and a
 * control block before each frame.
 */
#include "support/gif_files.h"

namespace tw_test {

QByteArray gif_extension(unsigned char label, QByteArray const& data)
{
    QByteArray out("\x21", 1);
    out += char(label);
    // Data of 300 bytes becomes a sub-block of 255 and one of 45; empty data gives no sub-block,
    // only the terminator.
    for (int at = 0; at < data.size(); at += 255) {
        QByteArray const piece = data.mid(at, 255);
        out += char(piece.size());
        out += piece;
    }
    return out + QByteArray(1, '\0');
}

QByteArray gif_transparent_zero() { return gif_extension(0xF9, QByteArray("\x01\x00\x00\x00", 4)); }

namespace {

// The image at 0, 0 of 1 x 1; LZW codes of 9 bits: clear, 2, end.
QByteArray const image("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x08\x04\x00\x05\x04\x04\x00", 17);

} // namespace

QByteArray gif_with_blocks(QByteArray const& before, QByteArray const& after)
{
    QByteArray table;
    for (int i = 0; i < 256; ++i)
        table += QByteArray(3, char(i));
    // The screen of 1 x 1 with a table of 256.
    QByteArray const screen("GIF89a\x01\x00\x01\x00\x87\x00\x00", 13);
    return screen + table + before + image + after + QByteArray("\x3B", 1);
}

QByteArray gif_animation(int frames)
{
    QByteArray const loop = gif_extension(0xFF, QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 15));
    QByteArray const control = gif_extension(0xF9, QByteArray("\x04\x04\x00\x00", 4));
    // The first frame is the image gif_with_blocks places itself, so only frames - 1 copies follow
    // it; a count below 1 makes repeated return an empty array.
    return gif_with_blocks(loop + control, (control + image).repeated(frames - 1));
}

} // namespace tw_test
