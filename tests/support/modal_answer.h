#pragma once
// Answers the next modal dialog a test opens: the answer runs from the event
// loop of the dialog's exec() as soon as the dialog is the active modal
// widget. A dialog still open after the time-out is rejected and the test
// fails, so no test can hang on a box.
#include <functional>

class QWidget;

namespace tw_test {

// Call before the code that runs the dialog; `answer` receives the dialog.
void answer_next_modal(std::function<void(QWidget*)> answer, int timeout_ms = 10000);

} // namespace tw_test
