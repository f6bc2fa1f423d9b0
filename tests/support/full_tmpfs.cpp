/*
 * Mounts a 256 KiB tmpfs over a temporary folder when running as root; otherwise it records why it
 * could not. `fill` writes a filler file until writes fail, then trims it to leave the asked room.
 * `make_read_only` remounts the file system. The destructor detaches the mount before the folder
 * itself is removed.
 */
#include "support/full_tmpfs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace tw_test {

full_tmpfs::full_tmpfs()
{
    // `mounted` stays false here, so the destructor does not try to unmount.
    if (::geteuid() != 0) {
        reason = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    QByteArray const where = QFile::encodeName(folder.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
        reason = QStringLiteral("mounting a tmpfs failed: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted = true;
}

full_tmpfs::~full_tmpfs()
{
    if (mounted)
        ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
}

void full_tmpfs::make_read_only()
{
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs",
                  MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
        0)
        << std::strerror(errno);
}

QString full_tmpfs::path(QString const& name) const { return QDir(folder.path()).filePath(name); }

void full_tmpfs::fill(long room)
{
    int const fd = ::open(QFile::encodeName(path(".filler")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    // Block sizes 4096, 2048, … down to 1 are each written until a write comes up short, so the
    // last partial page is used up too.
    for (size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == ssize_t(size)) {
        }
    off_t const filled = ::lseek(fd, 0, SEEK_END);
    ASSERT_GE(filled, room);
    // Cutting the filler by `room` bytes frees that much, e.g. one page for 4096.
    ASSERT_EQ(::ftruncate(fd, filled - room), 0);
    ::close(fd);
    // Only a completely full file system gets the check that even one byte fails to write.
    if (room > 0)
        return;
    char const one = 'f';
    int const probe = ::open(QFile::encodeName(path(".probe")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(::write(probe, &one, 1), -1) << "the file system has room left";
    ::close(probe);
    ::unlink(QFile::encodeName(path(".probe")).constData());
}

} // namespace tw_test
