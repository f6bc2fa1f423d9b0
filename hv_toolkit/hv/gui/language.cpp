/*
 * Maps locales to two-letter codes and decides which language the interface uses.
 * get_language_suffix reads the stored choice from QSettings. With nothing stored, it falls back
 * to the system language if that one is supported, and to English otherwise.
 * ask_for_application_restart_if_language_changed compares that result for the "lang" key with the
 * language in use and quits if the user answers No.
 */
#include "hv/gui/language.h"

#include "hv/gui/message_box.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

namespace hv {

QList<QLocale> const supported_languages = {
    QLocale(QLocale::German, QLocale::AnyCountry),
    QLocale(QLocale::English, QLocale::AnyCountry),
};

QMap<QLocale::Language, QString> const language_codes = {
    { QLocale::English, QStringLiteral("en") },
    { QLocale::French, QStringLiteral("fr") },
    { QLocale::German, QStringLiteral("de") },
    { QLocale::Korean, QStringLiteral("kr") },
};

QString get_lang_value_for_locale(QLocale const& locale) { return language_codes.value(locale.language()); }

QString get_language_suffix(QString const& key)
{
    QString const english = language_codes.value(QLocale::English);
    QString const stored = QSettings().value(key).toString();
    if (!stored.isEmpty()) {
        // The regex guards against bad stored values. For example, a stored "fr" is returned even
        // though French is not in supported_languages, while "fra" or "FR" gives "en".
        static QRegularExpression const two_letters(QStringLiteral("^[a-z]{2}$"));
        return two_letters.match(stored).hasMatch() ? stored : english;
    }
    QLocale::Language const system_language = QLocale::system().language();
    // Both checks are needed because Korean and French have codes but are not supported, so a
    // Korean system gives "en".
    if (language_codes.contains(system_language)
        && supported_languages.contains(QLocale(system_language, QLocale::AnyCountry)))
        return language_codes.value(system_language);
    return english;
}

bool ask_for_application_restart_if_language_changed(QWidget* parent, QString const& previous)
{
    if (get_language_suffix(QStringLiteral("lang")) == previous)
        return false;
    QMessageBox::StandardButton const answer
        = message_box::question(parent, QObject::tr("Application language changed"),
            QObject::tr("The application language has been changed.\n"
                        "The application needs to be restarted to use the new language."),
            QObject::tr("Continue working"), QObject::tr("Quit now"), QMessageBox::Yes);
    // Any answer other than No keeps the application running and returns false.
    if (answer != QMessageBox::No)
        return false;
    // quit asks the event loop to exit, and control still comes back here. The true result lets
    // the caller stop its own work.
    QCoreApplication::quit();
    return true;
}

} // namespace hv
