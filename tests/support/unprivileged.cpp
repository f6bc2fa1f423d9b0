/*
 * As root, hands a folder tree to nobody and nogroup, forks, drops to that user in the child and
 * runs the body there, polling the child for up to a minute; otherwise runs the body in this
 * process.
 */
#include "support/unprivileged.h"

#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw_test {

namespace {

uid_t const nobody = 65534;
gid_t const nogroup = 65534;

bool hand_over(QString const& folder)
{
    if (::chown(QFile::encodeName(folder).constData(), nobody, nogroup) != 0)
        return false;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (entries.hasNext())
        if (::lchown(QFile::encodeName(entries.next()).constData(), nobody, nogroup) != 0)
            return false;
    return true;
}

} // namespace

bool run_unprivileged(QString const& folder, std::function<bool()> const& body)
{
    if (::geteuid() != 0)
        return body();
    if (!hand_over(folder))
        return false;
    pid_t const child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups first, then gid, then uid: once the uid is dropped the process could no longer
        // change its groups or gid.
        bool const dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0;
        ::_exit(dropped && body() ? 0 : 1);
    }
    // A body that hangs fails instead of holding the test.
    int status = 0;
    // 6000 polls of 10 ms make up the minute.
    for (int waited = 0; waited < 6000; ++waited) {
        pid_t const ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0)
            return false;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

} // namespace tw_test
