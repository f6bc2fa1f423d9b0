#pragma once
// The application-wide style: combo boxes open a plain drop-down list, a click
// on a slider's groove moves the handle there, and the tool-tip delays are
// settable.
#include <QProxyStyle>

namespace hv {

class proxy_style : public QProxyStyle {
    Q_OBJECT
public:
    // Starts with the tool-tip delays of the style installed at this moment.
    proxy_style();

    int styleHint(StyleHint hint, QStyleOption const* option = nullptr, QWidget const* widget = nullptr,
        QStyleHintReturn* return_data = nullptr) const override;

public slots:
    void set_tooltip_delay(int delay);
    void set_tooltip_cooldown(int delay);

private:
    int tooltip_delay;
    int tooltip_cooldown;
};

} // namespace hv
