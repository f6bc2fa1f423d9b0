#pragma once
// ExifTool around the tests: the program's own bridge started before the
// first test, and the real ExifTool writing tags into test files and reading
// what the program wrote.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

// Tags written by the real ExifTool, as a user's camera or editor would;
// false when ExifTool failed.
bool exiftool_write(QString const& path, QStringList const& assignments);

// What the real ExifTool prints for these arguments, as an independent reader
// of a file; a run that does not finish fails the calling test.
QByteArray exiftool_output(QStringList const& arguments);

// The real ExifTool's validation of a file: one line per warning, minor ones
// included and unmarked.
QStringList validation_warnings(QString const& path);

} // namespace tw_test
