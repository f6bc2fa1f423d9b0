#include "hv/gui/proxy_style.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace hv {

proxy_style::proxy_style()
    : QProxyStyle()
    , tooltip_delay(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay))
    , tooltip_cooldown(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay))
{
}

int proxy_style::styleHint(
    StyleHint hint, QStyleOption const* option, QWidget const* widget, QStyleHintReturn* return_data) const
{
    switch (hint) {
    case QStyle::SH_ComboBox_Popup:
        return 0;
    case QStyle::SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case QStyle::SH_ToolTip_WakeUpDelay:
        return tooltip_delay;
    case QStyle::SH_ToolTip_FallAsleepDelay:
        return tooltip_cooldown;
    default:
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

void proxy_style::polish(QApplication* application)
{
    QProxyStyle::polish(application);
    application->installEventFilter(this);
}

void proxy_style::unpolish(QApplication* application)
{
    application->removeEventFilter(this);
    QProxyStyle::unpolish(application);
}

void proxy_style::set_tooltip_delay(int delay) { tooltip_delay = delay; }

void proxy_style::set_tooltip_cooldown(int delay) { tooltip_cooldown = delay; }

bool proxy_style::eventFilter(QObject* watched, QEvent* event)
{
    // Qt wraps only rich text: a plain tip would be one line as wide as its
    // longest sentence, and one wider than the room right of the pointer is
    // moved to the screen's left edge. The tip is shown as the widget itself
    // would show it, with its style sheet, for as long and at the same place.
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return QProxyStyle::eventFilter(watched, event);
    auto* const widget = static_cast<QWidget*>(watched);
    QString const text = widget->toolTip();
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return QProxyStyle::eventFilter(watched, event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), wrapping_tool_tip(text), widget, QRect(),
        widget->toolTipDuration());
    event->accept();
    return true;
}

QString wrapping_tool_tip(QString const& text)
{
    if (Qt::mightBeRichText(text))
        return text;
    // pre-wrap keeps the text's own spaces and line breaks and still breaks
    // long lines.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace hv
