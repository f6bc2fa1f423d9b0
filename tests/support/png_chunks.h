#pragma once
// PNG files laid out chunk by chunk: a chunk with its length and checksum,
// and text chunks compressed as writers compress them.
#include <QByteArray>

namespace tw_test {

// The chunk as a file holds it: length, type, data, checksum.
QByteArray png_chunk(QByteArray const& type, QByteArray const& data);

// A zTXt chunk of the keyword and the text, compressed.
QByteArray png_compressed_text(QByteArray const& keyword, QByteArray const& text);

// The PNG with these chunks right after its header chunk.
QByteArray png_with_chunks(QByteArray const& png, QByteArray const& chunks);

// An animation of `frames` frames of the PNG's picture as ffmpeg writes one:
// an animation control chunk after the header, a frame control chunk before
// the image data, and a frame control and a frame data chunk for every
// further frame.
QByteArray png_animation(QByteArray const& png, int frames);

// An icon whose directory holds one entry, the PNG, followed by `after`.
QByteArray png_in_icon(QByteArray const& png, QByteArray const& after = {});

} // namespace tw_test
