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

// Qt wraps only rich text, and then at a width of its own choosing: a column
// of a few words, a short tip broken in two. Every plain tip is shown as rich
// text that reads as written (a '<' or '&' shows as itself, spaces and line
// breaks stay), keeps lines up to a readable length whole and breaks longer
// ones in place of a space, keeps its text off the border at both sides, and
// sits at the pointer where Qt puts it, 2 pixels right of it and below its
// 16-pixel cursor. Rich tips are left as they are.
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

    QString const sentence = "This adjusts the strength of the tint which is calculated from the source image.";
    QString const long_text
        = QString("A sentence that goes on and on, longer than any line should be. ").repeated(6).trimmed();
    struct row {
        QString tip;
        int lines;
    };
    row const rows[] = {
        { "Save graded image", 1 },
        { sentence, 2 },
        { long_text + "\nAnd a second paragraph.", 8 },
        { "Teal & Orange, 3 < 4 & \"quoted\"\n>100%:  two  spaces", 2 },
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.tip.toStdString());
        label.setToolTip(r.tip);
        QPoint const pointer = label.mapToGlobal(QPoint(5, 5));
        tw_test::hover(label, QPoint(5, 5));
        QLabel* const shown = tw_test::shown_tool_tip();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->pos(), pointer + QPoint(2, 16));
        EXPECT_TRUE(tw_test::laid_out_readably(*shown, r.tip));
        EXPECT_EQ(tw_test::read_text(*shown).count('\n') + 1, r.lines);
    }
    EXPECT_EQ(label.toolTip(), rows[3].tip) << "the widget keeps its text";

    label.setToolTip("<b>Bold</b> already rich");
    tw_test::hover(label, QPoint(5, 5));
    QLabel* shown = tw_test::shown_tool_tip();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "<b>Bold</b> already rich");

    // A widget without a tip of its own shows that of the widget around it.
    window.setToolTip("The window's own & only tip");
    tw_test::hover(bare, QPoint(5, 5));
    shown = tw_test::shown_tool_tip();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(tw_test::read_text(*shown), "The window's own & only tip");
    EXPECT_EQ(shown->pos(), bare.mapToGlobal(QPoint(5, 5)) + QPoint(2, 16));
}
