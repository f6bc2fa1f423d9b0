#include "hv/io/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {

namespace {

// Links are followed as far as the system would follow them when opening the
// name; a loop ends in a name that is no regular file.
QString followed(QString const& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        QFileInfo const info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

QString random_letters(int count)
{
    static char const letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return text;
}

// Beside the destination, hidden, unguessable, and ending in the
// destination's own name so that tools that go by the suffix see the same
// file type.
QString temporary_name(QFileInfo const& destination)
{
    QString const prefix = QStringLiteral(".tw-") + random_letters(10);
    QString name = prefix + QLatin1Char('-') + destination.fileName();
    if (QFile::encodeName(name).size() > 255)
        name = prefix + QLatin1Char('.') + destination.suffix().left(16);
    return destination.absoluteDir().filePath(name);
}

// A failed sync counts only where it means lost data: file systems that
// cannot sync at all still hold what was written.
bool synced(int descriptor)
{
    if (::fsync(descriptor) == 0)
        return true;
    return errno != EIO && errno != ENOSPC && errno != EDQUOT;
}

} // namespace

atomic_file::atomic_file(QString const& destination_)
    : destination(destination_)
{
}

atomic_file::~atomic_file()
{
    if (descriptor >= 0) {
        file.close();
        ::close(descriptor);
    }
    if (!committed && !temporary.isEmpty())
        ::unlink(QFile::encodeName(temporary).constData());
}

bool atomic_file::open()
{
    if (destination.isEmpty() || destination.contains(QChar(0)) || descriptor >= 0 || committed)
        return false;
    destination = followed(destination);
    QByteArray const final_name = QFile::encodeName(destination);
    struct stat existing;
    bool const exists = ::stat(final_name.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return false;
    if (!exists && errno != ENOENT)
        return false;

    QFileInfo const info(destination);
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = temporary_name(info);
        descriptor = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0) {
        temporary.clear();
        return false;
    }
    // A replaced file keeps its permissions; a new one gets what the umask
    // gives any new file.
    struct stat created;
    if (exists)
        mode = existing.st_mode & 07777;
    else if (::fstat(descriptor, &created) == 0)
        mode = created.st_mode & 07777;
    else
        mode = 0644;
    if (!file.open(descriptor, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        failed = true;
        return false;
    }
    return true;
}

bool atomic_file::close()
{
    if (descriptor < 0)
        return !failed && !temporary.isEmpty();
    if (!file.flush() || file.error() != QFileDevice::NoError)
        failed = true;
    file.close();
    if (!synced(descriptor))
        failed = true;
    if (::close(descriptor) != 0)
        failed = true;
    descriptor = -1;
    return !failed;
}

bool atomic_file::commit()
{
    if (committed)
        return false;
    if (!close())
        return false;
    QByteArray const from = QFile::encodeName(temporary);
    if (::chmod(from.constData(), mode) != 0 || std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0) {
        failed = true;
        return false;
    }
    committed = true;
    return true;
}

} // namespace hv
