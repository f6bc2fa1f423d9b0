#pragma once
// The application object of a program with one main window: a QApplication
// that keeps a guarded pointer to the window and offers it every event the
// application receives while the window is visible.
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace hv {

// The result of one application event: Qt's own answer, unless a live,
// visible window is there to take the event, in which case the window's.
inline bool offer_event_to_window(QWidget* window, QEvent* event, bool qt_result)
{
    if (window && window->isVisible())
        return static_cast<QObject*>(window)->event(event);
    return qt_result;
}

template <typename Window>
class application : public QApplication {
public:
    application(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    // Lets go of the window without deleting it: the window deletes itself
    // when it is closed.
    ~application() override { window.clear(); }

    bool event(QEvent* event) override
    {
        bool const handled = QApplication::event(event);
        return offer_event_to_window(window.data(), event, handled);
    }

    // The window factory: a new top-level window, remembered by the guarded
    // pointer.
    Window* create_main_window()
    {
        window = new Window(nullptr);
        return window.data();
    }

    Window* main_window() const { return window.data(); }

private:
    QPointer<Window> window;
};

} // namespace hv
