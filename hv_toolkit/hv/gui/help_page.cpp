/*
 * Produces the help page from a per-language template. write_help_page picks the language, reads
 * the page and swaps key names with adapt_help_text. It then writes the result into the
 * per-process folder from private_help_folder, and open_help passes that file to the desktop's URL
 * handler. Every failure ends in a logged warning and an empty path, which open_help turns into
 * silence.
 */
#include "hv/gui/help_page.h"

#include "hv/gui/language.h"
#include "hv/gui/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

namespace hv {

namespace {

// One folder per process, made by mkdtemp (mode 0700, never an existing
// path), so no other user can plant or read the page the browser opens; it
// goes with everything in it when the program ends.
QString private_help_folder()
{
    // Made on the first call only; if creation fails, every later call gets an empty path and
    // write_help_page then writes nothing.
    static QTemporaryDir const folder(QDir::tempPath()
        + QStringLiteral("/%1-help-XXXXXX")
              .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char(' '))));
    return folder.isValid() ? folder.path() : QString();
}

} // namespace

key_name_table const& help_key_names_macos()
{
    static key_name_table const table = {
        { QStringLiteral("Ctrl"), QStringLiteral("Cmd") },
        { QStringLiteral("Strg"), QStringLiteral("Cmd") },
        { QStringLiteral("StXrg"), QStringLiteral("Ctrl") },
        { QStringLiteral("CtXrl"), QStringLiteral("Ctrl") },
    };
    return table;
}

key_name_table const& help_key_names_linux()
{
    static key_name_table const table = {
        { QStringLiteral("StXrg"), QStringLiteral("Strg") },
        { QStringLiteral("CtXrl"), QStringLiteral("Ctrl") },
    };
    return table;
}

QString adapt_help_text(QString text, key_name_table const& key_names)
{
    // Each pair replaces every occurrence, case-sensitively, in the text the earlier pairs have
    // already changed.
    for (auto const& name : key_names)
        text.replace(name.first, name.second, Qt::CaseSensitive);
    return text;
}

QString write_help_page(QString const& page_template, key_name_table const& key_names)
{
    QString language = get_language_suffix(QStringLiteral("lang"));
    // Falls back to English when the template has no page for the suffix get_language_suffix
    // returned.
    if (!QFile::exists(page_template.arg(language)))
        language = QStringLiteral("en");
    QFile page(page_template.arg(language));
    if (!page.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open help file for language" << language << "with template" << page_template
                   << "resulting in" << page.fileName();
        return {};
    }
    QByteArray const bytes = page.readAll();
    QString const text
        = adapt_help_text(QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size())), key_names);

    QString const folder = private_help_folder();
    QString const name = QStringLiteral("/%1_help_%2.html")
                             .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char(' ')), language);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no half-written page.
    QSaveFile copy(folder + name);
    QByteArray const utf8 = text.toUtf8();
    if (folder.isEmpty() || !copy.open(QIODevice::WriteOnly) || copy.write(utf8) != utf8.size() || !copy.commit()) {
        qWarning() << "Could not write the help page" << folder + name;
        return {};
    }
    return copy.fileName();
}

void open_help(QString const& page_template, key_name_table const& key_names)
{
    QString const path = write_help_page(page_template, key_names);
    if (path.isEmpty() || QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // Without a program that opens web pages the user still learns where the
    // page is.
    message_box::information(QApplication::activeWindow(), QObject::tr("Help page"),
        QObject::tr("No program to show the help page was found. The page is here:\n%1")
            .arg(QDir::toNativeSeparators(path)),
        QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace hv
