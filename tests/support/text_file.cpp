/*
 * Small file helpers for tests: a text file's UTF-8 lines, a whole file, writing a whole file, and
 * a link to /dev/full for write failures.
 */
#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

void PrintTo(QString const& text, std::ostream* out) { *out << '"' << text.toUtf8().toStdString() << '"'; }

namespace tw_test {

QStringList lines_of(QString const& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // "a\nb\n" splits into "a", "b" and an empty last piece, which is checked and then dropped.
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.back(), QString()) << "the text ends with a line end";
    lines.removeLast();
    return lines;
}

QByteArray file_contents(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_text(QString const& path, QByteArray const& text)
{
    QFile file(path);
    // An ASSERT in a void helper only returns from the helper, and the calling test goes on after
    // it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
}

QString full_disk_path(QString const& folder, QString const& name)
{
    if (!QFile::exists("/dev/full"))
        return {};
    QString const link = QDir(folder).filePath(name);
    // QFile::link does not overwrite an existing entry, so a name already taken gives an empty
    // result.
    return QFile::link("/dev/full", link) ? link : QString();
}

} // namespace tw_test
