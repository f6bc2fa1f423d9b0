/*
 * Lays out small image files byte by byte for loader tests. pict_file writes a version 2 PICT
 * header, one pixel opcode with its pixmap record and, for indexed pictures, a colour table. It
 * then writes PackBits rows from pict_rows unless the layout brings its own. pict_colour gives
 * each generated pixel's expected colour from the same formulas. handmade_images bundles two such
 * PICTs with hand-assembled files of other formats, each flagged with whether the loader decodes
 * it.
 */
#include "support/handmade_images.h"

namespace tw_test {

namespace {

// Writes the low 16 bits of value, high byte first.
void append_word(QByteArray& out, unsigned value)
{
    out.append(char(value >> 8 & 0xFF));
    out.append(char(value & 0xFF));
}

// A big-endian 32-bit value as two words, high word first.
void append_long(QByteArray& out, unsigned value)
{
    append_word(out, value >> 16);
    append_word(out, value & 0xFFFF);
}

// A rectangle as top, left, bottom, right; with top and left 0, bottom is the height and right the
// width.
void append_rect(QByteArray& out, int height, int width)
{
    append_word(out, 0);
    append_word(out, 0);
    append_word(out, unsigned(height));
    append_word(out, unsigned(width));
}

// PackBits: runs of three or more equal bytes as a run packet, the rest as
// literal packets.
QByteArray packbits(QByteArray const& row)
{
    QByteArray out;
    // Offset in out of the open literal packet's count byte, or -1 when none is open.
    int literal = -1;
    for (int i = 0; i < row.size();) {
        int run = 1;
        // Counts equal bytes from i, capped at 128, the longest run one packet holds.
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            // A run of n is stored as the byte 257 - n, read as signed 1 - n; a run of 3 gives
            // 254, that is -2. Row "AAAB" packs as FE 41 00 42.
            out.append(char(257 - run));
            out.append(row[i]);
            // A run closes any literal packet, so the next literal byte opens a new one.
            literal = -1;
            i += run;
            continue;
        }
        // A literal count byte holds length - 1. It starts at -1 and rises once per byte. At 127
        // it covers 128 bytes, so the next byte opens a new packet.
        if (literal < 0 || out.at(literal) == 127) {
            literal = out.size();
            out.append(char(-1));
        }
        out[literal] = char(out[literal] + 1);
        out.append(row[i++]);
    }
    return out;
}

// The index of pixel (x, y) in an indexed picture, in runs of three.
int pict_index(pict_layout const& layout, int x, int y) { return (x / 3 + y) % layout.colours; }

// The colour table's entry `i`, as 8-bit red, green and blue.
unsigned pict_entry(int i)
{
    // Entry 0 is 0x00FF0A and entry 1 is 0x3CCD23; each % 256 keeps a channel within a byte.
    return unsigned(i * 60 % 256) << 16 | unsigned(255 - i * 50 % 256) << 8 | unsigned(i * 25 + 10) % 256;
}

// A direct picture's red, green and blue at (x, y).
unsigned pict_direct(int x, int y) { return unsigned(x * 30 % 256) << 16 | unsigned(y * 40 % 256) << 8 | 0xA0u; }

std::vector<QByteArray> pict_rows(pict_layout const& layout)
{
    std::vector<QByteArray> rows;
    for (int y = 0; y < layout.height; ++y) {
        QByteArray row;
        if (layout.direct) {
            // Direct rows are stored as planes: every red byte of the row, then every green, then
            // every blue, before packing.
            for (int shift : { 16, 8, 0 })
                for (int x = 0; x < layout.width; ++x)
                    row.append(char(pict_direct(x, y) >> shift & 0xFF));
        } else {
            for (int x = 0; x < layout.width; ++x)
                row.append(char(pict_index(layout, x, y)));
            // Indexed rows are padded to an even length, matching the even row_bytes pict_file
            // declares.
            if (row.size() % 2)
                row.append('\0');
        }
        rows.push_back(packbits(row));
    }
    return rows;
}

} // namespace

QByteArray pict_file(pict_layout const& layout)
{
    // The bounds claim missing_rows more rows than the data holds.
    int const height = layout.height + layout.missing_rows;
    // The 512 zero bytes of the PICT file header come before the picture data.
    QByteArray out(512, '\0');
    append_word(out, 0);
    append_rect(out, height, layout.width);
    append_long(out, 0x001102FF);
    append_word(out, 0x0C00);
    append_long(out, 0xFFFE0000);
    append_long(out, 0x00480000);
    append_long(out, 0x00480000);
    append_rect(out, height, layout.width);
    append_long(out, 0);
    append_word(out, 0x0001);
    append_word(out, 10);
    append_rect(out, height, layout.width);

    // Bytes per row before packing: 4 per direct pixel, or the width rounded up to even for
    // indexed; width 7 gives 8.
    int const row_bytes = layout.direct ? layout.width * 4 : (layout.width + 1) / 2 * 2;
    if (layout.direct) {
        append_word(out, 0x009A);
        append_long(out, 0x000000FF);
    } else {
        // The region opcode also needs the region record written after the source and destination
        // rectangles.
        append_word(out, layout.region ? 0x0099 : 0x0098);
    }
    // The top bit marks a pixmap rather than a bitmap; the low bits are the row length.
    append_word(out, 0x8000u | unsigned(row_bytes));
    append_rect(out, height, layout.width);
    // Version, packing, packed size, resolutions, pixel type and size,
    // components and their size, plane bytes, table and reserved.
    append_word(out, 0);
    append_word(out, layout.direct ? 4 : 0);
    append_long(out, 0);
    append_long(out, 0x00480000);
    append_long(out, 0x00480000);
    append_word(out, layout.direct ? 16 : 0);
    append_word(out, layout.direct ? 32 : 8);
    append_word(out, layout.direct ? 3 : 1);
    append_word(out, 8);
    append_long(out, 0);
    append_long(out, 0);
    append_long(out, 0);
    if (!layout.direct) {
        append_long(out, 0);
        append_word(out, 0);
        // The table stores its entry count minus one. Each entry is its index and then 16-bit red,
        // green and blue, each 8-bit level times 257, so 0xFF becomes 0xFFFF.
        append_word(out, unsigned(layout.colours - 1));
        for (int i = 0; i < layout.colours; ++i) {
            unsigned const rgb = pict_entry(i);
            append_word(out, unsigned(i));
            for (int shift : { 16, 8, 0 })
                append_word(out, (rgb >> shift & 0xFF) * 257);
        }
    }
    append_rect(out, height, layout.width);
    append_rect(out, height, layout.width);
    append_word(out, 0);
    // A region of size 10 is only its size word and its bounding rectangle, 2 + 8 bytes.
    if (layout.region) {
        append_word(out, 10);
        append_rect(out, height, layout.width);
    }
    // Each row gets a length prefix, whether it comes from layout.rows or from pict_rows.
    for (QByteArray const& row : layout.rows.empty() ? pict_rows(layout) : layout.rows) {
        // Lengths take a word when rowBytes exceeds 250 and a byte otherwise; the default 8-wide
        // direct picture has rowBytes 32, so a byte.
        if (row_bytes > 250)
            append_word(out, unsigned(row.size()));
        else
            out.append(char(row.size()));
        out += row;
    }
    // Opcodes sit on even offsets, so an odd length gets a pad byte before the end opcode.
    if (out.size() % 2)
        out.append('\0');
    append_word(out, 0x00FF);
    return out;
}

unsigned pict_colour(pict_layout const& layout, int x, int y)
{
    // Adds opaque alpha to the same colours pict_rows encodes, so decoded pixels can be compared
    // one by one.
    return 0xFF000000u | (layout.direct ? pict_direct(x, y) : pict_entry(pict_index(layout, x, y)));
}

std::vector<handmade_image> handmade_images()
{
    auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    };
    // Byte i holds i * 37 truncated, so neighbouring values differ.
    auto pixels = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out.append(char(i * 37));
        return out;
    };
    QByteArray dds = "DDS " + bytes({ 124, 0, 0, 0, 0x07, 0x10, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0 }) + QByteArray(56, '\0')
        + bytes({ 32, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0,
            0, 0, 0 })
        + QByteArray(20, '\0');
    // 144 bytes, three per pixel of 8 x 6; sgi and ras below carry the same amount.
    dds += pixels(8 * 6 * 3);
    QByteArray sgi = bytes({ 0x01, 0xDA, 0, 1, 0, 3, 0, 8, 0, 6, 0, 3, 0, 0, 0, 0, 0, 0, 0, 255 });
    // Zero bytes pad the header to 512 before the pixels.
    sgi += QByteArray(512 - sgi.size(), '\0') + pixels(8 * 6 * 3);
    QByteArray pcx = bytes({ 0x0A, 5, 1, 8, 0, 0, 0, 0, 7, 0, 5, 0, 72, 0, 72, 0 }) + QByteArray(48, '\0')
        + bytes({ 0, 3, 8, 0, 1, 0 });
    // Zero bytes pad the header to 128.
    pcx += QByteArray(128 - pcx.size(), '\0');
    // Eighteen pairs of the same count byte and a value stepping by 11.
    for (int i = 0; i < 6 * 3; ++i)
        pcx += bytes({ 0xC8, i * 11 });
    QByteArray ras = bytes({ 0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 8, 0, 0, 0, 6, 0, 0, 0, 24, 0, 0, 0, 144, 0, 0, 0, 1, 0,
                         0, 0, 0, 0, 0, 0, 0 })
        + pixels(8 * 6 * 3);
    QByteArray iff_body = bytes({ 0, 8, 0, 6, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 1, 1, 0, 8, 0, 6 });
    // BODY's length 0x0480 is the 1152 pixel bytes that follow it.
    QByteArray iff = "ILBMBMHD" + bytes({ 0, 0, 0, 20 }) + iff_body + "BODY" + bytes({ 0, 0, 0x04, 0x80 })
        + pixels(2 * 24 * 6 * 4);
    // The FORM length is taken from the finished chunk list, here 1192 bytes, and only its low two
    // bytes are filled.
    iff = "FORM" + bytes({ 0, 0, (iff.size() >> 8) & 0xFF, iff.size() & 0xFF }) + iff;
    QByteArray xbm = "#define seed_width 8\n#define seed_height 6\nstatic char seed_bits[] = {\n"
                     "0x01, 0x02, 0x04, 0x08, 0x10, 0x20 };\n";
    // Dr. Halo: 8 x 6 grey levels, each row a run and a literal packet, then
    // its end (a zero count and two bytes).
    QByteArray cut = bytes({ 8, 0, 6, 0, 0, 0, 0, 0 });
    for (int y = 0; y < 6; ++y)
        cut += bytes({ 0x84, y * 40, 4 }) + pixels(4) + bytes({ 0, 0, 0 });
    pict_layout direct;
    direct.direct = true;
    // The same opening words as pict_file's header and the same closing 0x00FF word, with no pixel
    // opcode between them.
    QByteArray pict = QByteArray(512, '\0') + bytes({ 0, 0, 0, 0, 0, 0, 0, 6, 0, 8, 0, 0x11, 0x02, 0xFF, 0x0C, 0 })
        + QByteArray(24, '\0') + bytes({ 0, 0xFF });
    return { { "rgb.dds", dds, true }, { "rgb.sgi", sgi, true }, { "grey.pcx", pcx, true }, { "rgb.ras", ras, true },
        { "rgb.iff", iff, true }, { "grey.cut", cut, true }, { "mono.xbm", xbm, false }, { "vector.pict", pict, false },
        { "indexed.pict", pict_file({}), true }, { "direct.pict", pict_file(direct), true } };
}

} // namespace tw_test
