#pragma once
// ExifTool around the tests: the program's own bridge started before the
// first test, and the real ExifTool writing tags into test files and reading
// what the program wrote.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>

namespace tw_test {

// Starts the bridge outside any captured output (a child process started
// while gtest captures standard output would inherit the saved descriptor and
// hold the test's output pipe open) and stops it after the last test.
// Register it with testing::AddGlobalTestEnvironment.
class exiftool_environment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Gives ExifTool as much processor time and as late a deadline as a machine
// with every core busy may need, and its callers as long a wait, so that no
// test depends on ExifTool finishing within the program's bounds unless it
// sets bounds of its own. Every test process starts so, and a test that
// shortens the bounds or the wait puts these back.
void let_exiftool_take_its_time();

// The program's bridge with a new ExifTool that may write no file larger
// than `bytes`, as on a disk with room for a picture but not for ExifTool's
// copy of it with its tags: its write past the bound fails as on a full disk.
// Any user may so bound a process. Once this ends, the next ExifTool the
// bridge starts has no such bound.
class exiftool_writing_at_most {
public:
    explicit exiftool_writing_at_most(qint64 bytes);
    ~exiftool_writing_at_most();
    exiftool_writing_at_most(exiftool_writing_at_most const&) = delete;
    exiftool_writing_at_most& operator=(exiftool_writing_at_most const&) = delete;
};

// Tags written by the real ExifTool, as a user's camera or editor would;
// false when ExifTool failed.
bool exiftool_write(QString const& path, QStringList const& assignments);

// What the real ExifTool prints for these arguments, as an independent reader
// of a file; a run that does not finish fails the calling test.
QByteArray exiftool_output(QStringList const& arguments);

// The real ExifTool's validation of a file: one line per warning, minor ones
// included and unmarked.
QStringList validation_warnings(QString const& path);

// The tags the real ExifTool reads in a file, as numbers, each named with its
// group ("IFD0:Orientation"); `names` as ExifTool takes them ("IFD1:all").
std::map<QString, QString> tags_by_group(QString const& path, QStringList const& names);

} // namespace tw_test
