#pragma once
// The toolkit's main-window base: a QMainWindow that programs derive their one
// main window from, so that the application object can hold it by type.
#include <QMainWindow>

namespace hv {

class main_window : public QMainWindow {
    Q_OBJECT
public:
    explicit main_window(QWidget* parent = nullptr);
};

} // namespace hv
