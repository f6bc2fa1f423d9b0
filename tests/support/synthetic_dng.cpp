#include "synthetic_dng.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw_test {

namespace {

constexpr int white_level = 4095;

enum tiff_type : uint16_t { type_byte = 1, type_ascii = 2, type_short = 3, type_long = 4, type_rational = 5,
                            type_srational = 10 };

struct entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

entry shorts(uint16_t tag, std::vector<uint16_t> const& values)
{
    entry e{tag, type_short, static_cast<uint32_t>(values.size()), {}};
    for (uint16_t v : values)
        put16(e.bytes, v);
    return e;
}

entry longs(uint16_t tag, std::vector<uint32_t> const& values)
{
    entry e{tag, type_long, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        put32(e.bytes, v);
    return e;
}

entry bytes(uint16_t tag, std::vector<uint8_t> const& values)
{
    return entry{tag, type_byte, static_cast<uint32_t>(values.size()), values};
}

entry ascii(uint16_t tag, const char* text)
{
    entry e{tag, type_ascii, static_cast<uint32_t>(std::strlen(text) + 1), {}};
    e.bytes.assign(text, text + e.count);
    return e;
}

// Rationals with denominator 10000.
entry rationals(uint16_t tag, uint16_t type, std::vector<double> const& values)
{
    entry e{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (double v : values) {
        put32(e.bytes, static_cast<uint32_t>(static_cast<int32_t>(v * 10000.0 + (v < 0 ? -0.5 : 0.5))));
        put32(e.bytes, 10000);
    }
    return e;
}

} // namespace

double synthetic_dng_scene(dng_options const& options, int x, int y, int channel)
{
    static const double quadrants[4][3] = {
        {0.60, 0.10, 0.10}, // top left: red
        {0.10, 0.60, 0.10}, // top right: green
        {0.10, 0.10, 0.60}, // bottom left: blue
        {0.30, 0.30, 0.30}, // bottom right: grey
    };
    int q = (x >= options.width / 2 ? 1 : 0) + (y >= options.height / 2 ? 2 : 0);
    return quadrants[q][channel];
}

QByteArray synthetic_dng(dng_options const& options)
{
    const int w = options.width, h = options.height;
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // RGGB: red at even/even, blue at odd/odd, green elsewhere.
            int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            put16(pixels, static_cast<uint16_t>(synthetic_dng_scene(options, x, y, channel) * white_level + 0.5));
        }

    const uint32_t strip_offset = 8;
    std::vector<entry> entries = {
        longs(254, {0}),
        longs(256, {static_cast<uint32_t>(w)}),
        longs(257, {static_cast<uint32_t>(h)}),
        shorts(258, {16}),
        shorts(259, {1}),
        shorts(262, {32803}),
        ascii(271, "Halvern"),
        ascii(272, "Synthetic Sensor"),
        longs(273, {strip_offset}),
        shorts(277, {1}),
        longs(278, {static_cast<uint32_t>(h)}),
        longs(279, {static_cast<uint32_t>(pixels.size())}),
        shorts(284, {1}),
        shorts(33421, {2, 2}),
        bytes(33422, {0, 1, 1, 2}),
        bytes(50706, {1, 4, 0, 0}),
        bytes(50707, {1, 1, 0, 0}),
        ascii(50708, "Halvern Synthetic Sensor"),
        bytes(50710, {0, 1, 2}),
        shorts(50711, {1}),
        longs(50717, {white_level}),
        // XYZ (D65) to linear sRGB: the camera sees in sRGB primaries.
        rationals(50721, type_srational,
                  {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570}),
        rationals(50728, type_rational, {1.0, 1.0, 1.0}),
        shorts(50778, {21}),
    };
    if (options.orientation > 0)
        entries.push_back(shorts(274, {static_cast<uint16_t>(options.orientation)}));
    std::sort(entries.begin(), entries.end(), [](entry const& a, entry const& b) { return a.tag < b.tag; });

    const uint32_t ifd_offset = strip_offset + static_cast<uint32_t>(pixels.size());
    const uint32_t ifd_size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    uint32_t data_offset = ifd_offset + ifd_size;

    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put32(out, ifd_offset);
    out.insert(out.end(), pixels.begin(), pixels.end());
    std::vector<uint8_t> data;
    put16(out, static_cast<uint16_t>(entries.size()));
    for (entry const& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.bytes.size() <= 4) {
            std::vector<uint8_t> inline_value = e.bytes;
            inline_value.resize(4, 0);
            out.insert(out.end(), inline_value.begin(), inline_value.end());
        } else {
            put32(out, data_offset + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), e.bytes.begin(), e.bytes.end());
            if (data.size() % 2)
                data.push_back(0);
        }
    }
    put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()));
}

bool write_synthetic_dng(QString const& path, dng_options const& options)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes = synthetic_dng(options);
    return file.write(bytes) == bytes.size();
}

} // namespace tw_test
