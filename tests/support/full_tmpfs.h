#pragma once
// A small tmpfs mounted for one test and filled to the last byte, where every
// write fails as on a full disk. Mounting needs root; elsewhere the test is
// skipped with the reason.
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
    // Writes a filler file until the file system has no byte left.
    void fill();

private:
    QTemporaryDir folder;
    QString reason;
    bool mounted = false;
};

} // namespace tw_test
