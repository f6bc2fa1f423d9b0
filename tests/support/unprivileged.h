#pragma once
// File permissions as a user meets them: root writes through any file mode,
// so a test of what a read-only file or folder refuses runs as nobody.
#include <QString>

#include <functional>

namespace tw_test {

// Runs `body` as the user nobody in a child process when the test runs as
// root (after handing `folder` and everything in it to that user), else
// directly; true when body returned true. The child reports no test results:
// body says by its result whether all went as expected. A body still running
// after a minute is ended and counts as false.
bool run_unprivileged(QString const& folder, std::function<bool()> const& body);

} // namespace tw_test
