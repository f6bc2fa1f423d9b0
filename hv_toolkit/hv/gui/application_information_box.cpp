/*
 * Builds a text describing the running build and binds a shortcut that shows this text in an
 * information box from any active window of the application.
 */
#include "hv/gui/application_information_box.h"

#include "hv/gui/build_info.h"
#include "hv/gui/git_version.h"
#include "hv/gui/message_box.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QSysInfo>

namespace hv {

QString compiler_line()
{
#if defined(__clang__)
    // The version macro is joined to the literal at compile time.
    return QStringLiteral("clang Version: \"" __clang_version__ "\"\n");
#else
    return QStringLiteral("GCC Version: \"" __VERSION__ "\"\n");
#endif
}

QString application_information_box::text(QMap<QString, QString> const& extra_rows)
{
    QString text = QStringLiteral("OS: %1\n").arg(QSysInfo::prettyProductName());
    text += QStringLiteral("ABI: %1\n").arg(QSysInfo::buildAbi());
    text += compiler_line();
    text += QStringLiteral("\nApplication: %1\nVersion: %2\n")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    text += QStringLiteral("Build: " TW_BUILD_TIME "\n");
    // The commit ids of the components, as a block after a blank line.
    text += QLatin1Char('\n') + QString::fromStdString(git_version::versions_formatted());
    if (!extra_rows.isEmpty()) {
        text += QLatin1Char('\n');
        // QMap iterates in key order, so the extra rows appear sorted by name.
        for (auto row = extra_rows.cbegin(); row != extra_rows.cend(); ++row)
            text += QStringLiteral("%1:\t\t%2\n").arg(row.key(), row.value());
    }
    return text;
}

void application_information_box::install(QWidget* widget, QMap<QString, QString> extra_rows)
{
    // The shortcut is a child of the widget and is deleted with it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), widget);
    shortcut->setContext(Qt::ApplicationShortcut);
    // The lambda holds its own copy of the rows. Because the widget is the context object, the
    // connection ends when the widget is destroyed.
    QObject::connect(shortcut, &QShortcut::activated, widget, [widget, extra_rows] {
        message_box::information(widget, QStringLiteral("Application Information"), text(extra_rows), QMessageBox::Ok,
            QMessageBox::NoButton);
    });
}

} // namespace hv
