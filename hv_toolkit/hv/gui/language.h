#pragma once
// The user-interface language: the languages the toolkit ships, the code a
// stored choice or the system locale gives, and the restart question after
// the user changed it.
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>

class QWidget;

namespace hv {

// The languages the user interface is translated into: German, English.
extern QList<QLocale> const supported_languages;

// Codes used in resource and file names ("kr" for Korean, not the ISO code).
extern QMap<QLocale::Language, QString> const language_codes;

// The code of the locale's language, or a null string when it has none.
QString get_lang_value_for_locale(QLocale const& locale);

// The language code stored under the settings key when it is two lower-case
// letters (a code names translation files, so nothing else is trusted); with
// nothing stored, the system language when it is a supported one; else "en".
QString get_language_suffix(QString const& key);

// Asks whether to quit when the stored language differs from `previous`;
// true when the user chose to quit (and the application's quit was requested).
bool ask_for_application_restart_if_language_changed(QWidget* parent, QString const& previous);

} // namespace hv
