/*
 * Points user-scope native QSettings at the temporary folder, and only when that folder was
 * created.
 */
#include "support/private_settings.h"

#include <QSettings>

namespace tw_test {

private_settings::private_settings()
{
    if (folder.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
}

} // namespace tw_test
