#pragma once
// Settings of a test in a folder of its own: a default-constructed QSettings
// reads and writes there while this object lives, never the user's own.
#include <QTemporaryDir>

namespace tw_test {

class private_settings {
public:
    private_settings();
    bool valid() const { return folder.isValid(); }

private:
    QTemporaryDir folder;
};

} // namespace tw_test
