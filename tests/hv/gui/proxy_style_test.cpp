#include "hv/gui/proxy_style.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(proxy_style, fixed_hints_and_settable_tooltip_delays)
{
    int const platform_delay = QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    int const platform_cooldown = QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay);
    int const platform_scroll_bar = QApplication::style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition);
    auto* style = new hv::proxy_style;
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), platform_delay);
    style->set_tooltip_delay(2000);
    QApplication::setStyle(style);

    QStyle* const installed = QApplication::style();
    EXPECT_EQ(installed->styleHint(QStyle::SH_ComboBox_Popup), 0);
    EXPECT_EQ(installed->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    EXPECT_EQ(installed->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(installed->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), platform_cooldown);
    EXPECT_EQ(installed->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition), platform_scroll_bar);
    style->set_tooltip_cooldown(50);
    EXPECT_EQ(installed->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 50);
}
