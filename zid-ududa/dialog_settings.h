#pragma once
// The settings dialog: the LUT formats an export writes, the working colour
// space of loaded images and the interface language. Every change is stored
// at once; the dialog has no OK or Cancel button.
#include <QDialog>

class QSettings;

namespace hv {
class checkbox;
class combobox;
class photoshop_api;
} // namespace hv

class dialog_settings : public QDialog {
    Q_OBJECT

public:
    // The link is only asked for its version selector; neither pointer is
    // owned.
    dialog_settings(QSettings* settings, hv::photoshop_api* photoshop, QWidget* parent);
    ~dialog_settings() override;

    // Writes all seven keys from the widgets.
    void save_settings() const;

private:
    QSettings* settings;
    hv::checkbox* checkbox_3dl;
    hv::checkbox* checkbox_cube17;
    hv::checkbox* checkbox_cube32;
    hv::checkbox* checkbox_mga;
    hv::checkbox* checkbox_fernwick;
    hv::combobox* combobox_colorspace;
    hv::combobox* combobox_language;
    QWidget* photoshop_version_selector;
};
