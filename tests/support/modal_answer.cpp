/*
 * answer_next_modal queues poll on the event loop. poll re-queues itself until a modal widget is
 * active, then hands it to the answer, or gives up when the deadline passes. A pending record
 * shared by all the timers keeps the answer and a guarded pointer to the dialog answered, which
 * the time-out timer checks.
 */
#include "support/modal_answer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace tw_test {

namespace {

struct pending {
    std::function<void(QWidget*)> answer;
    QPointer<QWidget> dialog;
};

void poll(std::shared_ptr<pending> state, QDeadlineTimer deadline)
{
    if (QWidget* const modal = QApplication::activeModalWidget()) {
        // Recorded before answering, so the time-out can still find a dialog the answer left open;
        // QPointer turns null if it is deleted.
        state->dialog = modal;
        state->answer(modal);
        return;
    }
    if (deadline.hasExpired()) {
        ADD_FAILURE() << "no modal dialog came up";
        return;
    }
    // Re-queueing with zero delay lets the code under test reach exec() in between, whose loop
    // runs the next poll.
    QTimer::singleShot(0, [state, deadline] { poll(state, deadline); });
}

} // namespace

void answer_next_modal(std::function<void(QWidget*)> answer, int timeout_ms)
{
    auto state = std::make_shared<pending>();
    state->answer = std::move(answer);
    QTimer::singleShot(0, [state, timeout_ms] { poll(state, QDeadlineTimer(timeout_ms)); });
    // Only the dialog this call answered is closed: a later test's dialog is
    // not this one's business.
    QTimer::singleShot(timeout_ms, [state] {
        auto* const dialog = qobject_cast<QDialog*>(state->dialog.data());
        if (dialog && dialog->isVisible()) {
            ADD_FAILURE() << "a modal dialog was still open after the time-out";
            dialog->done(-1);
        }
    });
}

} // namespace tw_test
