#include "support/exiftool_files.h"

#include "hv/io/exiftool.h"

#include <QProcess>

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

} // namespace tw_test
