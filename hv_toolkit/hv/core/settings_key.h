#pragma once
// A settings key carried together with its default value, so that every
// reader of the key agrees on what an unset key means.
#include <QString>
#include <QVariant>

namespace hv {
namespace settings_key {

struct entry {
    QString key;
    QVariant default_value;
};

} // namespace settings_key
} // namespace hv
