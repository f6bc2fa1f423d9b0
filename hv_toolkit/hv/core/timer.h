#pragma once
// Named stopwatch: created at the start of some work, marked at its steps,
// and, when asked to print, reports elapsed seconds (and GB/s where bytes
// were given) on standard output when it goes out of scope.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hv {

class timer {
public:
    using clock = std::chrono::steady_clock;
    // Tests hand in a fake clock to get exact report lines.
    using clock_function = clock::time_point (*)();

    struct entry {
        std::string label;
        clock::time_point time;
        int bytes;
    };

    explicit timer(std::string name = {}, bool print = true, uint64_t bytes = 0, clock_function now = &clock::now);
    timer(timer const&) = delete;
    timer& operator=(timer const&) = delete;
    // Prints the report when print is set; a failure to print ends the process.
    ~timer();

    // The label is the number of earlier marks, then a blank and the text
    // when the text is not empty.
    void mark(std::string const& text, int bytes = 0);

    std::vector<entry> const& get_marks() const { return marks; }

private:
    void report() const;

    std::string name;
    std::vector<entry> marks;
    bool print;
    uint64_t bytes;
    clock_function now;
    clock::time_point start;
};

} // namespace hv
