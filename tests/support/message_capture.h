#pragma once
// The Qt messages (qInfo, qWarning, ...) printed while an object of this type
// lives, collected instead of shown.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tw_test {

struct message_capture {
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, QMessageLogContext const&, QString const& text) { messages().append(text); });
    message_capture() { messages().clear(); }
    ~message_capture() { qInstallMessageHandler(previous); }
    message_capture(message_capture const&) = delete;
    message_capture& operator=(message_capture const&) = delete;
};

} // namespace tw_test
