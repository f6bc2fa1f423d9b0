#pragma once
// A time limit for a test of something that must not hang or rescan its
// input: past it the kernel ends the test process (SIGALRM), so such a fault
// fails the test at once instead of holding it for the suite's limit. The
// limit is many times what the work takes on a busy machine.
#include <unistd.h>

namespace tw_test {

class deadline {
public:
    explicit deadline(unsigned seconds) { ::alarm(seconds); }
    ~deadline() { ::alarm(0); }
    deadline(deadline const&) = delete;
    deadline& operator=(deadline const&) = delete;
};

} // namespace tw_test
