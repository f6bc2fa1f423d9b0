#include "main_window.h"

void MainWindow::convert_lut2bin() {}

void MainWindow::convert_lut2array() {}

void MainWindow::convert_mask2array() {}
