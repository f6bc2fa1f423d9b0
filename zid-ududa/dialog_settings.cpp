#include "dialog_settings.h"

dialog_settings::dialog_settings(QSettings*, hv::photoshop_api*, QWidget* parent)
    : QDialog(parent)
{
}

dialog_settings::~dialog_settings() = default;

void dialog_settings::save_settings() const {}
