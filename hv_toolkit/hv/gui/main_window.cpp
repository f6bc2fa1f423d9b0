/*
 * Constructs the main-window base, passing the parent on to QMainWindow.
 */
#include "hv/gui/main_window.h"

namespace hv {

main_window::main_window(QWidget* parent)
    : QMainWindow(parent)
{
}

} // namespace hv
