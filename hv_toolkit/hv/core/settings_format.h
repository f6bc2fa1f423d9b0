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

} // namespace hv
