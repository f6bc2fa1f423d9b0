#include "main_window.h"

#include "photoshop/photoshop_api.h"

void MainWindow::load_source_image_from_ps() {}

void MainWindow::load_target_image_from_ps() {}

void MainWindow::send_lut_to_ps() {}

void MainWindow::send_target_image_to_ps() {}

QString MainWindow::get_ps_extra_text() const
{
    return {};
}

hv::photoshop_api* MainWindow::photoshop_link()
{
    return photoshop.get();
}
