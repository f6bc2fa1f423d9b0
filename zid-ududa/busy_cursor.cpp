#include "busy_cursor.h"

#include <QApplication>
#include <QWidget>

busy_cursor::busy_cursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pending paints and the window system's requests (the new cursor, a
    // closed dialog) go out now. User input waits for the event loop, so no
    // other action starts inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A window uncovered a moment ago may not have heard of it yet: every
    // window is painted whole, after the requests that uncovered it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
}

busy_cursor::~busy_cursor() { QApplication::restoreOverrideCursor(); }
