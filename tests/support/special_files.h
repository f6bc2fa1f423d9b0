#pragma once
// Names a user can hand a reader that lead to no regular file.
#include <QString>
#include <QStringList>

namespace tw_test {

// In folder, each name ending in suffix: a FIFO (opening it for reading waits
// for a writer), a link to /dev/zero (which never ends), a folder, and a name
// of nothing at all. A name that cannot be made fails the calling test.
QStringList names_of_no_regular_file(QString const& folder, QString const& suffix);

} // namespace tw_test
