#pragma once
// Fixed name tables about ExifTool: the tags it reads but cannot write, the
// file types it writes and those it only reads (all three built from the
// ExifTool the program runs), and the file-system date tags.
#include <set>
#include <string_view>
#include <vector>

namespace hv::exiftool_data {

// Unique and in ascending byte order.
extern std::vector<std::string_view> const forbidden_tags;
// Lower case, without the dot.
extern std::set<std::string_view> const writable_file_extensions;
extern std::set<std::string_view> const unwritable_file_extensions;
extern std::vector<std::string_view> const filesystem_tags;

} // namespace hv::exiftool_data
