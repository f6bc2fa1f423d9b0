#include "hv/io/exiftool_data.h"

#include <iterator>

namespace hv {

namespace exiftool_data {

namespace {
// Generated at build time from the installed ExifTool by
// tools/exiftool_forbidden_tags.pl.
constexpr std::string_view forbidden_tag_names[] = {
#include "hv/io/exiftool_forbidden_tags.inc"
};
} // namespace

std::vector<std::string_view> const forbidden_tags(std::begin(forbidden_tag_names), std::end(forbidden_tag_names));

std::set<std::string_view> const writable_file_extensions { "360", "3g2", "3gp", "3gp2", "3gpp", "aax", "ai", "ait",
    "apng", "arq", "arw", "avif", "ciff", "cr2", "cr3", "crm", "crw", "cs1", "dcp", "dng", "dr4", "dvb", "eps", "eps2",
    "eps3", "epsf", "erf", "exif", "exv", "f4a", "f4b", "f4p", "f4v", "fff", "flif", "gif", "gpr", "hdp", "heic",
    "heif", "hif", "icc", "icm", "iiq", "ind", "indd", "indt", "insp", "j2k", "jng", "jp2", "jpe", "jpeg", "jpf", "jpg",
    "jpm", "jps", "jpx", "jxl", "jxr", "lrv", "m4a", "m4b", "m4p", "m4v", "mef", "mie", "mng", "mos", "mov", "mp4",
    "mpo", "mqv", "mrw", "nef", "nrw", "orf", "ori", "pbm", "pdf", "pef", "pgm", "png", "ppm", "ps", "ps2", "ps3",
    "psb", "psd", "psdt", "qt", "raf", "raw", "rw2", "rwl", "sr2", "srw", "thm", "tif", "tiff", "vrd", "wdp", "x3f",
    "xmp" };

std::vector<std::string_view> const filesystem_tags { "FileAccessDate", "FileCreateDate", "FileModifyDate" };

} // namespace exiftool_data

} // namespace hv
