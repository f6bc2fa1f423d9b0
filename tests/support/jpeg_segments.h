#pragma once
// JPEG segments laid out by hand, EXIF directories among them, and pictures
// of FreeImage's that carry them.
#include <FreeImage.h>
#include <QByteArray>

#include <cstdint>

namespace tw_test {

// The bitmap as FreeImage writes it in `format` with `flags`; the bitmap is
// unloaded.
QByteArray saved_and_unloaded(FIBITMAP* dib, int format, int flags);

QByteArray be16(unsigned v);
QByteArray be32(uint32_t v);

// A marker with its length and data.
QByteArray jpeg_segment(unsigned marker, QByteArray const& data);

// A big-endian EXIF segment; `directories` start at offset 8 of its TIFF
// header, where the first directory is.
QByteArray exif_segment(QByteArray const& directories);

// A directory entry; `value` fills the value field (a value of up to four
// bytes, or an offset).
QByteArray exif_entry(unsigned tag, unsigned type, uint32_t count, QByteArray const& value);

// An EXIF segment whose first directory is empty and whose second one
// places the thumbnail at `offset` with `size` bytes; `thumbnail` follows
// at offset 52.
QByteArray exif_thumbnail(uint32_t offset, uint32_t size, QByteArray const& thumbnail);

// A square picture of FreeImage's in `format` (JPEG, JNG...), flat grey.
QByteArray flat_picture(int side, int format);

// A JNG of FreeImage's whose JPEG data carries `segments` after its start
// marker and `after` past its end, in data chunks of `piece` bytes (one
// chunk when 0).
QByteArray jng_with(QByteArray const& segments, QByteArray const& after = {}, int piece = 0);

// A 40 x 24 JPEG of FreeImage's with fine detail, in colour or grey, with
// `segments` after its start marker.
QByteArray detailed_jpeg(bool grey, QByteArray const& segments = {}, int flags = 90);

} // namespace tw_test
