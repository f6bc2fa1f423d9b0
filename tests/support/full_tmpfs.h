#pragma once
// A small tmpfs mounted for one test and filled to the last byte, or nearly,
// where writes fail as on a full disk; or turned read-only, where root's
// writes fail too. Mounting needs root; elsewhere the test is skipped with the
// reason.
#include <QString>
#include <QTemporaryDir>

namespace tw_test {

class full_tmpfs {
public:
    full_tmpfs();
    ~full_tmpfs();
    full_tmpfs(full_tmpfs const&) = delete;
    full_tmpfs& operator=(full_tmpfs const&) = delete;

    // Empty when the file system could not be mounted.
    QString const& skip_reason() const { return reason; }
    QString path(QString const& name) const;
    // Writes a filler file until the file system has no more than `room`
    // bytes left (a multiple of the page size: tmpfs hands out whole pages).
    void fill(long room = 0);
    // Remounts the file system read-only: no file in it can be created or
    // changed, whoever asks.
    void make_read_only();

private:
    QTemporaryDir folder;
    QString reason;
    bool mounted = false;
};

} // namespace tw_test
