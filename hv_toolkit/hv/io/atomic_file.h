#pragma once
// A file written beside its destination under a name of its own and renamed
// over the destination only when every write, the flush and the close
// succeeded: a save that fails leaves the old file as it was and nothing of
// its own behind.
#include "hv/io/save_result.h"

#include <QFile>
#include <QString>

#include <sys/types.h>

namespace hv {

class atomic_file {
public:
    // A link as destination is followed: the file it names is replaced and the
    // link stays.
    explicit atomic_file(QString const& destination);
    // Removes the temporary file unless it was committed.
    ~atomic_file();
    atomic_file(atomic_file const&) = delete;
    atomic_file& operator=(atomic_file const&) = delete;

    // Creates the temporary file, open for reading and writing. False when
    // the path cannot name a file (empty, or holding a NUL character, which
    // the system would cut it at), when it names something other than a
    // regular file, when it names a file the user may not write (refused as
    // Qt's QSaveFile refuses it), or when its folder takes no new file.
    bool open();
    // Unbuffered: a write the system cuts short or refuses fails the file at
    // once, whatever the writer does next (libraries ignore short writes, and
    // a later successful seek clears the device's error).
    QFile& device() { return file; }
    // The temporary file's path, for writers that work on a path of their own
    // once the file is closed.
    QString const& temporary_path() const { return temporary; }

    // Flushes the written bytes to the disk and closes the file; false when
    // any write, the flush or the close failed.
    bool close();
    // Closes the file if still open and renames it over the destination;
    // false (and the temporary file removed) when anything failed.
    bool commit();

    // Why the file failed, once it has; with save_failure::system, the
    // system's words for the first step it refused.
    save_failure failure() const { return failure_; }
    QString const& system_error() const { return system_error_; }

private:
    // Keeps the first failure: the later ones follow from it.
    void fail(save_failure why, int error_number = 0);

    class checked_file : public QFile {
    public:
        explicit checked_file(atomic_file& owner)
            : owner(owner)
        {
        }

    protected:
        qint64 writeData(char const* data, qint64 length) override;

    private:
        atomic_file& owner;
    };

    QString destination;
    QString temporary;
    checked_file file;
    int descriptor = -1;
    mode_t mode = 0;
    save_failure failure_ = save_failure::none;
    QString system_error_;
    bool committed = false;
};

} // namespace hv
