#pragma once
// Small image files of the formats FreeImage reads but cannot write, laid out
// by hand (8 x 6 pixels where the format has a size of its own): fuzz seeds,
// and sound files that the loader's own checks must let through.
#include <QByteArray>
#include <initializer_list>
#include <QString>
#include <vector>

namespace tw_test {

struct handmade_image {
    QString name;
    QByteArray bytes;
    // Whether the loader decodes it (the others are formats it refuses).
    bool decodes;
};

std::vector<handmade_image> handmade_images();

// A version 2 PICT file with one pixel opcode, and the broken ones tests make
// of it.
struct pict_layout {
    int width = 8;
    int height = 6;
    // A 32-bit DirectBitsRect of three planes; otherwise an 8-bit
    // PackBitsRect with a colour table of `colours` entries.
    bool direct = false;
    int colours = 4;
    // The indexed picture clipped by a region (PackBitsRgn).
    bool region = false;
    // PackBits rows as stored, without their lengths; when empty, the rows
    // of the pixels pict_colour gives.
    std::vector<QByteArray> rows;
    // Rows the bounds state beyond those stored.
    int missing_rows = 0;
};

QByteArray pict_file(pict_layout const& layout);

// The colour (0xAARRGGBB) of pixel (x, y) in pict_file's own rows.
unsigned pict_colour(pict_layout const& layout, int x, int y);

} // namespace tw_test
