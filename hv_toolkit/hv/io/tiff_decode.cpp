#include "hv/io/tiff_decode.h"

#include "hv/image/image_threaded_process.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace hv {

namespace {

// The file's bytes as libtiff's client interface reads them; every handle
// has its own position.
struct memory_file {
    unsigned char const* data;
    toff_t size;
    toff_t position;
};

tmsize_t read_file(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<memory_file*>(handle);
    if (count <= 0 || file->position >= file->size)
        return 0;
    toff_t const n = std::min<toff_t>(toff_t(count), file->size - file->position);
    std::memcpy(buffer, file->data + file->position, size_t(n));
    file->position += n;
    return tmsize_t(n);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_file(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<memory_file*>(handle);
    toff_t const base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    file->position = base + offset;
    return file->position;
}

int close_nothing(thandle_t) { return 0; }

toff_t file_size(thandle_t handle) { return static_cast<memory_file*>(handle)->size; }

// The strips are read where they lie instead of being copied first; libtiff
// never writes into a mapping it reads from.
int map_file(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<memory_file*>(handle);
    *base = const_cast<unsigned char*>(file->data);
    *size = file->size;
    return 1;
}

void unmap_nothing(thandle_t, void*, toff_t) { }

// The errors libtiff reports on one handle once it is open, while its pixels
// are read. Those of the directory, and warnings, are left to FreeImage's
// reader, which reads the directory again for the metadata.
struct pixel_errors {
    // Whether they also go on to the handlers in place (the console).
    bool pass_on = false;
    bool reading = false;
    bool seen = false;
};

int note_error(TIFF*, void* user, char const*, char const*, va_list)
{
    auto* const errors = static_cast<pixel_errors*>(user);
    if (!errors->reading)
        return 1;
    errors->seen = true;
    return errors->pass_on ? 0 : 1;
}

int keep_quiet(TIFF*, void*, char const*, char const*, va_list) { return 1; }

struct tiff_closer {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using tiff_handle = std::unique_ptr<TIFF, tiff_closer>;

// A handle on the first directory: file and errors must outlive it.
tiff_handle open_tiff(memory_file& file, pixel_errors& errors)
{
    TIFFOpenOptions* const options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options, note_error, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, keep_quiet, nullptr);
    TIFF* const tif = TIFFClientOpenExt("memory", "r", &file, read_file, write_nothing, seek_file, close_nothing,
        file_size, map_file, unmap_nothing, options);
    TIFFOpenOptionsFree(options);
    errors.reading = tif != nullptr;
    return tiff_handle(tif);
}

struct layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rows_per_strip = 0;
    uint16_t samples = 0;
};

// Whether the first directory is a picture FreeImage's reader turns into
// 16-bit RGB or RGBA words by copying the strips' rows as they are.
bool read_layout(TIFF* tif, layout& out)
{
    uint16_t photometric = 0;
    uint16_t bits = 0;
    uint16_t format = 0;
    uint16_t planar = 0;
    if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB
        || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &out.rows_per_strip);
    if (bits != 16 || (out.samples != 3 && out.samples != 4) || format != SAMPLEFORMAT_UINT
        || planar != PLANARCONFIG_CONTIG || out.width == 0 || out.height == 0 || out.rows_per_strip == 0)
        return false;
    out.rows_per_strip = std::min(out.rows_per_strip, out.height);
    return TIFFScanlineSize64(tif) == uint64_t(out.width) * out.samples * 2;
}

// 16-bit R, G, B words (in the other byte order where Swapped), wherever
// they lie, widened to R, G, B, A with an opaque alpha.
template <bool Swapped> void widen_to_rgba(unsigned char const* rgb, uint16_t* rgba, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, rgb += 6, rgba += 4) {
        uint16_t words[3];
        std::memcpy(words, rgb, sizeof words);
        for (int c = 0; c < 3; ++c)
            rgba[c] = Swapped ? __builtin_bswap16(words[c]) : words[c];
        rgba[3] = 0xFFFF;
    }
}

// Rows first to end - 1, which start a strip, through a handle of their own:
// RGBA rows straight into the store, RGB rows widened from a row of their own.
tiff_decode_outcome decode_rows(unsigned char const* bytes, std::size_t size, layout const& l, uint32_t first,
    uint32_t end, image_freeimage const& pixels)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    errors.pass_on = true;
    tiff_handle const tif = open_tiff(file, errors);
    if (!tif)
        return tiff_decode_outcome::not_handled;
    std::vector<uint16_t> rgb(l.samples == 3 ? std::size_t(l.width) * 3 : 0);
    for (uint32_t y = first; y < end; ++y) {
        auto* const row = reinterpret_cast<uint16_t*>(pixels.data_row(int(y)));
        if (TIFFReadScanline(tif.get(), l.samples == 4 ? static_cast<void*>(row) : rgb.data(), y, 0) != 1
            || errors.seen)
            return tiff_decode_outcome::damaged;
        if (l.samples == 3)
            widen_to_rgba<false>(reinterpret_cast<unsigned char const*>(rgb.data()), row, l.width);
    }
    return tiff_decode_outcome::decoded;
}

// The colour a piece's first samples stand for.
enum class colour_kind { grey, white_is_zero, palette, rgb };

// Pictures FreeImage's reader gets wrong or refuses, in 8 or 16-bit unsigned
// samples, in strips or tiles (pieces), interleaved or plane by plane: grey
// or an 8-bit palette, then its first extra sample as alpha; RGB, and RGBA by
// its one extra sample (stated or not), in tiles plane by plane.
struct piece_layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    colour_kind colour = colour_kind::grey;
    // The samples that make the colour; the one after them is the alpha,
    // and a picture without one is opaque.
    uint16_t colour_samples = 1;
    bool has_alpha = false;
    bool tiled = false;
    bool separate = false;
    uint32_t piece_width = 0;
    uint32_t piece_height = 0;
    // A palette's B, G, R.
    std::vector<std::array<uint8_t, 3>> map;

    uint16_t used_samples() const { return uint16_t(colour_samples + (has_alpha ? 1 : 0)); }
    int samples_in_piece() const { return separate ? 1 : samples; }
    uint64_t piece_row_bytes() const { return uint64_t(piece_width) * uint64_t(samples_in_piece()) * (bits / 8); }
    uint32_t piece_rows() const { return uint32_t((uint64_t(height) + piece_height - 1) / piece_height); }
    uint32_t pieces_across() const { return uint32_t((uint64_t(width) + piece_width - 1) / piece_width); }
};

// An 8-bit palette's colours as FreeImage's reader narrows them: 16-bit
// entries scaled to 8 bits, unless none is above 255 (a map its writer kept
// in 8 bits).
bool read_palette(TIFF* tif, std::vector<std::array<uint8_t, 3>>& map)
{
    uint16_t const* red = nullptr;
    uint16_t const* green = nullptr;
    uint16_t const* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        return false;
    // libtiff holds an entry for each of the 256 indices.
    map.resize(256);
    bool const wide = std::any_of(red, red + map.size(), [](uint16_t v) { return v > 255; })
        || std::any_of(green, green + map.size(), [](uint16_t v) { return v > 255; })
        || std::any_of(blue, blue + map.size(), [](uint16_t v) { return v > 255; });
    auto const narrow = [wide](uint16_t v) { return uint8_t(wide ? uint32_t(v) * 255 / 65535 : v); };
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = { narrow(blue[i]), narrow(green[i]), narrow(red[i]) };
    return true;
}

// Whether the first directory is a picture as piece_layout holds it, each
// piece laid out as libtiff decodes it.
bool read_piece_layout(TIFF* tif, piece_layout& out)
{
    uint16_t photometric = 0;
    uint16_t format = 0;
    uint16_t planar = 0;
    uint16_t extra = 0;
    uint16_t const* kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width)
        || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height))
        return false;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    out.tiled = TIFFIsTiled(tif);
    out.separate = planar == PLANARCONFIG_SEPARATE;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        out.colour = photometric == PHOTOMETRIC_MINISWHITE ? colour_kind::white_is_zero : colour_kind::grey;
        out.has_alpha = true;
        if (extra == 0 || out.samples != extra + 1)
            return false;
        break;
    case PHOTOMETRIC_PALETTE:
        out.colour = colour_kind::palette;
        out.has_alpha = true;
        if (out.bits != 8 || extra == 0 || out.samples != extra + 1 || !read_palette(tif, out.map))
            return false;
        break;
    case PHOTOMETRIC_RGB:
        // FreeImage's reader takes RGB in any other layout. A fourth sample
        // the file states no kind for is libtiff's extra sample all the same,
        // and the alpha of the same samples interleaved.
        out.colour = colour_kind::rgb;
        out.colour_samples = 3;
        if (extra == 0 && out.samples == 4)
            extra = 1;
        out.has_alpha = extra == 1;
        if (!out.tiled || !out.separate || extra > 1 || out.samples != 3 + extra)
            return false;
        break;
    default:
        return false;
    }
    if (out.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &out.piece_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &out.piece_height);
    } else {
        out.piece_width = out.width;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &out.piece_height);
        out.piece_height = std::min(out.piece_height, out.height);
    }
    if ((out.bits != 8 && out.bits != 16) || format != SAMPLEFORMAT_UINT || out.width == 0 || out.height == 0
        || out.width > uint32_t(INT32_MAX) || out.height > uint32_t(INT32_MAX) || out.piece_width == 0
        || out.piece_height == 0)
        return false;
    // Anything libtiff would lay out otherwise is left to FreeImage's reader.
    // It opens no file whose strip or tile has no size of its own numbers,
    // so the sizes below are those of the pieces it decodes.
    if (out.tiled)
        return uint64_t(TIFFTileRowSize64(tif)) == out.piece_row_bytes()
            && uint64_t(TIFFTileSize64(tif)) == out.piece_row_bytes() * out.piece_height;
    return uint64_t(TIFFScanlineSize64(tif)) == out.piece_row_bytes();
}

// Sample `sample` of a pixel into its place in the store: 4-byte B, G, R, A
// for 8-bit samples, R, G, B, A words for 16-bit ones. The first colour
// sample makes an opaque picture's alpha.
template <typename Sample>
void put_sample(Sample* pixel, piece_layout const& l, uint16_t sample, Sample value)
{
    constexpr Sample max = std::numeric_limits<Sample>::max();
    constexpr bool bytes = sizeof(Sample) == 1;
    if (sample == l.colour_samples) {
        pixel[3] = value;
        return;
    }
    switch (l.colour) {
    case colour_kind::grey:
        pixel[0] = pixel[1] = pixel[2] = value;
        break;
    case colour_kind::white_is_zero:
        pixel[0] = pixel[1] = pixel[2] = Sample(max - value);
        break;
    case colour_kind::palette:
        if constexpr (bytes) {
            std::array<uint8_t, 3> const& colour = l.map[value];
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
        }
        break;
    case colour_kind::rgb:
        pixel[bytes ? 2 - sample : sample] = value;
        break;
    }
    if (!l.has_alpha && sample == 0)
        pixel[3] = max;
}

// The samples of a piece's pixels into the store: plane p of separate
// planes holds sample p.
template <typename Sample>
void scatter_piece(Sample const* piece, piece_layout const& l, uint32_t x0, uint32_t y0, uint16_t plane,
    image_freeimage const& pixels)
{
    int const step = l.samples_in_piece();
    uint16_t const first = l.separate ? plane : 0;
    uint16_t const end = l.separate ? uint16_t(plane + 1) : l.used_samples();
    auto const x_end = uint32_t(std::min<uint64_t>(l.width, uint64_t(x0) + l.piece_width));
    auto const y_end = uint32_t(std::min<uint64_t>(l.height, uint64_t(y0) + l.piece_height));
    for (uint32_t y = y0; y < y_end; ++y) {
        Sample const* in = piece + std::size_t(y - y0) * l.piece_width * step;
        auto* const out = reinterpret_cast<Sample*>(pixels.data_row(int(y))) + std::size_t(x0) * 4;
        for (uint32_t x = 0; x < x_end - x0; ++x, in += step)
            for (uint16_t sample = first; sample < end; ++sample)
                put_sample(out + std::size_t(x) * 4, l, sample, in[sample - first]);
    }
}

// Piece rows first to end - 1, each plane and piece across, through a handle
// of their own.
tiff_decode_outcome decode_piece_rows(unsigned char const* bytes, std::size_t size, piece_layout const& l,
    uint32_t first, uint32_t end, image_freeimage const& pixels)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    errors.pass_on = true;
    tiff_handle const tif = open_tiff(file, errors);
    if (!tif)
        return tiff_decode_outcome::not_handled;
    tmsize_t const piece_size = tmsize_t(l.piece_row_bytes() * l.piece_height);
    // Left uncleared: only what libtiff decodes into it is read.
    std::unique_ptr<unsigned char[]> const piece(new (std::nothrow) unsigned char[std::size_t(piece_size)]);
    if (!piece)
        return tiff_decode_outcome::not_handled;
    uint16_t const planes = l.separate ? l.used_samples() : 1;
    for (uint32_t row = first; row < end; ++row) {
        uint32_t const y0 = row * l.piece_height;
        // The last strip holds only the rows left.
        tmsize_t const expected
            = tmsize_t(l.piece_row_bytes() * (l.tiled ? l.piece_height : std::min(l.piece_height, l.height - y0)));
        for (uint16_t plane = 0; plane < planes; ++plane)
            for (uint32_t across = 0; across < l.pieces_across(); ++across) {
                uint32_t const x0 = across * l.piece_width;
                tmsize_t const read = l.tiled
                    ? TIFFReadEncodedTile(
                        tif.get(), TIFFComputeTile(tif.get(), x0, y0, 0, plane), piece.get(), piece_size)
                    : TIFFReadEncodedStrip(tif.get(), TIFFComputeStrip(tif.get(), y0, plane), piece.get(), piece_size);
                if (read < expected || errors.seen)
                    return tiff_decode_outcome::damaged;
                if (l.bits == 16)
                    scatter_piece(reinterpret_cast<uint16_t const*>(piece.get()), l, x0, y0, plane, pixels);
                else
                    scatter_piece(piece.get(), l, x0, y0, plane, pixels);
            }
    }
    return tiff_decode_outcome::decoded;
}

// The pixels, decoded in bands on all workers, decode(first, end) writing
// each into them: a band stops at its first failed piece, and none starts
// after one.
tiff_decoded decoded_in_bands(int count, int64_t pixel_count, image_freeimage& pixels,
    std::function<tiff_decode_outcome(int first, int end)> const& decode)
{
    std::atomic<bool> damaged { false };
    std::atomic<bool> unopened { false };
    loops::run_row_bands(count, pixel_count, [&](int first, int end) {
        if (damaged || unopened)
            return;
        tiff_decode_outcome const band = decode(first, end);
        if (band == tiff_decode_outcome::damaged)
            damaged = true;
        else if (band == tiff_decode_outcome::not_handled)
            unopened = true;
    });
    if (damaged)
        return { tiff_decode_outcome::damaged, {} };
    if (unopened)
        return {};
    return { tiff_decode_outcome::decoded, std::move(pixels) };
}

// The kind of a TIFF's first extra sample; -1 when it states none.
int first_extra_sample(unsigned char const* bytes, std::size_t size)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    tiff_handle const tif = open_tiff(file, errors);
    uint16_t count = 0;
    uint16_t const* kinds = nullptr;
    return tif && TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 ? int(kinds[0]) : -1;
}

} // namespace

std::optional<rows_in_file> tiff16_rows_in_file(unsigned char const* bytes, std::size_t size)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    tiff_handle const tif = open_tiff(file, errors);
    layout l;
    uint16_t compression = 0;
    uint16_t fill_order = 0;
    if (!tif || !read_layout(tif.get(), l) || l.samples != 3)
        return std::nullopt;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fill_order);
    uint32_t const strips = TIFFNumberOfStrips(tif.get());
    if (compression != COMPRESSION_NONE || fill_order != FILLORDER_MSB2LSB || strips == 0
        || strips > most_spans_in_file || uint64_t(strips) * l.rows_per_strip < l.height)
        return std::nullopt;
    rows_in_file found;
    found.width = l.width;
    found.height = l.height;
    found.swapped = TIFFIsByteSwapped(tif.get()) != 0;
    uint64_t const row_bytes = uint64_t(l.width) * 6;
    for (uint32_t strip = 0; uint64_t(strip) * l.rows_per_strip < l.height; ++strip) {
        uint32_t const first = strip * l.rows_per_strip;
        uint32_t const rows = std::min(l.rows_per_strip, l.height - first);
        uint64_t const offset = TIFFGetStrileOffset(tif.get(), strip);
        uint64_t const bytes_needed = row_bytes * rows;
        if (TIFFGetStrileByteCount(tif.get(), strip) < bytes_needed || offset > size || size - offset < bytes_needed)
            return std::nullopt;
        found.spans.push_back({ offset, first, rows });
    }
    return found;
}

bool widen_rows_in_file(
    unsigned char const* bytes, std::size_t size, rows_in_file const& rows, unsigned char* first_row, std::size_t pitch)
{
    uint64_t const row_bytes = uint64_t(rows.width) * 6;
    uint64_t next_row = 0;
    for (rows_in_file::span const& span : rows.spans) {
        if (span.first_row != next_row || span.rows == 0 || span.offset > size
            || (size - span.offset) / row_bytes < span.rows)
            return false;
        next_row += span.rows;
    }
    if (next_row != rows.height || rows.height == 0 || pitch < row_bytes / 6 * 8)
        return false;
    loops::run_row_bands(int(rows.spans.size()), int64_t(rows.width) * rows.height, [&](int first, int end) {
        for (int s = first; s < end; ++s) {
            rows_in_file::span const& span = rows.spans[std::size_t(s)];
            for (uint32_t r = 0; r < span.rows; ++r) {
                unsigned char const* const rgb = bytes + span.offset + r * row_bytes;
                auto* const rgba = reinterpret_cast<uint16_t*>(first_row + (span.first_row + r) * pitch);
                if (rows.swapped)
                    widen_to_rgba<true>(rgb, rgba, rows.width);
                else
                    widen_to_rgba<false>(rgb, rgba, rows.width);
            }
        }
    });
    return true;
}

tiff_decoded decode_tiff16(unsigned char const* bytes, std::size_t size)
{
    layout l;
    {
        memory_file file { bytes, toff_t(size), 0 };
        pixel_errors errors;
        tiff_handle const tif = open_tiff(file, errors);
        if (!tif || !read_layout(tif.get(), l))
            return {};
    }
    if (l.width > uint32_t(INT32_MAX) || l.height > uint32_t(INT32_MAX))
        return {};
    image_freeimage pixels = image_freeimage::unfilled(int(l.width), int(l.height), 8);
    if (!pixels)
        return {};

    // A strip is decoded from its start, so bands are whole strips.
    int const strips = int((uint64_t(l.height) + l.rows_per_strip - 1) / l.rows_per_strip);
    return decoded_in_bands(strips, int64_t(l.width) * l.height, pixels, [&](int first_strip, int end_strip) {
        uint32_t const first = uint32_t(first_strip) * l.rows_per_strip;
        uint32_t const end = uint32_t(std::min<uint64_t>(l.height, uint64_t(end_strip) * l.rows_per_strip));
        return decode_rows(bytes, size, l, first, end, pixels);
    });
}

bool tiff_pixels_read_in_full(unsigned char const* bytes, std::size_t size)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    tiff_handle const tif = open_tiff(file, errors);
    if (!tif)
        return false;
    bool const tiled = TIFFIsTiled(tif.get());
    uint32_t const pieces = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    tmsize_t const piece_size = tiled ? TIFFTileSize(tif.get()) : TIFFStripSize(tif.get());
    if (piece_size <= 0)
        return false;
    // Left uncleared: only what libtiff decodes into it is touched.
    std::unique_ptr<unsigned char[]> const piece(new (std::nothrow) unsigned char[std::size_t(piece_size)]);
    if (!piece)
        return false;
    for (uint32_t i = 0; i < pieces && !errors.seen; ++i) {
        tmsize_t const read = tiled ? TIFFReadEncodedTile(tif.get(), i, piece.get(), piece_size)
                                    : TIFFReadEncodedStrip(tif.get(), i, piece.get(), piece_size);
        if (read < 0)
            return false;
    }
    return !errors.seen;
}

tiff_decoded decode_tiff_pieces(unsigned char const* bytes, std::size_t size)
{
    piece_layout l;
    {
        memory_file file { bytes, toff_t(size), 0 };
        pixel_errors errors;
        tiff_handle const tif = open_tiff(file, errors);
        if (!tif || !read_piece_layout(tif.get(), l))
            return {};
    }
    image_freeimage pixels = image_freeimage::unfilled(int(l.width), int(l.height), l.bits / 2);
    if (!pixels)
        return {};

    // Bands of whole piece rows.
    return decoded_in_bands(int(l.piece_rows()), int64_t(l.width) * l.height, pixels,
        [&](int first, int end) { return decode_piece_rows(bytes, size, l, uint32_t(first), uint32_t(end), pixels); });
}

bool tiff_extra_samples_stated(unsigned char const* bytes, std::size_t size)
{
    return first_extra_sample(bytes, size) >= 0;
}

bool tiff_alpha_associated(unsigned char const* bytes, std::size_t size)
{
    return first_extra_sample(bytes, size) == EXTRASAMPLE_ASSOCALPHA;
}

void copy_tiff_profile_and_resolution(unsigned char const* bytes, std::size_t size, FIBITMAP* to)
{
    memory_file file { bytes, toff_t(size), 0 };
    pixel_errors errors;
    tiff_handle const tif = open_tiff(file, errors);
    if (!tif)
        return;
    uint32_t profile_size = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &profile_size, &profile) && profile && profile_size > 0
        && profile_size <= uint32_t(INT32_MAX))
        FreeImage_CreateICCProfile(to, profile, long(profile_size));

    // FreeImage's reader takes a file without a resolution for 300 pixels to
    // the inch, and one without a unit for pixels to the inch.
    float x = 300.0f;
    float y = 300.0f;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y);
    if (unit == RESUNIT_NONE && x > 0.0f && y > 0.0f)
        unit = RESUNIT_INCH;
    if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)
        return;
    // A resolution no unsigned number holds is none.
    auto const dots = [inches = unit == RESUNIT_INCH](float v) {
        double const d = (inches ? double(v) / 0.0254 : double(v) * 100.0) + 0.5;
        return d >= 0.0 && d < 4294967296.0 ? unsigned(d) : 0u;
    };
    FreeImage_SetDotsPerMeterX(to, dots(x));
    FreeImage_SetDotsPerMeterY(to, dots(y));
}

} // namespace hv
