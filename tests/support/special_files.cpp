/*
 * Creates in a folder a FIFO, a symbolic link to /dev/zero and a subfolder, and returns their
 * paths with a fourth path that is never made; failures are gtest expectations, so the test goes
 * on.
 */
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tw_test {

QStringList names_of_no_regular_file(QString const& folder, QString const& suffix)
{
    QDir const dir(folder);
    QString const fifo = dir.filePath("pipe" + suffix);
    QString const zero = dir.filePath("zero" + suffix);
    QString const inner = dir.filePath("folder" + suffix);
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_TRUE(dir.mkdir("folder" + suffix));
    return { fifo, zero, inner, dir.filePath("missing" + suffix) };
}

} // namespace tw_test
