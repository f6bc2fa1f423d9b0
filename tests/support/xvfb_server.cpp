#include "xvfb_server.h"

#include <QElapsedTimer>

namespace tw_test {

xvfb_server::xvfb_server(QString const& screen)
{
    // -displayfd 1 makes Xvfb choose an unused display and print its number
    // on standard output once it accepts connections; -noreset keeps root
    // window properties when the last client disconnects.
    process.start("Xvfb", { "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen });
    if (!process.waitForStarted(10000))
        return;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < 20000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(500);
        out += process.readAllStandardOutput();
    }
    bool ok = false;
    int number = out.trimmed().toInt(&ok);
    if (ok)
        display_name = QStringLiteral(":%1").arg(number);
}

xvfb_server::~xvfb_server()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace tw_test
