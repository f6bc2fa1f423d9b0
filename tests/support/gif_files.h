#pragma once
// GIF files laid out block by block: extension blocks with their data in
// sub-blocks, around a picture of one pixel.
#include <QByteArray>

namespace tw_test {

// An extension block of the label, its data in sub-blocks of up to 255 bytes.
QByteArray gif_extension(unsigned char label, QByteArray const& data);

// A graphic control extension whose transparent colour is index 0.
QByteArray gif_transparent_zero();

// A GIF89a of one pixel of colour 2 of a table of 256 (red, green, blue all
// the index), with `before` between the table and the image and `after`
// between the image and the trailer.
QByteArray gif_with_blocks(QByteArray const& before, QByteArray const& after = {});

// An animation of `frames` frames as ffmpeg writes one: looping, with a
// graphic control extension (a delay) before every frame, each frame the
// image of gif_with_blocks.
QByteArray gif_animation(int frames);

} // namespace tw_test
