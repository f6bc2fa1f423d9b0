#pragma once
// The toolkit's replacement for Qt's default message output: every qDebug,
// qInfo, qWarning, qCritical and qFatal becomes one prefixed line on standard
// output or standard error (and so reaches the application log).
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

class QMessageLogContext;

namespace hv {

// Called with the prefix, the message as raised and a newline, for every
// message that is printed. Empty unless a host program wants the messages; it
// must be safe to call from several threads at once.
extern std::function<void(QString const&)> log_message_hook;

// Whether a " (file:line, function)" suffix is appended to messages that carry
// that context. Written only by install_qt_message_handler.
extern bool qt_message_context_enabled;

// A fatal message also shows a box while this is true, but only on the GUI
// thread of a running QApplication; tests switch it off, since a modal box
// there could never be closed.
extern std::atomic<bool> fatal_message_box_enabled;

// Installs qt_message_handler (install true) or gives Qt back its own output
// (install false); with_context is stored either way. Installing also routes
// libtiff's errors and warnings through Qt's messages.
void install_qt_message_handler(bool install, bool with_context);

void qt_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message);

// Part of the start-up interface; settings need no redirection here.
void install_qsettings_global_redirect();

} // namespace hv
