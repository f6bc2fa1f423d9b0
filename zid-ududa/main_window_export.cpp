#include "main_window.h"

void MainWindow::export_lut() {}

void MainWindow::save_target_image() {}

void MainWindow::do_save_target_image(QString const&) {}

void MainWindow::on_save_format_done(QString, int, int) {}

void MainWindow::on_save_done() {}

void MainWindow::show_settings_dialog() {}
