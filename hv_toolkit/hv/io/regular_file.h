#pragma once
// Opening a file that the user named for reading, where the name may lead to
// something that is no file: a FIFO blocks whoever opens it until a writer
// comes, and a device such as /dev/zero never ends.
#include <QFile>
#include <QString>

#include <cstddef>

namespace hv {

// Opens `file` read-only on path when it names a regular file (links
// followed); false, with nothing opened, for anything else. Opening never
// blocks, also when the name turns out to be a FIFO.
bool open_regular_file(QFile& file, QString const& path);

// The first size bytes of the file open as fd into to, large files in
// stretches on all workers: copying out of the system's cache and touching
// fresh memory for the first time share the cores. A file that shrank while
// it was read holds what was there, up to the first stretch that came
// short; how many bytes were read.
std::size_t read_in_stretches(int fd, char* to, std::size_t size);

} // namespace hv
