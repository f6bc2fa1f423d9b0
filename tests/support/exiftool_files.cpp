/*
 * Test helpers around two ExifTools: the program's bridge, started and stopped through
 * `hv::exiftool`, and the real ExifTool run through perl as a separate process. The environment
 * and the bounded-writer class only shut down or start the bridge. The other functions parse the
 * real ExifTool's `-args` output, one `-Name=value` line each, into lists or maps.
 */
#include "support/exiftool_files.h"

#include "hv/io/exiftool.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>

namespace tw_test {

// The read is made only to start the bridge; its result is discarded, so the path need not exist.
void exiftool_environment::SetUp() { hv::exiftool::read_tags(QStringLiteral("/nonexistent"), false, false); }

void exiftool_environment::TearDown() { hv::exiftool::shutdown(); }

void let_exiftool_take_its_time()
{
    // Only the current address-space bound is kept; the other two bounds are raised.
    hv::exiftool::set_bounds({ hv::exiftool_bounds().address_space, 600, 600000 });
    hv::exiftool::set_command_timeout(900000);
}

exiftool_writing_at_most::exiftool_writing_at_most(qint64 bytes)
{
    // Shutting down first makes the init below start a fresh ExifTool while the bound is in force.
    hv::exiftool::shutdown();
    // ExifTool started now inherits the bound, and the signal ignored that
    // would otherwise end it at the bound instead of failing its write; this
    // process has neither a moment longer.
    rlimit kept {};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit bound = kept;
    // Only the soft limit is lowered and the hard one is left alone, so the soft limit can be put
    // back at the end.
    bound.rlim_cur = rlim_t(bytes);
    auto const signal_kept = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
    hv::exiftool_worker_init();
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &kept), 0);
    std::signal(SIGXFSZ, signal_kept);
}

// The next use of the bridge then starts an ExifTool without the bound.
exiftool_writing_at_most::~exiftool_writing_at_most() { hv::exiftool::shutdown(); }

bool exiftool_write(QString const& path, QStringList const& assignments)
{
    QProcess process;
    // The `--` makes ExifTool take the path as a file even when it starts with '-'.
    process.start("perl",
        QStringList { "/usr/bin/exiftool", "-overwrite_original", "-q" } + assignments + QStringList { "--", path });
    // A run still going after 60 s counts as a failure, just as a nonzero exit does.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

QByteArray exiftool_output(QStringList const& arguments)
{
    QProcess process;
    process.start("perl", QStringList { "/usr/bin/exiftool" } + arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    // Whatever was printed is returned even after a timeout; the expectation only marks the test
    // failed.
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

std::map<QString, QString> tags_by_group(QString const& path, QStringList const& names)
{
    QStringList arguments { "-args", "-a", "-G1", "-n" };
    for (QString const& name : names)
        arguments << "-" + name;
    std::map<QString, QString> tags;
    for (QString const& line : QString::fromUtf8(exiftool_output(arguments << path)).split('\n', Qt::SkipEmptyParts)) {
        int const equals = line.indexOf('=');
        // "-IFD0:Orientation=1" gives key "IFD0:Orientation" and value "1"; lines without '='
        // after the first character are skipped, and a repeated name keeps its last value.
        if (line.startsWith('-') && equals > 0)
            tags[line.mid(1, equals - 1)] = line.mid(equals + 1).trimmed();
    }
    return tags;
}

} // namespace tw_test
