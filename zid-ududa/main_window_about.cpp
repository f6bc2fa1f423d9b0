#include "main_window.h"

#include "hv/gui/help_page.h"

void MainWindow::show_about_dialog() {}

void MainWindow::show_help()
{
    hv::open_help(QStringLiteral(":/help/index_%1.html"));
}
