#pragma once
// The program's start: identity, message handler, application object, style,
// translations, log and the main window, then the event loop.
#include <QString>

class QObject;

// The translators of the user-interface language `lang`, installed in this
// order: Qt's own texts, the application's, the toolkit's. Each is a child of
// `parent` and installed even when its file is missing, which leaves English.
void install_translators(QObject* parent, QString const& lang);

// The application-wide style: the toolkit's proxy style, with tool tips that
// wait 2000 ms.
void install_style();

// Everything after the processor check; returns the event loop's exit code.
int run_application(int& argc, char** argv);
