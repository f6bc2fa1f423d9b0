/*
 * Formats each Qt message, prints it with its type's prefix on standard output or standard error,
 * hands it to an optional hook and, for a fatal message, may show a modal box.
 * install_qt_message_handler stores the context flag before registering qt_message_handler with
 * Qt, so the first message already sees it. The handler reads the flag, the hook and the box
 * switch anew on every call. Printing is serialised by a mutex whose lifetime is tracked by a
 * flag, so messages raised late at exit still print, only unlocked.
 */
#include "hv/gui/qt_message_handler.h"

#include "hv/gui/libtiff_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QThread>
#include <cstring>
#include <iostream>
#include <string>

namespace hv {

std::function<void(QString const&)> log_message_hook;
bool qt_message_context_enabled = false;
std::atomic<bool> fatal_message_box_enabled { true };

namespace {

// Messages raised from static destructors after the mutex is gone are still
// printed, only without locking.
std::atomic<bool> console_mutex_alive { false };

struct console_mutex_holder {
    console_mutex_holder() { console_mutex_alive = true; }
    ~console_mutex_holder() { console_mutex_alive = false; }
    QMutex mutex;
};

QMutex* console_mutex()
{
    // Built on the first call; once it has been destroyed at exit, the null return tells the
    // caller to print without locking.
    static console_mutex_holder holder;
    return console_mutex_alive ? &holder.mutex : nullptr;
}

struct message_kind {
    QtMsgType type;
    const char* prefix;
    std::ostream* stream;
};

// Messages of any other type are neither printed nor handed to the hook.
message_kind const* kind_of(QtMsgType type)
{
    // Debug, info and warning lines go to standard output, critical and fatal ones to standard
    // error.
    static message_kind const kinds[] = {
        { QtDebugMsg, "Debug: ", &std::cout },
        { QtInfoMsg, "Info: ", &std::cout },
        { QtWarningMsg, "Warning: ", &std::cout },
        { QtCriticalMsg, "Critical: ", &std::cerr },
        { QtFatalMsg, "Fatal: ", &std::cerr },
    };
    for (message_kind const& kind : kinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// A modal box needs the GUI thread of a widget application; anywhere else Qt
// would abort before the message is seen.
bool may_show_fatal_box()
{
    auto* const app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return fatal_message_box_enabled && app && QThread::currentThread() == app->thread();
}

} // namespace

void install_qt_message_handler(bool install, bool with_context)
{
    qt_message_context_enabled = with_context;
    qInstallMessageHandler(install ? &qt_message_handler : nullptr);
    install_libtiff_message_handlers(install);
}

void qt_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    // This exact libpng warning is dropped before anything else: it is neither printed, nor passed
    // to the hook, nor shown in a box.
    if (message == QLatin1String("libpng warning: iCCP: known incorrect sRGB profile"))
        return;
    message_kind const* const kind = kind_of(type);
    if (!kind)
        return;

    QByteArray const formatted = qFormatLogMessage(type, context, message).toUtf8();
    // strnlen stops at the first NUL byte, so a message with an embedded zero is printed only up
    // to it.
    std::string text(formatted.constData(), ::strnlen(formatted.constData(), formatted.size()));
    // The suffix and Qt's message pattern reach only the printed line; the hook gets the raw
    // message with the prefix.
    if (qt_message_context_enabled && context.file && context.function)
        text += std::string(" (") + context.file + ":" + std::to_string(context.line) + ", " + context.function + ")";

    if (log_message_hook)
        log_message_hook(QString::fromLatin1(kind->prefix) + message + QLatin1Char('\n'));

    {
        QMutex* const mutex = console_mutex();
        if (mutex)
            mutex->lock();
        *kind->stream << kind->prefix << text << std::endl;
        kind->stream->flush();
        if (mutex)
            mutex->unlock();
    }

    // The box is shown before Qt ends the program for a fatal message, and only where
    // may_show_fatal_box allows it.
    if (type == QtFatalMsg && may_show_fatal_box()) {
        QMessageBox::critical(nullptr, QObject::tr("Fatal error"),
            QObject::tr("%1 encountered a fatal error and must be terminated:\n%2")
                .arg(QGuiApplication::applicationDisplayName(), message),
            QMessageBox::Ok, QMessageBox::NoButton);
    }
}

void install_qsettings_global_redirect() { }

} // namespace hv
