#pragma once
// A JPEG's application and comment segments as FreeImage's JPEG reader
// parses them (EXIF with its sub-directories, maker notes and thumbnail,
// IPTC, the JFIF extension's thumbnail, XMP, comments), walked within their
// bounds first. That reader trusts the counts and offsets inside them: a
// segment it would read outside of is withheld from it, and the picture
// loads without FreeImage's copy of that segment. Past the metadata bound
// (jpeg_layout.h), none is given to it but a profile's.
#include <QByteArray>

#include <cstddef>

namespace hv {

class pieced_bytes;

// The file as FreeImage's reader and libjpeg may decode it: the same bytes
// without the segments FreeImage's reader would read outside of, and without
// those past the bound.
QByteArray jpeg_for_freeimage(QByteArray const& file);

// A small JPEG of the file's segments whose content FreeImage keeps on a
// bitmap (EXIF, XMP, IPTC, comments, and JFIF for the resolution), in the
// file's order, then a picture of one pixel: FreeImage's reader takes from it,
// without pixels, the metadata it takes from the whole file, and decodes no
// scan of it.
QByteArray jpeg_metadata_stream(QByteArray const& file);

// Whether FreeImage's JPEG reader, decoding a JPEG held inside another file,
// reads only within these bytes and within bounds: a stated size and scans
// the pre-check allows, segments within the bound, every one it parses
// sound.
bool embedded_jpeg_sound(unsigned char const* data, std::size_t size);
// The same for one carried in pieces, read where they lie.
bool embedded_jpeg_sound(pieced_bytes const& data);

} // namespace hv
