#include "main_window.h"

void MainWindow::setup_right_side(QVBoxLayout*) {}

void MainWindow::update_configuration() {}

void MainWindow::analyze_source_image() {}

hv::lut_rgba_variable MainWindow::image_to_lut(hv::image_unified<hv::image_freeimage>&, tw_config const&)
{
    return hv::lut_rgba_variable(17, false);
}
