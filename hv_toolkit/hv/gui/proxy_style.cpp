#include "hv/gui/proxy_style.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStringList>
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

namespace {

// `line` broken in place of the spaces that end each run of words reaching
// the readable length; a word longer than that stands alone.
QString broken_line(QString const& line)
{
    QString broken;
    int start = 0;
    // The run can end after the last word that keeps it within the length,
    // the next one starting after the spaces behind that word.
    int fitting_end = 0;
    int next_start = 0;
    for (int i = 1; i <= line.size(); ++i) {
        bool const word_ends = i == line.size() || (line[i] == QLatin1Char(' ') && line[i - 1] != QLatin1Char(' '));
        if (!word_ends)
            continue;
        if (i - start > readable_tool_tip_length && next_start > start) {
            broken += line.mid(start, fitting_end - start) + QLatin1Char('\n');
            start = next_start;
        }
        fitting_end = i;
        next_start = i;
        while (next_start < line.size() && line[next_start] == QLatin1Char(' '))
            ++next_start;
    }
    return broken + line.mid(start);
}

} // namespace

QString wrapping_tool_tip(QString const& text)
{
    if (Qt::mightBeRichText(text))
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = broken_line(line);
    // Qt would wrap the text anew at a width of its own choosing, a column of
    // a few words: pre keeps these lines and the text's own spaces. The
    // margins keep the text off the tip's border at both sides.
    return QStringLiteral("<p style=\"white-space:pre;margin:0 0.25em\">")
        + lines.join(QLatin1Char('\n')).toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace hv
