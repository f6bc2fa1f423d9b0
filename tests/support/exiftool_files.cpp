#include "support/exiftool_files.h"

#include "hv/io/exiftool.h"

#include <QProcess>
#include <QRegularExpression>

namespace tw_test {

void exiftool_environment::SetUp() { hv::exiftool::read_tags(QStringLiteral("/nonexistent"), false, false); }

void exiftool_environment::TearDown() { hv::exiftool::shutdown(); }

bool exiftool_write(QString const& path, QStringList const& assignments)
{
    QProcess process;
    process.start("perl",
        QStringList { "/usr/bin/exiftool", "-overwrite_original", "-q" } + assignments + QStringList { "--", path });
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

QByteArray exiftool_output(QStringList const& arguments)
{
    QProcess process;
    process.start("perl", QStringList { "/usr/bin/exiftool" } + arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    return process.readAllStandardOutput();
}

QStringList validation_warnings(QString const& path)
{
    QStringList warnings;
    for (QString const& line : QString::fromUtf8(exiftool_output({ "-args", "-validate", "-warning", "-a", path }))
                                   .split('\n', Qt::SkipEmptyParts))
        if (line.startsWith("-Warning="))
            warnings << line.mid(9).remove(QRegularExpression("^\\[minor\\] ")).trimmed();
    return warnings;
}

} // namespace tw_test
