#include "main_window.h"

void MainWindow::update_source_display_image() {}

void MainWindow::update_target_display_image() {}

void MainWindow::update_lut() {}

void MainWindow::update_preview() {}

void MainWindow::show_original_target() {}

void MainWindow::show_graded_target() {}
