#include "hv/io/regular_file.h"

#include "hv/image/image_freeimage.h"
#include "hv/image/image_threaded_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace hv {

namespace {

// Bytes first to end - 1 of the file into the same place of to, until the
// file ends there; how many were read.
std::size_t read_stretch(int fd, char* to, std::size_t first, std::size_t end)
{
    std::size_t got = first;
    while (got < end) {
        ssize_t const n = ::pread(fd, to + got, end - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got - first;
}

} // namespace

bool open_regular_file(QFile& file, QString const& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer; the
    // type is checked on what was opened, so no other file can take the
    // name's place between the check and the reading.
    int const descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

std::size_t read_in_stretches(int fd, char* to, std::size_t size)
{
    constexpr std::size_t smallest_stretch = std::size_t(8) << 20;
    int const workers = loops::worker_count();
    std::size_t const parts
        = std::min<std::size_t>(std::size_t(workers), std::max<std::size_t>(1, size / smallest_stretch));
    if (parts == 1)
        return read_stretch(fd, to, 0, size);
    std::vector<std::size_t> ends(parts);
    std::vector<std::size_t> got(parts);
    std::vector<std::function<void()>> bands;
    for (std::size_t k = 0; k < parts; ++k) {
        std::size_t const first = size / parts * k;
        ends[k] = k + 1 == parts ? size : size / parts * (k + 1);
        bands.emplace_back([&, k, first] { got[k] = read_stretch(fd, to, first, ends[k]); });
    }
    loops::run_bands(loops::pool<image_freeimage, 0>(workers), bands, int64_t(size));
    std::size_t whole = 0;
    for (std::size_t k = 0; k < parts; ++k) {
        whole += got[k];
        if (whole < ends[k])
            break;
    }
    return whole;
}

} // namespace hv
