#include "hv/io/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
bool sync_lost_data(int descriptor)
{
    if (::fsync(descriptor) == 0)
        return false;
    return errno == EIO || errno == ENOSPC || errno == EDQUOT;
}

} // namespace

qint64 atomic_file::checked_file::writeData(char const* data, qint64 length)
{
    qint64 const written = QFile::writeData(data, length);
    // The system's reason is still in errno: nothing ran since the write.
    int const error_number = errno;
    if (written != length)
        owner.fail(save_failure::system, error_number != 0 ? error_number : EIO);
    return written;
}

atomic_file::atomic_file(QString const& destination_)
    : destination(destination_)
    , file(*this)
{
}

void atomic_file::fail(save_failure why, int error_number)
{
    if (failure_ != save_failure::none)
        return;
    // Out of room is one failure whichever write, flush or rename ran into
    // it, and the user is told so in words of their language.
    if (why == save_failure::system && error_number == ENOSPC)
        why = save_failure::disk_full;
    failure_ = why;
    if (why == save_failure::system)
        system_error_ = QString::fromLocal8Bit(std::strerror(error_number));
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
    if (descriptor >= 0 || committed || !temporary.isEmpty())
        return false;
    if (destination.isEmpty() || destination.contains(QChar(0))) {
        fail(save_failure::not_a_file);
        return false;
    }
    destination = followed(destination);
    QByteArray const final_name = QFile::encodeName(destination);
    struct stat existing;
    bool const exists = ::stat(final_name.constData(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        fail(save_failure::system, errno);
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        fail(save_failure::not_a_file);
        return false;
    }
    // Renaming over a file needs only the folder's permission: a file the
    // user made read-only would be replaced where writing into it would fail.
    if (exists && ::access(final_name.constData(), W_OK) != 0) {
        fail(save_failure::file_not_writable);
        return false;
    }

    QFileInfo const info(destination);
    int error_number = 0;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = temporary_name(info);
        descriptor = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error_number = errno;
        if (descriptor < 0 && error_number != EEXIST)
            break;
    }
    if (descriptor < 0) {
        temporary.clear();
        bool const refused = error_number == EACCES || error_number == EPERM || error_number == EROFS;
        fail(refused ? save_failure::folder_not_writable : save_failure::system, error_number);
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
    if (!file.open(descriptor, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        fail(save_failure::system, errno);
        return false;
    }
    return true;
}

bool atomic_file::close()
{
    if (descriptor < 0)
        return failure_ == save_failure::none && !temporary.isEmpty();
    file.close();
    if (sync_lost_data(descriptor))
        fail(save_failure::system, errno);
    if (::close(descriptor) != 0)
        fail(save_failure::system, errno);
    descriptor = -1;
    return failure_ == save_failure::none;
}

bool atomic_file::commit()
{
    if (committed || !close())
        return false;
    QByteArray const from = QFile::encodeName(temporary);
    if (::chmod(from.constData(), mode) != 0
        || std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0) {
        fail(save_failure::system, errno);
        return false;
    }
    committed = true;
    return true;
}

} // namespace hv
