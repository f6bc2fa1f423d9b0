#pragma once
// The settings dialog: LUT formats of an export, working colour space and
// interface language, each written to the settings store at once.
#include <QDialog>

class QSettings;

namespace hv {
class photoshop_api;
}

class dialog_settings : public QDialog {
    Q_OBJECT
public:
    dialog_settings(QSettings* settings, hv::photoshop_api* photoshop, QWidget* parent);
    ~dialog_settings() override;

    void save_settings() const;
};
