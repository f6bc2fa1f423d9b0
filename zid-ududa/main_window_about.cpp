/*
 * Shows the about box centred on the window, with its logo background and the third-party library
 * credits, and opens the help pages.
 */
#include "main_window.h"

#include "hv/gui/dialog_about.h"
#include "hv/gui/help_page.h"

void MainWindow::show_about_dialog()
{
    hv::dialog_about about(
        this, true, QStringLiteral("#logobg{ background-image:url(:/images/Head.png);}"), 97, 10);
    about.default_3rdparty_libs(true, true);
    about.exec_centered_on(this);
}

void MainWindow::show_help()
{
    hv::open_help(QStringLiteral(":/help/index_%1.html"));
}
