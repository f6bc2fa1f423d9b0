#pragma once
// The program's settings file format: Qt's INI syntax, in the same file, for
// text, numbers, booleans and lists of text. Qt decodes every "@Variant(…)"
// value of a section (an image of any size among them) when any key of it is
// read or written; here such a value is never decoded: it reads as absent and
// is written back as it stands.
#include <QSettings>

namespace hv {

// Registered with Qt at the first call.
QSettings::Format settings_format();

// Qt opens the user's settings files at the first QSettings, and opening a
// FIFO waits for a writer for good (a device may block too or never end):
// when such a file, followed through links, is not a regular file, this
// process keeps its settings in a private folder for the session instead and
// leaves the file as it is. Call once before the first QSettings, with the
// organisation and application names set.
void keep_settings_off_special_files();

} // namespace hv
