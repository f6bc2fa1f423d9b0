/*
 * Builds a little-endian DNG in memory in this order: the 8-byte header, 16-bit RGGB mosaic
 * samples taken from synthetic_dng_scene, an optional JPEG preview, the main directory and, with a
 * preview, a second directory for it. Tag values are serialised at once by typed helpers into
 * entry records. The records are sorted by tag and laid out by write_ifd, which puts values longer
 * than four bytes right after their directory. write_synthetic_dng only saves these bytes to a
 * file.
 */
#include "synthetic_dng.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw_test {

namespace {

// Scene values 0...1 scale to 0...4095 samples: 0.60 gives 0.6 * 4095 + 0.5 = 2457.5, truncated to
// 2457.
constexpr int white_level = 4095;

// The field type codes written into each directory entry.
enum tiff_type : uint16_t {
    type_byte = 1,
    type_ascii = 2,
    type_short = 3,
    type_long = 4,
    type_rational = 5,
    type_srational = 10
};

// One directory entry before layout: count is in units of the type, and bytes holds the value
// already serialised little-endian, whatever its length.
struct entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

// Low byte first, matching the "II" byte order the header announces.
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
    entry e { tag, type_short, static_cast<uint32_t>(values.size()), {} };
    for (uint16_t v : values)
        put16(e.bytes, v);
    return e;
}

entry longs(uint16_t tag, std::vector<uint32_t> const& values)
{
    entry e { tag, type_long, static_cast<uint32_t>(values.size()), {} };
    for (uint32_t v : values)
        put32(e.bytes, v);
    return e;
}

entry bytes(uint16_t tag, std::vector<uint8_t> const& values)
{
    return entry { tag, type_byte, static_cast<uint32_t>(values.size()), values };
}

entry ascii(uint16_t tag, const char* text)
{
    // The count includes the terminating NUL and the copy takes it too, so "Halvern" gives count
    // 8.
    entry e { tag, type_ascii, static_cast<uint32_t>(std::strlen(text) + 1), {} };
    e.bytes.assign(text, text + e.count);
    return e;
}

// Rationals with denominator 10000.
entry rationals(uint16_t tag, uint16_t type, std::vector<double> const& values)
{
    entry e { tag, type, static_cast<uint32_t>(values.size()), {} };
    for (double v : values) {
        // Rounds half away from zero; going through int32_t turns negative values into the two's
        // complement bits that SRATIONAL expects, so -1.5372 is stored as -15372/10000.
        put32(e.bytes, static_cast<uint32_t>(static_cast<int32_t>(v * 10000.0 + (v < 0 ? -0.5 : 0.5))));
        put32(e.bytes, 10000);
    }
    return e;
}

// A baseline JPEG of the scene, with an EXIF block holding only the
// orientation when one is asked for.
QByteArray preview_jpeg(dng_options const& options)
{
    QImage img(options.preview_width, options.preview_height, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Each preview pixel samples the full-size scene by integer scaling: with 64x48 and a
            // 32x24 preview, preview pixel (5,3) takes scene pixel (10,6).
            int sx = x * options.width / img.width(), sy = y * options.height / img.height();
            img.setPixel(x, y,
                qRgb(int(synthetic_dng_scene(options, sx, sy, 0) * 255),
                    int(synthetic_dng_scene(options, sx, sy, 1) * 255),
                    int(synthetic_dng_scene(options, sx, sy, 2) * 255)));
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 95);
    // An orientation of 0 or below leaves the JPEG as Qt wrote it.
    if (options.preview_orientation <= 0)
        return jpeg;
    const char exif[] = { '\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12,
        0x01, 3, 0, 1, 0, 0, 0, char(options.preview_orientation), 0, 0, 0, 0, 0, 0, 0 };
    // The APP1 segment goes right after the two-byte start-of-image marker, ahead of all other
    // segments Qt wrote.
    return jpeg.left(2) + QByteArray(exif, sizeof exif) + jpeg.mid(2);
}

} // namespace

double synthetic_dng_scene(dng_options const& options, int x, int y, int channel)
{
    static const double quadrants[4][3] = {
        { 0.60, 0.10, 0.10 }, // top left: red
        { 0.10, 0.60, 0.10 }, // top right: green
        { 0.10, 0.10, 0.60 }, // bottom left: blue
        { 0.30, 0.30, 0.30 }, // bottom right: grey
    };
    // q is 0 top left, 1 top right, 2 bottom left, 3 bottom right; with width 64 the column x = 32
    // already counts as right, so (40, 10) at 64x48 gives 1, green.
    int q = (x >= options.width / 2 ? 1 : 0) + (y >= options.height / 2 ? 2 : 0);
    return quadrants[q][channel];
}

QByteArray synthetic_dng(dng_options const& options)
{
    const int w = options.width, h = options.height;
    std::vector<uint8_t> pixels;
    // Two bytes per sample, so the pixel data always has an even length.
    pixels.reserve(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // RGGB: red at even/even, blue at odd/odd, green elsewhere.
            int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            put16(pixels, static_cast<uint16_t>(synthetic_dng_scene(options, x, y, channel) * white_level + 0.5));
        }

    // Header, pixels, JPEG and then the directories: the directories go last because their offsets
    // to the pixels and the preview are known only once those are placed.
    const uint32_t strip_offset = 8;
    // The CFA pattern {0,1,1,2} is the same RGGB layout the pixel loop writes, and the white level
    // entry is white_level.
    std::vector<entry> entries = {
        longs(254, { 0 }),
        longs(256, { static_cast<uint32_t>(w) }),
        longs(257, { static_cast<uint32_t>(h) }),
        shorts(258, { 16 }),
        shorts(259, { 1 }),
        shorts(262, { 32803 }),
        ascii(271, "Halvern"),
        ascii(272, "Synthetic Sensor"),
        longs(273, { strip_offset }),
        shorts(277, { 1 }),
        longs(278, { static_cast<uint32_t>(h) }),
        longs(279, { static_cast<uint32_t>(pixels.size()) }),
        shorts(284, { 1 }),
        shorts(33421, { 2, 2 }),
        bytes(33422, { 0, 1, 1, 2 }),
        bytes(50706, { 1, 4, 0, 0 }),
        bytes(50707, { 1, 1, 0, 0 }),
        ascii(50708, "Halvern Synthetic Sensor"),
        bytes(50710, { 0, 1, 2 }),
        shorts(50711, { 1 }),
        longs(50717, { white_level }),
        // XYZ (D65) to linear sRGB: the camera sees in sRGB primaries.
        rationals(
            50721, type_srational, { 3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570 }),
        rationals(50728, type_rational, { 1.0, 1.0, 1.0 }),
        shorts(50778, { 21 }),
    };
    // Optional tags are added only when they differ from what the header documents as left out.
    if (options.pixel_aspect != 1)
        entries.push_back(rationals(50718, type_rational, { options.pixel_aspect, 1.0 }));
    if (options.orientation > 0)
        entries.push_back(shorts(274, { static_cast<uint16_t>(options.orientation) }));
    // TIFF wants entries in ascending tag order; without this the optional tags pushed above would
    // sit at the end.
    std::sort(entries.begin(), entries.end(), [](entry const& a, entry const& b) { return a.tag < b.tag; });

    QByteArray jpeg = options.preview ? preview_jpeg(options) : QByteArray();
    // Padded to an even length so that the directory after it starts at an even offset; the
    // padding byte is counted in the preview's byte count below.
    if (jpeg.size() % 2)
        jpeg.append('\0');
    // With the defaults the pixels take 64 * 48 * 2 = 6144 bytes, so jpeg_offset is 6152, and
    // without a preview ifd_offset is 6152 too.
    const uint32_t jpeg_offset = strip_offset + static_cast<uint32_t>(pixels.size());
    const uint32_t ifd_offset = jpeg_offset + static_cast<uint32_t>(jpeg.size());

    std::vector<uint8_t> out = { 'I', 'I', 42, 0 };
    put32(out, ifd_offset);
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), jpeg.begin(), jpeg.end());

    // Writes one IFD at the end of out, its long values right behind it.
    auto write_ifd = [&out](std::vector<entry> const& ifd, bool more) {
        uint32_t const start = static_cast<uint32_t>(out.size());
        // Out-of-line values start after the 2-byte count, 12 bytes per entry and the 4-byte
        // next-directory offset: 25 entries starting at 6152 put them at 6152 + 2 + 300 + 4 =
        // 6458.
        uint32_t data_offset = start + 2 + 12 * static_cast<uint32_t>(ifd.size()) + 4;
        std::vector<uint8_t> data;
        put16(out, static_cast<uint16_t>(ifd.size()));
        for (entry const& e : ifd) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // Values of four bytes or fewer sit in the entry's own value field, left-justified and
            // padded with zeros.
            if (e.bytes.size() <= 4) {
                std::vector<uint8_t> inline_value = e.bytes;
                inline_value.resize(4, 0);
                out.insert(out.end(), inline_value.begin(), inline_value.end());
            } else {
                put32(out, data_offset + static_cast<uint32_t>(data.size()));
                data.insert(data.end(), e.bytes.begin(), e.bytes.end());
                // Each out-of-line value is padded so that the next one starts at an even offset.
                if (data.size() % 2)
                    data.push_back(0);
            }
        }
        // A following directory starts right after this one's value data; 0 ends the chain.
        put32(out, more ? data_offset + static_cast<uint32_t>(data.size()) : 0);
        out.insert(out.end(), data.begin(), data.end());
    };
    // The main directory links on only when a preview directory will follow it.
    write_ifd(entries, options.preview);
    // The preview directory describes the JPEG at jpeg_offset as one strip covering the whole
    // preview.
    if (options.preview)
        write_ifd({ longs(254, { 1 }), longs(256, { static_cast<uint32_t>(options.preview_width) }),
                      longs(257, { static_cast<uint32_t>(options.preview_height) }), shorts(258, { 8, 8, 8 }),
                      shorts(259, { 7 }), shorts(262, { 6 }), longs(273, { jpeg_offset }), shorts(277, { 3 }),
                      longs(278, { static_cast<uint32_t>(options.preview_height) }),
                      longs(279, { static_cast<uint32_t>(jpeg.size()) }), shorts(284, { 1 }) },
            false);
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()));
}

bool write_synthetic_dng(QString const& path, dng_options const& options)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // False when the file cannot be opened or fewer bytes than built are written.
    QByteArray bytes = synthetic_dng(options);
    return file.write(bytes) == bytes.size();
}

} // namespace tw_test
