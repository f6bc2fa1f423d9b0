#include "hv/gui/proxy_style.h"

#include "support/window_driving.h"

#include <QApplication>
#include <QLabel>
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

// Qt wraps only rich text: every plain tip is shown as rich text that reads
// as written (a '<' or '&' shows as itself, spaces and line breaks stay),
// breaks into lines of a readable width, and sits at the pointer where Qt
// puts it, 2 pixels right of it and below its 16-pixel cursor. Rich tips are
// left as they are.
TEST(proxy_style, plain_tool_tips_wrap_and_read_as_written)
{
    QApplication::setStyle(new hv::proxy_style);
    QWidget window;
    window.setGeometry(0, 0, 300, 200);
    QLabel label("tip", &window);
    label.setGeometry(10, 10, 100, 30);
    QLabel bare("no tip", &window);
    bare.setGeometry(10, 50, 100, 30);
    window.show();

    QString const long_text = QString("A sentence that goes on and on, longer than any line should be. ").repeated(6);
    struct row {
        QString tip;
        QString read;
        int lines_at_least;
    };
    row const rows[] = {
        { long_text + "\nAnd a second paragraph.", long_text + "\nAnd a second paragraph.", 5 },
        { "Teal & Orange, 3 < 4 & \"quoted\"\n>100%:  two  spaces",
            "Teal & Orange, 3 < 4 & \"quoted\"\n>100%:  two  spaces", 2 },
        { "<b>Bold</b> already rich", "Bold already rich", 1 },
    };
    for (row const& r : rows) {
        label.setToolTip(r.tip);
        QPoint const pointer = label.mapToGlobal(QPoint(5, 5));
        tw_test::hover(label, QPoint(5, 5));
        QLabel* const shown = tw_test::shown_tool_tip();
        ASSERT_NE(shown, nullptr) << r.tip.toStdString();
        EXPECT_EQ(tw_test::read_text(*shown), r.read);
        EXPECT_TRUE(shown->wordWrap()) << r.tip.toStdString();
        QFontMetrics const metrics(shown->font());
        EXPECT_LE(shown->width(), 80 * metrics.averageCharWidth()) << r.tip.toStdString();
        EXPECT_GE(shown->height(), r.lines_at_least * metrics.lineSpacing()) << r.tip.toStdString();
        EXPECT_EQ(shown->pos(), pointer + QPoint(2, 16)) << r.tip.toStdString();
    }
    EXPECT_EQ(label.toolTip(), rows[2].tip) << "the widget keeps its text";

    // A widget without a tip of its own shows that of the widget around it.
    window.setToolTip("The window's own & only tip");
    tw_test::hover(bare, QPoint(5, 5));
    QLabel* const shown = tw_test::shown_tool_tip();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(tw_test::read_text(*shown), "The window's own & only tip");
    EXPECT_EQ(shown->pos(), bare.mapToGlobal(QPoint(5, 5)) + QPoint(2, 16));
}
