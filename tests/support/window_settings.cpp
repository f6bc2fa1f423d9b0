/*
 * Turns Qt's standard-path test mode on for this object's lifetime and writes starting values to
 * the default settings store at once.
 */
#include "support/window_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace tw_test {

window_settings::window_settings()
{
    QStandardPaths::setTestModeEnabled(true);
}

window_settings::~window_settings()
{
    QStandardPaths::setTestModeEnabled(false);
}

void window_settings::set(QString const& key, QVariant const& value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

} // namespace tw_test
