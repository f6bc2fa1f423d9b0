#pragma once
// Receives the file URLs that QDesktopServices would hand to the browser,
// for as long as it lives.
#include <QList>
#include <QObject>
#include <QUrl>

namespace tw_test {

class url_catcher : public QObject {
    Q_OBJECT
public:
    url_catcher();
    ~url_catcher() override;
    QList<QUrl> opened;

public slots:
    void open(QUrl const& url);
};

} // namespace tw_test
