#include "hv/gui/application.h"

#include <QEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Counts the events it is offered and answers with `answer`.
class counting_window : public QWidget {
public:
    int offered = 0;
    bool answer = true;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++offered;
            return answer;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST(application, events_reach_the_window_only_while_it_is_visible)
{
    QEvent event(QEvent::User);
    auto window = std::make_unique<counting_window>();
    window->answer = false;

    // Before it is shown, Qt's own answer stands.
    EXPECT_TRUE(hv::offer_event_to_window(window.get(), &event, true));
    EXPECT_EQ(window->offered, 0);

    // Shown: the window's answer replaces Qt's.
    window->show();
    EXPECT_FALSE(hv::offer_event_to_window(window.get(), &event, true));
    EXPECT_EQ(window->offered, 1);

    window->hide();
    EXPECT_TRUE(hv::offer_event_to_window(window.get(), &event, true));
    EXPECT_EQ(window->offered, 1);

    // Closed and deleted: the guarded pointer reads null.
    EXPECT_FALSE(hv::offer_event_to_window(nullptr, &event, false));
}
