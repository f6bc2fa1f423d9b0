/*
 * Fills the name tables declared in the header from arrays that are compiled in from generated
 * include files, and adds one fixed list of file-system date tags.
 */
#include "hv/io/exiftool_data.h"

#include <iterator>

namespace hv {

namespace exiftool_data {

namespace {
// Generated at build time from the installed ExifTool by
// tools/exiftool_tables.pl.
constexpr std::string_view forbidden_tag_names[] = {
#include "hv/io/exiftool_forbidden_tags.inc"
};
constexpr std::string_view writable_extension_names[] = {
#include "hv/io/exiftool_writable_extensions.inc"
};
constexpr std::string_view unwritable_extension_names[] = {
#include "hv/io/exiftool_unwritable_extensions.inc"
};
} // namespace

// The vector keeps the included table's order as it stands and does no sorting here.
std::vector<std::string_view> const forbidden_tags(std::begin(forbidden_tag_names), std::end(forbidden_tag_names));

// A std::set sorts the names and drops duplicates, and its lookups match exact strings only.
std::set<std::string_view> const writable_file_extensions(
    std::begin(writable_extension_names), std::end(writable_extension_names));

std::set<std::string_view> const unwritable_file_extensions(
    std::begin(unwritable_extension_names), std::end(unwritable_extension_names));

// Written out by hand, unlike the generated tables above.
std::vector<std::string_view> const filesystem_tags { "FileAccessDate", "FileCreateDate", "FileModifyDate" };

} // namespace exiftool_data

} // namespace hv
