#include "main_window.h"

void MainWindow::load_source_image(QString const&) {}

void MainWindow::load_target_image(QString const&) {}

void MainWindow::do_load_source_image(QString const&) {}

void MainWindow::do_load_target_image(QString const&) {}

void MainWindow::apply_working_colorspace(hv::image_unified<hv::image_freeimage>&) {}

void MainWindow::paste_source_image() {}

void MainWindow::paste_target_image() {}

void MainWindow::open_image(bool) {}

void MainWindow::open_previous_image(bool) {}

void MainWindow::open_next_image(bool) {}

hv::image_unified<hv::image_freeimage> image_from_qimage(QImage const&)
{
    return {};
}
