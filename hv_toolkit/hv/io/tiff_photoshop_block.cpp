#include "hv/io/tiff_photoshop_block.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <vector>

namespace hv {

namespace {

constexpr uint16_t photoshop_tag = 34377;
constexpr uint16_t type_byte = 1;
constexpr uint16_t type_undefined = 7;
constexpr int entry_size = 12;

// A TIFF file's numbers in the byte order its header names.
struct byte_order {
    bool big_endian;

    uint16_t u16(unsigned char const* p) const
    {
        return big_endian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(unsigned char const* p) const
    {
        return big_endian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::array<char, 2> bytes(uint16_t v) const
    {
        return big_endian ? std::array<char, 2> { char(v >> 8), char(v) }
                          : std::array<char, 2> { char(v), char(v >> 8) };
    }
};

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
    byte_order const order { big };
    if (order.u16(header + 2) != 42)
        return true;
    qint64 const directory = order.u32(header + 4);
    unsigned char count[2];
    if (!read_exactly(file, directory, count, 2))
        return true;
    std::vector<unsigned char> entries(size_t(order.u16(count)) * entry_size);
    if (entries.empty() || !read_exactly(file, directory + 2, entries.data(), qint64(entries.size())))
        return true;
    for (size_t at = 0; at < entries.size(); at += entry_size) {
        if (order.u16(&entries[at]) != photoshop_tag)
            continue;
        if (order.u16(&entries[at + 2]) != type_undefined)
            return true;
        std::array<char, 2> const type = order.bytes(type_byte);
        bool const written
            = file.seek(directory + 2 + qint64(at) + 2) && file.write(type.data(), 2) == 2 && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    }
    return true;
}

} // namespace hv
