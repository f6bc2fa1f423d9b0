#pragma once
// TIFF files the tests make: copies by libtiff's own copier, and sound files
// damaged in known ways by rewriting values of their first directory.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tw_test {

// tiffcp with the arguments, from one file to another; whether it succeeded.
bool tiffcp(QStringList arguments, QString const& from, QString const& to);

// One value of a SHORT or LONG entry: where it is in the file, its size in
// bytes and what it holds.
struct tiff_value {
    int at;
    int size;
    uint32_t value;
};

// The values of a tag in the first directory of a classic TIFF of either
// byte order; empty when the tag is not there as SHORT or LONG values.
std::vector<tiff_value> tiff_values(QByteArray const& tiff, int tag);

void set_tiff_value(QByteArray& tiff, tiff_value const& where, uint32_t value);

// The data of the strip or tile `piece` (by the tag pair of offsets and byte
// counts) overwritten in its middle half; false when there is no such piece.
bool garble_piece(QByteArray& tiff, int offsets_tag, int counts_tag, int piece);

struct damaged_tiff {
    char const* damage;
    QByteArray bytes;
};

// A sound file of at least three strips or tiles and with a predictor,
// damaged in the ways libtiff fails on: its third piece said to lie beyond
// the end, that piece's data overwritten, the floating-point predictor on
// its integer samples. Empty for another file.
std::vector<damaged_tiff> damaged_tiffs(QByteArray const& sound);

} // namespace tw_test
