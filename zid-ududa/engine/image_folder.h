#pragma once
// Which files the window opens by name: the image types it accepts, and the
// walk through the images of one folder behind the previous and next buttons.
#include <QString>

// True when "*." plus the suffix in lower case is one of the open dialog's
// patterns (camera RAW files are not).
bool is_supported_image_suffix(QString const& suffix);

// The readable image files of the folder (symbolic links left out) sorted by
// name regardless of case; the one after folder/file_name (next) or before it,
// wrapping around at the ends. Empty when folder/file_name is not among them.
QString neighbour_image_path(QString const& folder, QString const& file_name, bool next);
