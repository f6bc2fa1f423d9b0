/*
 * Starts the program in a fixed order. The identity, settings format, high-DPI attribute and
 * message handler are set before the application object exists. Then come the style, translators,
 * log and decoder server. Last are the main window and the event loop, whose exit code is
 * returned.
 */
#include "start_up.h"

#include "main_window.h"

#include "hv/core/settings_format.h"
#include "hv/gui/application.h"
#include "hv/gui/application_log.h"
#include "hv/gui/language.h"
#include "hv/gui/proxy_style.h"
#include "hv/gui/qt_message_handler.h"
#include "hv/io/decoder/program_side.h"

#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

void install_translators(QObject* parent, QString const& lang)
{
    QString const files[] = {
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qt_") + lang,
        QStringLiteral(":/translations/") + lang,
        QStringLiteral(":/translations/toolkit_") + lang,
    };
    for (QString const& file : files) {
        auto* translator = new QTranslator(parent);
        // The result of load is ignored: a translator whose file is missing stays installed and
        // simply translates nothing.
        translator->load(file);
        QCoreApplication::installTranslator(translator);
    }
}

void install_style()
{
    auto* style = new hv::proxy_style;
    style->set_tooltip_delay(2000);
    QApplication::setStyle(style);
}

int run_application(int& argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("halvern.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Tonewright"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.6.0"));
    // Set before any QSettings object is made, so every default-constructed one uses the toolkit's
    // format.
    QSettings::setDefaultFormat(hv::settings_format());
    // Qt honours this attribute only when it is set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tonewright"));
    hv::install_qt_message_handler(true, false);
    hv::keep_settings_off_special_files();

    hv::application<MainWindow> application(argc, argv);

    install_style();

    install_translators(&application, hv::get_language_suffix(QStringLiteral("lang")));
    hv::application_log::init(&application);
    // The image decoder loads its libraries while the window is built, which
    // loads the last images again.
    hv::decoder::start_server();

    MainWindow* window = application.create_main_window();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Closing the window deletes it, and with quit-on-last-window-closed that also makes exec
    // return.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
