#pragma once
// The application-wide style: combo boxes open a plain drop-down list, a click
// on a slider's groove moves the handle there, the tool-tip delays are
// settable, and every plain-text tool tip wraps at a readable length.
#include <QProxyStyle>
#include <QString>

namespace hv {

class proxy_style : public QProxyStyle {
    Q_OBJECT
public:
    // Starts with the tool-tip delays of the style installed at this moment.
    proxy_style();

    int styleHint(StyleHint hint, QStyleOption const* option = nullptr, QWidget const* widget = nullptr,
        QStyleHintReturn* return_data = nullptr) const override;

    // Installed on an application, the style shows the widgets' tool tips
    // itself, as wrapping text.
    void polish(QApplication* application) override;
    void unpolish(QApplication* application) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

public slots:
    void set_tooltip_delay(int delay);
    void set_tooltip_cooldown(int delay);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int tooltip_delay;
    int tooltip_cooldown;
};

// The length in characters up to which a line of a tool tip reads easily.
constexpr int readable_tool_tip_length = 60;

// A tool tip as Qt shows it wrapped: plain text becomes rich text that reads
// the same, every character shown as itself and every line break kept, its
// lines longer than the readable length broken at a space, set off from the
// border at both sides; rich text stays as it is.
QString wrapping_tool_tip(QString const& text);

} // namespace hv
