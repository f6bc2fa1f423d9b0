#pragma once
// libtiff's own errors and warnings (FreeImage's TIFF road uses the system
// libtiff, whose default handlers print straight to standard error) routed
// through Qt's messages, without the known tag noise of every TIFF
// load.
#include <QString>

namespace hv {

// install true puts the toolkit's handlers in place; false gives libtiff back
// the handlers it had before the first install.
void install_libtiff_message_handlers(bool install);

// The text a libtiff message is shown with ("module: text"), or a null string
// for a message that is dropped.
QString libtiff_message_text(const char* module, QString const& text);

} // namespace hv
