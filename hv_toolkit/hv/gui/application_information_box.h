#pragma once
// A key shortcut (Ctrl+Shift+G) that shows which build is running: operating
// system, ABI, compiler, application name, version and build time, the
// component commit ids and any extra rows.
#include <QMap>
#include <QString>

class QWidget;

namespace hv {

class application_information_box {
public:
    // The shortcut works while any window of the application is active; the
    // box is parented to `widget`.
    static void install(QWidget* widget, QMap<QString, QString> extra_rows);

    // The box's text, built anew at every showing.
    static QString text(QMap<QString, QString> const& extra_rows);
};

// The compiler that built the program, as its own version macro spells it.
QString compiler_line();

} // namespace hv
