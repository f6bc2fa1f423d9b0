#pragma once
// Files the tests write as input and read back as output.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failure messages.
void PrintTo(QString const& text, std::ostream* out);

namespace tw_test {

// The file's lines (UTF-8), without the empty piece after the final line end;
// a missing final line end fails the calling test.
QStringList lines_of(QString const& path);

// The whole file (a Qt resource path too); empty when it cannot be opened.
QByteArray file_contents(QString const& path);

// Writes the file; a file not written whole fails the calling test.
void write_text(QString const& path, QByteArray const& text);

// A symbolic link named `name` in `folder` to /dev/full, where every write
// fails as on a full disk; empty when the system has no /dev/full.
QString full_disk_path(QString const& folder, QString const& name);

} // namespace tw_test
