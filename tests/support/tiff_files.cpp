/*
 * Reads and patches SHORT or LONG values in the first directory of a classic TIFF held in memory,
 * in the file's own byte order, and runs libtiff's tiffcp as a separate process. damaged_tiffs
 * finds a sound file's strip or tile offsets and its predictor through tiff_values. It then makes
 * three copies, each damaged by set_tiff_value or garble_piece.
 */
#include "support/tiff_files.h"

#include <QProcess>
#include <tiffio.h>

namespace tw_test {

namespace {

// Reads size bytes at at as an unsigned number; data not starting with "II" is read big-endian, so
// bytes 2A 00 give 42 under II.
uint32_t read_value(QByteArray const& tiff, int at, int size)
{
    bool const little = tiff.startsWith("II");
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | uint8_t(tiff[at + (little ? size - 1 - i : i)]);
    return v;
}

} // namespace

bool tiffcp(QStringList arguments, QString const& from, QString const& to)
{
    QProcess copier;
    // The source and target go after the caller's options; arguments is taken by value, so the
    // caller's list is left unchanged.
    copier.start("tiffcp", arguments << from << to);
    // Waits at most 60 seconds; a crash or a non-zero exit code counts as failure.
    return copier.waitForFinished(60000) && copier.exitStatus() == QProcess::NormalExit && copier.exitCode() == 0;
}

std::vector<tiff_value> tiff_values(QByteArray const& tiff, int tag)
{
    if (tiff.size() < 8)
        return {};
    // The offset of the first directory is the 4-byte value at byte 4 of the 8-byte header.
    int const directory = int(read_value(tiff, 4, 4));
    if (directory + 2 > tiff.size())
        return {};
    int const entries = int(read_value(tiff, directory, 2));
    // Entries are read only while they lie wholly inside the data, so a cut directory yields only
    // its complete entries.
    for (int i = 0; i < entries && directory + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        int const entry = directory + 2 + 12 * i;
        if (int(read_value(tiff, entry, 2)) != tag)
            continue;
        int const type = int(read_value(tiff, entry + 2, 2));
        // The first entry with the tag decides: any other type gives empty, with no further
        // search.
        if (type != 3 && type != 4)
            return {};
        int const size = type == 3 ? 2 : 4;
        int const count = int(read_value(tiff, entry + 4, 4));
        // Values that fit in the 4-byte field are inline: two SHORTs sit in the entry, while three
        // SHORTs are read from the offset it holds.
        int const first = size * count <= 4 ? entry + 8 : int(read_value(tiff, entry + 8, 4));
        std::vector<tiff_value> values;
        // Values running past the end of the data are dropped.
        for (int k = 0; k < count && first + size * (k + 1) <= tiff.size(); ++k)
            values.push_back({ first + size * k, size, read_value(tiff, first + size * k, size) });
        return values;
    }
    return {};
}

void set_tiff_value(QByteArray& tiff, tiff_value const& where, uint32_t value)
{
    bool const little = tiff.startsWith("II");
    for (int i = 0; i < where.size; ++i) {
        // With II the low byte goes first.
        int const shift = 8 * (little ? i : where.size - 1 - i);
        tiff[where.at + i] = char(value >> shift);
    }
}

bool garble_piece(QByteArray& tiff, int offsets_tag, int counts_tag, int piece)
{
    std::vector<tiff_value> const offsets = tiff_values(tiff, offsets_tag);
    std::vector<tiff_value> const counts = tiff_values(tiff, counts_tag);
    if (piece >= int(offsets.size()) || piece >= int(counts.size()))
        return false;
    int const start = int(offsets[size_t(piece)].value);
    int const count = int(counts[size_t(piece)].value);
    if (count < 4 || start + count > tiff.size())
        return false;
    // A piece of 100 bytes at offset 1000 has bytes 1025 to 1074 overwritten with a pattern
    // derived from their position.
    for (int i = start + count / 4; i < start + count * 3 / 4; ++i)
        tiff[i] = char(i * 31);
    return true;
}

std::vector<damaged_tiff> damaged_tiffs(QByteArray const& sound)
{
    // Tile offsets mark a tiled file; otherwise strips are used.
    bool const tiled = !tiff_values(sound, TIFFTAG_TILEOFFSETS).empty();
    int const offsets = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    int const counts = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    std::vector<tiff_value> const pieces = tiff_values(sound, offsets);
    std::vector<tiff_value> const predictor = tiff_values(sound, TIFFTAG_PREDICTOR);
    // The third piece must exist, and there must be exactly one predictor value to overwrite.
    if (pieces.size() < 3 || predictor.size() != 1)
        return {};

    damaged_tiff beyond_end { "a piece beyond the end", sound };
    // The third piece's offset is set 100 bytes past the end of the file.
    set_tiff_value(beyond_end.bytes, pieces[2], uint32_t(sound.size() + 100));
    damaged_tiff overwritten { "a piece overwritten", sound };
    if (!garble_piece(overwritten.bytes, offsets, counts, 2))
        return {};
    damaged_tiff float_predictor { "the floating-point predictor", sound };
    // Only the predictor value changes; the samples stay integers.
    set_tiff_value(float_predictor.bytes, predictor[0], PREDICTOR_FLOATINGPOINT);
    return { beyond_end, overwritten, float_predictor };
}

} // namespace tw_test
