#include "hv/io/gif_blocks.h"

#include "hv/io/png_chunks.h"

#include <algorithm>
#include <cstring>

namespace hv {

namespace {

constexpr unsigned char image_block = 0x2C;
constexpr unsigned char extension_block = 0x21;
constexpr unsigned char trailer = 0x3B;
constexpr unsigned char graphic_control = 0xF9;

// An extension block from its introducer to the end of its last sub-block.
struct extension {
    uint64_t at = 0;
    uint64_t end = 0;
};

// The bytes of a frame, at the least, for each of the frames and blocks a
// sound file holds: thousands of frames in megabytes.
constexpr uint64_t gif_sound_part_bytes = 256;

// The end of the sub-blocks from `at` on: past the empty one that ends them,
// or the end of the bytes. `unfilled` counts the sub-blocks beyond those
// their bytes need, which encoders fill to 255 bytes but the last.
uint64_t sub_blocks_end(unsigned char const* data, std::size_t size, uint64_t at, uint64_t& unfilled)
{
    uint64_t const from = at;
    uint64_t count = 0;
    while (at < size) {
        unsigned const length = data[at];
        at += 1 + uint64_t(length);
        ++count;
        if (length == 0)
            break;
    }
    uint64_t const end = std::min<uint64_t>(at, size);
    uint64_t const needed = (end - from - count + 254) / 255 + 1;
    unfilled = count > needed ? count - needed : 0;
    return end;
}

struct walked {
    // Where the reader stops: past the trailer, or the end of the bytes.
    uint64_t end = 0;
    bool past_bound = false;
};

// The blocks walked as FreeImage's reader walks them when it opens the file;
// `withheld` is called with each extension block it is not given, in the
// file's order. ExifTool walks every block and sub-block one by one, the
// frames' too: each block counts as a part it walks, with the sub-blocks
// beyond those its bytes need; a frame's graphic control extension counts
// with the frame, as animations have one before every frame.
template <typename Withheld> walked walk(unsigned char const* data, std::size_t size, Withheld&& withheld)
{
    walked out { size, false };
    if (size < 13 || !has_gif_signature(data, size))
        return out;
    uint64_t at = 13;
    if (data[10] & 0x80)
        at += 3u << ((data[10] & 7) + 1);
    metadata_tally tally(size, gif_sound_part_bytes);
    bool& past = out.past_bound;
    uint64_t unfilled = 0;
    while (at < size) {
        unsigned char const block = data[at];
        if (block == trailer) {
            out.end = at + 1;
            return out;
        }
        if (block == image_block) {
            // The descriptor, its colour table and the code size.
            if (size - at < 10)
                return out;
            unsigned char const packed = data[at + 9];
            at += 10 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0) + 1;
            at = sub_blocks_end(data, size, at, unfilled);
            if (!past)
                past = tally.walk(1 + unfilled);
        } else if (block == extension_block) {
            if (size - at < 2)
                return out;
            bool const control = data[at + 1] == graphic_control;
            extension const e { at, sub_blocks_end(data, size, at + 2, unfilled) };
            bool const before_frame = control && e.end < size && data[e.end] == image_block;
            if (!past)
                past = tally.walk((before_frame ? 0 : 1) + unfilled) || tally.add(e.end - e.at, !control);
            if (past && !control)
                withheld(e);
            at = e.end;
        } else {
            // FreeImage's reader gives up on any other block.
            return out;
        }
    }
    return out;
}

} // namespace

bool has_gif_signature(unsigned char const* data, std::size_t size)
{
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

gif_layout read_gif_layout(unsigned char const* data, std::size_t size)
{
    uint64_t withheld = 0;
    walked const blocks = walk(data, size, [&withheld](extension const& e) { withheld += e.end - e.at; });
    return { blocks.past_bound, blocks.end - withheld };
}

QByteArray gif_for_freeimage(QByteArray const& file)
{
    auto const* const data = reinterpret_cast<unsigned char const*>(file.constData());
    std::size_t const size = std::size_t(file.size());
    QByteArray kept;
    uint64_t copied = 0;
    walk(data, size, [&](extension const& e) {
        kept.append(file.constData() + copied, int(e.at - copied));
        copied = e.end;
    });
    if (copied == 0)
        return file;
    kept.append(file.constData() + copied, int(size - copied));
    return kept;
}

} // namespace hv
