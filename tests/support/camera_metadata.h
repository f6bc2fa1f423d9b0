#pragma once
// The metadata of a camera's photo laid out by hand: EXIF with an
// orientation, a maker note, and XMP grown past one segment.
#include <QByteArray>

#include <vector>

namespace tw_test {

// Big-endian EXIF as it follows a JPEG's "Exif\0\0" or fills a PNG's eXIf
// chunk: a first directory of the camera's make and the orientation.
QByteArray exif_of_camera(QByteArray const& make, unsigned orientation);

// The same of a Canon camera, with an EXIF directory of its exposure time
// (1/30) and f-number (4.6) and Canon's maker note, whose shot information
// states them as the camera rounded them (1/32, 4.4).
QByteArray exif_of_canon(unsigned orientation);

// A JPEG's XMP segment whose packet points to extended XMP, and the extended
// XMP, of `bytes` bytes, in as many segments as it takes: the shape of a
// photo edited many times, whose list of document ancestors grew.
QByteArray extended_xmp_segments(int bytes);

// A JPEG whose metadata passes the bound, so that its tags are not read: how
// it stands is known only where its EXIF comes first.
struct photo_past_the_bound {
    char const* name;
    QByteArray bytes;
    bool turned;
    char const* make;
};

// EXIF as exif_of_camera makes it, TIFF header and all, in a JPEG segment.
QByteArray whole_exif_segment(QByteArray const& exif);
// As many comment segments as the bound keeps.
QByteArray comments_to_the_bound();

// The fixture of 4,096 comments after the EXIF, the EXIF followed by 8.5 MB
// of extended XMP, and the EXIF past the comments, whose orientation no
// reader is given.
std::vector<photo_past_the_bound> photos_past_the_bound();

} // namespace tw_test
