#pragma once
// Opening a file that the user named for reading, where the name may lead to
// something that is no file: a FIFO blocks whoever opens it until a writer
// comes, and a device such as /dev/zero never ends.
#include <QFile>
#include <QString>

namespace hv {

// Opens `file` read-only on path when it names a regular file (links
// followed); false, with nothing opened, for anything else. Opening never
// blocks, also when the name turns out to be a FIFO.
bool open_regular_file(QFile& file, QString const& path);

} // namespace hv
