#pragma once
// A private X server for the tests that need a real X11 display: Xvfb runs as
// a child process for the lifetime of this object and picks a free display
// number itself.
#include <QProcess>
#include <QString>

namespace tw_test {

class xvfb_server {
public:
    // `screen` is Xvfb's screen 0: width x height x depth.
    explicit xvfb_server(QString const& screen = QStringLiteral("640x480x24"));
    ~xvfb_server();
    xvfb_server(xvfb_server const&) = delete;
    xvfb_server& operator=(xvfb_server const&) = delete;

    // ":N" once the server accepts connections; empty when it failed to start.
    QString const& display() const { return display_name; }

private:
    QProcess process;
    QString display_name;
};

} // namespace tw_test
