/*
 * Registers itself as the handler for file URLs while it lives, and its open slot records every
 * URL it receives.
 */
#include "support/url_catcher.h"

#include <QDesktopServices>

namespace tw_test {

url_catcher::url_catcher()
{
    QDesktopServices::setUrlHandler("file", this, "open");
}

url_catcher::~url_catcher()
{
    QDesktopServices::unsetUrlHandler("file");
}

void url_catcher::open(QUrl const& url)
{
    opened << url;
}

} // namespace tw_test
