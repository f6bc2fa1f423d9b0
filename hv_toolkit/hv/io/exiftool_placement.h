#pragma once
// Whether ExifTool can place a tag given by its name alone. ExifTool writes a
// name into the definitions of its choice, which need not be where the tag was
// read (a BMP's Planes becomes an XMP structure, a camera maker note's
// ColorMode Photoshop's colour mode); a value those cannot take, or a name it
// does not write, it refuses with a warning. Built from the ExifTool the
// program runs (tools/exiftool_placement.pl).
#include <QString>

namespace hv {

// A key with a group ("XMP-exif:GainControl") names its place itself and is
// left to ExifTool; a raw value ("Name#") and an empty one, which deletes the
// tag, are checked by name only.
bool exiftool_places(QString const& key, QString const& value);

} // namespace hv
