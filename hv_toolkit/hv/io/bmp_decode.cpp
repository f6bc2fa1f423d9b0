#include "hv/io/bmp_decode.h"

#include "hv/image/image_threaded_process.h"
#include "hv/io/bmp_layout.h"
#include "hv/io/byte_order.h"

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace hv {

namespace {

// A channel's values scaled from its mask's width to the full range of the
// stored ones (255 or 65535), to the nearest, as the mask's largest value is
// full intensity; a channel without a mask is the value given for it. Masks
// of up to 16 bits go through a table.
class channel_scale {
public:
    channel_scale(bmp_channel const& c, uint32_t full, uint16_t absent)
        : mask(c.mask)
        , shift(c.shift)
        , largest((uint64_t(1) << c.width) - 1)
        , full(full)
    {
        if (c.width == 0)
            table.assign(1, absent);
        else if (c.width <= 16)
            for (uint64_t v = 0; v <= largest; ++v)
                table.push_back(scaled(v));
    }

    uint16_t operator()(uint32_t pixel) const
    {
        uint32_t const v = (pixel & mask) >> shift;
        return table.empty() ? scaled(v) : table[v];
    }

private:
    uint16_t scaled(uint64_t v) const { return uint16_t((v * full + largest / 2) / largest); }

    uint32_t mask;
    unsigned shift;
    uint64_t largest;
    uint32_t full;
    std::vector<uint16_t> table;
};

struct pixel_scales {
    channel_scale red, green, blue, alpha;
};

pixel_scales scales_of(bmp_layout const& l, uint32_t full)
{
    return { channel_scale(l.channels[0], full, 0), channel_scale(l.channels[1], full, 0),
        channel_scale(l.channels[2], full, 0), channel_scale(l.channels[3], full, uint16_t(full)) };
}

void decode_row_8(unsigned char const* in, int step, pixel_scales const& s, unsigned char* out, int width)
{
    for (int x = 0; x < width; ++x, in += step, out += 4) {
        auto const pixel = uint32_t(read_uint(in, step, false));
        out[FI_RGBA_RED] = uint8_t(s.red(pixel));
        out[FI_RGBA_GREEN] = uint8_t(s.green(pixel));
        out[FI_RGBA_BLUE] = uint8_t(s.blue(pixel));
        out[FI_RGBA_ALPHA] = uint8_t(s.alpha(pixel));
    }
}

void decode_row_16(unsigned char const* in, int step, pixel_scales const& s, unsigned char* out, int width)
{
    auto* words = reinterpret_cast<FIRGBA16*>(out);
    for (int x = 0; x < width; ++x, in += step) {
        auto const pixel = uint32_t(read_uint(in, step, false));
        words[x] = { s.red(pixel), s.green(pixel), s.blue(pixel), s.alpha(pixel) };
    }
}

// Every row is in the file, padding included, as the checks ask.
bool rows_in_file(bmp_layout const& l, std::size_t size)
{
    uint64_t const row = bmp_row_bytes(l.width, l.bits);
    return l.pixels_at <= size && (size - l.pixels_at) / row >= l.height;
}

// A later info header cut to the first version's 40 bytes, and to the colour
// masks after them where the coding has them; an OS/2 2.x header likewise,
// the fields it leaves out zero. Pixels said to start within the header are
// left for FreeImage's reader to refuse.
QByteArray first_version_header(QByteArray const& bytes, bmp_layout const& l)
{
    uint32_t const kept = l.header == bmp_header::windows && l.compression == bmp_bit_field_coding ? 52 : 40;
    if (l.header_bytes == 40 || l.pixels_at < 14 + uint64_t(l.header_bytes))
        return bytes;
    uint32_t const present = std::min(l.header_bytes, kept);
    QByteArray out
        = bytes.left(int(14 + present)) + QByteArray(int(kept - present), '\0') + bytes.mid(int(14 + l.header_bytes));
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    write_uint(data + 2, 4, uint64_t(out.size()), false);
    write_uint(data + 10, 4, l.pixels_at - l.header_bytes + kept, false);
    write_uint(data + 14, 4, 40, false);
    return out;
}

// The offset of the end-of-line code that closes a run-length picture's last
// row, after which FreeImage's reader stops and gives up for want of the
// end-of-bitmap code it reads as the end; 0 where the picture ends
// otherwise. Walked as that reader walks: a run or a copy is cut at the
// row's end, and a move may take it past the row or the picture.
std::size_t last_row_end_of_line(unsigned char const* data, std::size_t size, bmp_layout const& l)
{
    auto const width = int64_t(l.width);
    auto const height = int64_t(l.height);
    int64_t row = 0, column = 0;
    uint64_t at = l.pixels_at;
    while (row < height) {
        if (at > size || size - at < 2)
            return 0;
        unsigned const first = data[at], second = data[at + 1];
        at += 2;
        if (first != 0) {
            if (column > width)
                return 0;
            column += std::min<int64_t>(first, width - column);
            continue;
        }
        switch (second) {
        case 0:
            if (row == height - 1)
                return std::size_t(at - 1);
            ++row;
            column = 0;
            break;
        case 1:
            return 0;
        case 2:
            if (size - at < 2)
                return 0;
            column += data[at];
            row += data[at + 1];
            at += 2;
            break;
        default: {
            if (column > width)
                return 0;
            uint64_t const stored = uint64_t(std::min<int64_t>(second, width - column)) + (second & 1);
            if (size - at < stored)
                return 0;
            at += stored;
            column += second;
            break;
        }
        }
    }
    return 0;
}

} // namespace

bmp_decoded decode_bmp_bit_fields(unsigned char const* bytes, std::size_t size)
{
    bmp_decoded result;
    bmp_layout const l = read_bmp_layout(bytes, size);
    if (!l.bit_fields)
        return result;
    if (!l.masks_sound || l.planes != 1 || !rows_in_file(l, size)) {
        result.outcome = bmp_decode_outcome::damaged;
        return result;
    }
    bool const wide = l.widest > 8;
    result.pixels = image_freeimage::unfilled(int(l.width), int(l.height), wide ? 8 : 4);
    if (!result.pixels) {
        result.outcome = bmp_decode_outcome::no_memory;
        return result;
    }
    pixel_scales const scales = scales_of(l, wide ? 65535 : 255);
    int const step = int(l.bits / 8);
    uint64_t const row_bytes = bmp_row_bytes(l.width, l.bits);
    auto const decode_row = wide ? decode_row_16 : decode_row_8;
    loops::run_row_bands(int(l.height), int64_t(l.width * l.height), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint64_t const row = l.top_down ? uint64_t(y) : l.height - 1 - uint64_t(y);
            decode_row(bytes + l.pixels_at + row * row_bytes, step, scales, result.pixels.data_row(y), int(l.width));
        }
    });
    FIBITMAP* const bitmap = result.pixels.get_bitmap();
    FreeImage_SetDotsPerMeterX(bitmap, l.dots_per_metre_x);
    FreeImage_SetDotsPerMeterY(bitmap, l.dots_per_metre_y);
    result.outcome = bmp_decode_outcome::decoded;
    return result;
}

QByteArray bmp_for_freeimage(QByteArray const& bytes)
{
    bmp_layout const l
        = read_bmp_layout(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size()));
    if (l.header != bmp_header::windows && l.header != bmp_header::os2)
        return bytes;
    QByteArray out = first_version_header(bytes, l);
    if (l.compression == bmp_rle8 && l.bits == 8) {
        auto const* data = reinterpret_cast<unsigned char const*>(out.constData());
        std::size_t const size = std::size_t(out.size());
        if (std::size_t const end = last_row_end_of_line(data, size, read_bmp_layout(data, size)))
            out[int(end)] = 1;
    }
    return out;
}

void bmp_unstated_alpha_made_opaque(unsigned char const* bytes, std::size_t size, FIBITMAP* decoded)
{
    if (!read_bmp_layout(bytes, size).fourth_byte_unstated || FreeImage_GetImageType(decoded) != FIT_BITMAP
        || FreeImage_GetBPP(decoded) != 32)
        return;
    int const width = int(FreeImage_GetWidth(decoded)), height = int(FreeImage_GetHeight(decoded));
    auto const each_row = [&](auto const& visit) {
        loops::run_row_bands(height, int64_t(width) * height, [&](int first, int end) {
            for (int y = first; y < end; ++y)
                visit(FreeImage_GetScanLine(decoded, y) + FI_RGBA_ALPHA);
        });
    };
    std::atomic<bool> used { false };
    each_row([&](BYTE const* alpha) {
        if (used.load(std::memory_order_relaxed))
            return;
        for (int x = 0; x < width; ++x)
            if (alpha[4 * x] != 0) {
                used = true;
                return;
            }
    });
    if (!used)
        each_row([&](BYTE* alpha) {
            for (int x = 0; x < width; ++x)
                alpha[4 * x] = 0xFF;
        });
}

} // namespace hv
