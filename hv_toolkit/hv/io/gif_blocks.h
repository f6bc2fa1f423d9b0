#pragma once
// The blocks of a GIF walked as FreeImage's reader walks them, every frame's
// to the trailer. Its extension blocks count toward the metadata bound of
// png_chunks.h, each whole with its introducer, label and sub-blocks'
// lengths, and all but the graphic control extensions are parts the readers
// keep one by one (FreeImage's reader the place of each comment and
// application extension and a tag of each comment, ExifTool a tag). Past the
// bound, FreeImage's reader is given none of them but the graphic control
// extensions, which hold a frame's transparency.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace hv {

struct gif_layout {
    // The extension blocks pass the bound.
    bool past_metadata_bound = false;
    // The bytes FreeImage's reader takes in: up to the trailer (or the end of
    // the bytes), less the blocks withheld from it.
    uint64_t read_bytes = 0;
};

// Whether the bytes begin with the signature of either version.
bool has_gif_signature(unsigned char const* data, std::size_t size);

gif_layout read_gif_layout(unsigned char const* data, std::size_t size);

// The bytes as FreeImage's reader may decode them: without the extension
// blocks it is not given past the bound. Bytes whose blocks stay within the
// bound are returned as they are.
QByteArray gif_for_freeimage(QByteArray const& file);

} // namespace hv
