#pragma once
// The settings of a window test: a private settings folder and Qt's test mode
// for standard paths, so that nothing the window reads or writes is the
// user's own. Values a test starts with are written through `set`.
#include "support/private_settings.h"

#include <QString>
#include <QVariant>

namespace tw_test {

class window_settings {
public:
    window_settings();
    ~window_settings();
    window_settings(window_settings const&) = delete;
    window_settings& operator=(window_settings const&) = delete;

    bool valid() const { return folder.valid(); }
    // Written to the store at once, where a window built afterwards reads it.
    void set(QString const& key, QVariant const& value);

private:
    private_settings folder;
};

} // namespace tw_test
