#pragma once
// The chunks of a PNG (and of MNG and JNG, which share its layout) walked
// within their bounds: each chunk's stated length against the bytes that
// follow it, the bytes of image data, and the metadata that libpng and
// ExifTool hold. Both keep the text of every text chunk and inflate a
// compressed chunk whole (libpng up to 8 MB a chunk, ExifTool without any
// limit), in as many chunks as a file holds, and both walk every chunk one by
// one, so what a file may have them hold or walk is bounded in total.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hv {

// The most bytes the metadata of one file takes together once held, each
// part's framing included (an empty part is not free to walk): a PNG's
// chunks, a JPEG's application and comment segments, a GIF's extension
// blocks.
constexpr uint64_t png_metadata_bound = uint64_t(8) << 20;

// The most parts of it that readers keep one by one: ExifTool makes a tag of
// each (4096 take it half a second), libjpeg puts each segment it keeps at
// the end of a list it walks from the start, FreeImage's GIF reader makes a
// tag of each comment. No camera or editor writes more than a few hundred.
constexpr uint64_t png_metadata_most_parts = 4096;

// The most parts of a file, metadata or not, that ExifTool walks one by one
// beyond those its bytes hold at the densest a sound file packs them: it
// takes 1 to 9 microseconds of processor time for each (a sub-block of a
// GIF's data, a PNG chunk), so that 65,536 cost it well under a second, where
// a flood of tiny parts would keep it past its own bound.
constexpr uint64_t walked_most_parts = 65536;

// A file's metadata counted part by part toward both bounds, and every part
// ExifTool walks toward the bound on those.
class metadata_tally {
public:
    // A file of `file_bytes`, of which a sound one holds no more parts than
    // one for each `sound_part_bytes`.
    metadata_tally(uint64_t file_bytes, uint64_t sound_part_bytes)
        : most_walked(walked_most_parts + file_bytes / sound_part_bytes)
    {
    }
    // Counts a part of these bytes, and one more part where the readers keep
    // it one by one; whether the metadata has passed a bound by now.
    bool add(uint64_t part_bytes, bool kept)
    {
        bytes += part_bytes;
        parts += kept ? 1 : 0;
        return past();
    }
    // Counts parts ExifTool walks; whether a bound has been passed by now.
    bool walk(uint64_t count)
    {
        walked += count;
        return past();
    }
    bool past() const
    {
        return bytes > png_metadata_bound || parts > png_metadata_most_parts || walked > most_walked;
    }
    // The bytes left before the bound.
    uint64_t room() const { return bytes < png_metadata_bound ? png_metadata_bound - bytes : 0; }

private:
    uint64_t most_walked;
    uint64_t bytes = 0;
    uint64_t parts = 0;
    uint64_t walked = 0;
};

// Whether the bytes begin with the signature of a PNG, an MNG or a JNG, whose
// chunks ExifTool reads alike.
bool has_png_chunks(unsigned char const* data, std::size_t size);

struct png_layout {
    // Every chunk up to the end chunk lies within the bytes, its checksum
    // included; a file may end before its end chunk.
    bool bounded = false;
    // The data bytes of the image data chunks (IDAT).
    uint64_t image_data = 0;
    // The metadata passes the bound (png_metadata_past_bound).
    bool past_metadata_bound = false;
    // The bytes FreeImage's reader takes in: up to the end of the end chunk
    // (or of the bytes), less the chunks withheld from it.
    uint64_t read = 0;
};

// The chunks after the 8-byte signature, which the caller has checked, up to
// the end chunk: what follows it is no part of the picture.
png_layout read_png_layout(unsigned char const* data, std::size_t size);

// Where the metadata passes the bound: the offset of the chunk that takes the
// total past it, or that is a part more than the most kept or walked (every
// chunk is walked, an animation's frame control chunk together with its
// frame's first data chunk; a sound file's hold a kilobyte or more), 0 when
// all stay within. Counted are every chunk's 12 bytes of length, type and
// checksum, all text (tEXt, zTXt, iTXt), compressed or not, compressed text
// as it inflates, and what ExifTool inflates besides (the profile in iCCP,
// EXIF compressed in eXIf or zxIf); the chunks whose content libpng or
// ExifTool keeps (text, those, and the ancillary chunks libpng reads) are
// parts. In every chunk up to the end of the bytes, as ExifTool reads them.
uint64_t png_metadata_past_bound(unsigned char const* data, std::size_t size);

// An 8-bit colour.
struct png_colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The background colour a PNG's bKGD chunk states, taken as libpng takes it
// (the first sound one before the image data), in 8-bit levels: a grey level
// below 8 bits scaled to 8, a 16-bit level narrowed to the nearest. None for
// a palette picture, whose entry FreeImage's reader looks up itself, and for
// bytes that hold no PNG.
std::optional<png_colour> png_background(unsigned char const* data, std::size_t size);

// The bytes as FreeImage's reader may decode them: a PNG, or an icon whose
// first image is a PNG, without what is withheld from the chunk on where the
// metadata passes the bound: its text chunks, the ancillary chunks libpng
// passes over and image data chunks without data, none of which changes the
// picture. Any other bytes, and a PNG whose metadata stays within the bound,
// are returned as they are.
QByteArray png_for_freeimage(QByteArray const& file);

} // namespace hv
