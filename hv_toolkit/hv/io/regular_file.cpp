#include "hv/io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {

bool open_regular_file(QFile& file, QString const& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer; the
    // type is checked on what was opened, so no other file can take the
    // name's place between the check and the reading.
    int const descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    int const flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0
        || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

} // namespace hv
