/*
 * Reads the header, the entry count and the entries of a classic TIFF's first directory through
 * QFile. It rewrites only the two-byte type field of the Photoshop entry, in place. A file that is
 * not a classic TIFF, or whose directory cannot be read whole, is left untouched and counts as a
 * success.
 */
#include "hv/io/tiff_photoshop_block.h"

#include "hv/io/byte_order.h"

#include <QFile>

#include <cstdint>
#include <vector>

namespace hv {

namespace {

constexpr uint16_t photoshop_tag = 34377;
constexpr uint16_t type_byte = 1;
constexpr uint16_t type_undefined = 7;
constexpr int entry_size = 12;

// A seek past the end or a short read fails, and the caller takes that as a file with nothing to
// change.
bool read_exactly(QFile& file, qint64 at, unsigned char* into, qint64 size)
{
    return file.seek(at) && file.read(reinterpret_cast<char*>(into), size) == size;
}

} // namespace

bool store_photoshop_block_as_bytes(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    // Anything but a classic TIFF, or a directory that does not fit in the
    // file, holds no entry this can change.
    unsigned char header[8];
    if (!read_exactly(file, 0, header, 8))
        return true;
    bool const little = header[0] == 'I' && header[1] == 'I';
    bool const big = header[0] == 'M' && header[1] == 'M';
    if (!little && !big)
        return true;
    // Only version 42 is handled; BigTIFF is left as it is.
    if (read_uint(header + 2, 2, big) != 42)
        return true;
    auto const directory = qint64(read_uint(header + 4, 4, big));
    unsigned char count[2];
    if (!read_exactly(file, directory, count, 2))
        return true;
    // A directory of no entries gives an empty buffer and leaves the file unchanged.
    std::vector<unsigned char> entries(size_t(read_uint(count, 2, big)) * entry_size);
    if (entries.empty() || !read_exactly(file, directory + 2, entries.data(), qint64(entries.size())))
        return true;
    for (size_t at = 0; at < entries.size(); at += entry_size) {
        if (read_uint(&entries[at], 2, big) != photoshop_tag)
            continue;
        // Only the first Photoshop entry is looked at; any type but UNDEFINED, BYTE included,
        // needs no change.
        if (read_uint(&entries[at + 2], 2, big) != type_undefined)
            return true;
        unsigned char type[2];
        write_uint(type, 2, type_byte, big);
        // The type field lies 2 bytes into the entry, right after the tag.
        bool const written = file.seek(directory + 2 + qint64(at) + 2)
            && file.write(reinterpret_cast<char const*>(type), 2) == 2 && file.flush();
        file.close();
        // Errors from closing show in error(), so success needs both the write and a clean close.
        return written && file.error() == QFileDevice::NoError;
    }
    return true;
}

} // namespace hv
