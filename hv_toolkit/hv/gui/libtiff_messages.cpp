/*
 * Formats libtiff's printf-style errors and warnings into QStrings and sends them to qCritical or
 * qWarning, unless libtiff_message_text drops them as tag noise. install_libtiff_message_handlers
 * saves libtiff's previous handlers once, on its first call, and from then on switches between
 * those and the two handlers here.
 */
#include "hv/gui/libtiff_messages.h"

#include "hv/io/libtiff_error_watch.h"

#include <QDebug>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>

namespace hv {

namespace {

QString format_message(const char* format, va_list arguments)
{
    va_list copy;
    // The length is measured on a copy because a va_list can be read only once, and `arguments` is
    // still needed for the second vsnprintf.
    va_copy(copy, arguments);
    int const size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return {};
    QByteArray text(size, '\0');
    // QByteArray keeps its own terminator after the size chars, so size + 1 lets vsnprintf write
    // all of them: for "abcde", 5 chars plus the null, with nothing cut.
    std::vsnprintf(text.data(), static_cast<size_t>(size) + 1, format, arguments);
    return QString::fromLocal8Bit(text);
}

void error_handler(const char* module, const char* format, va_list arguments)
{
    QString const text = libtiff_message_text(module, format_message(format, arguments));
    if (!text.isNull())
        qCritical().noquote() << text;
}

void warning_handler(const char* module, const char* format, va_list arguments)
{
    QString const text = libtiff_message_text(module, format_message(format, arguments));
    if (!text.isNull())
        qWarning().noquote() << text;
}

TIFFErrorHandler original_error_handler = nullptr;
TIFFErrorHandler original_warning_handler = nullptr;

} // namespace

QString libtiff_message_text(const char* module, QString const& text)
{
    if (libtiff_tag_noise(module, text.toLocal8Bit().constData()))
        return {};
    QString const module_name = module ? QString::fromLocal8Bit(module) : QString();
    return module_name.isEmpty() ? text : module_name + QStringLiteral(": ") + text;
}

void install_libtiff_message_handlers(bool install)
{
    static std::once_flag saved;
    // Setting a null handler returns the one in place; doing this only once keeps a later call
    // from saving the toolkit's own handlers as the originals.
    std::call_once(saved, [] {
        original_error_handler = TIFFSetErrorHandler(nullptr);
        original_warning_handler = TIFFSetWarningHandler(nullptr);
    });
    TIFFSetErrorHandler(install ? &error_handler : original_error_handler);
    TIFFSetWarningHandler(install ? &warning_handler : original_warning_handler);
}

} // namespace hv
