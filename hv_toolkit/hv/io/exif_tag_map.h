#pragma once
// The metadata of an image file as ExifTool reports it: tag name to printed
// value, ordered by name. Images carry it from loading to saving.
#include <QString>
#include <map>

namespace hv {

using exif_tag_map = std::map<QString, QString>;

} // namespace hv
