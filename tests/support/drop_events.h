#pragma once
// The drop behaviour the kit's buttons share: every drag is accepted with its
// proposed action, and drops go to the widget's `on_drop` callback, or to
// QWidget (which ignores them) when that is empty.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace tw_test {

template <typename Widget> void expect_drops_reach_on_drop(Widget& widget)
{
    widget.setAcceptDrops(true);
    QMimeData data;
    data.setText("x");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), enter.proposedAction());

    // Straight to the widget: the application delivers drops only to the
    // target of a running drag.
    QObject& receiver = widget;
    widget.on_drop = nullptr;
    QDropEvent unhandled(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    unhandled.ignore();
    receiver.event(&unhandled);
    EXPECT_FALSE(unhandled.isAccepted());

    QDropEvent* received = nullptr;
    widget.on_drop = [&](QDropEvent* e) { received = e; };
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    receiver.event(&drop);
    EXPECT_EQ(received, &drop);
    widget.on_drop = nullptr;
}

} // namespace tw_test
