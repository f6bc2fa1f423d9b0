/*
 * Compiles de_DE.UTF-8 once per process with localedef into a static temporary folder and points
 * LOCPATH at it. The scope then switches LC_ALL to it, keeping a heap copy of the previous locale
 * name to restore and free at its end.
 */
#include "support/german_locale.h"

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace tw_test {

namespace {

bool build_locale()
{
    // Both statics live until the process exits; the lambda runs once, so a failure is remembered
    // as well.
    static QTemporaryDir dir;
    static bool const built = [] {
        if (!dir.isValid())
            return false;
        QProcess localedef;
        localedef.start("localedef", { "-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8") });
        if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
            || localedef.exitCode() != 0)
            return false;
        // glibc reads LOCPATH at every setlocale call.
        setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
        return true;
    }();
    return built;
}

} // namespace

german_locale_scope::german_locale_scope()
{
    if (!build_locale())
        return;
    char* const current = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied first.
    char* const copy = current ? strdup(current) : strdup("C");
    // `previous` is set only on success, so after a failed switch active() is false and the
    // destructor restores nothing.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        previous = copy;
    else
        std::free(copy);
}

german_locale_scope::~german_locale_scope()
{
    if (!previous)
        return;
    std::setlocale(LC_ALL, previous);
    std::free(previous);
}

} // namespace tw_test
