#pragma once
// What a save did beyond succeeding or failing: why it failed, so that the
// user can be told, and whether the tags went with the pixels.
#include <QString>

namespace hv {

enum class save_failure {
    none,
    // The name has no extension, so no file type follows from it.
    no_extension,
    // The extension names no type that can be written.
    unknown_extension,
    // The name leads to a folder, a device or another thing that is no file.
    not_a_file,
    // The folder takes no new file.
    folder_not_writable,
    // The file is there and the user may not change it.
    file_not_writable,
    // The disk had no room for a step: for the pixels, or for ExifTool's
    // copy of them with the tags.
    disk_full,
    // The system refused a step otherwise: its own words are kept.
    system,
    // The encoder could not write the pixels in this type.
    encoder,
    // ExifTool answered that it could not write the tags into the file
    // (there was room for the pixels but not for its copy with the tags).
    metadata,
    // An image without pixels.
    empty_image,
};

struct save_result {
    save_failure failure = save_failure::none;
    // The system's words, with save_failure::system.
    QString system_error;
    // Whether the tags asked for are in the saved file with the pixels.
    bool metadata_written = false;
};

} // namespace hv
