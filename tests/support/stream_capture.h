#pragma once
// What the code under test prints to std::cout or std::cerr, collected
// instead of shown, so that a test can compare it word for word.
#include <ostream>
#include <sstream>

namespace tw_test {

// Redirects the stream into `text` for the lifetime of this object.
struct stream_capture {
    explicit stream_capture(std::ostream& captured)
        : stream(captured)
        , old(captured.rdbuf(text.rdbuf()))
    {
    }
    ~stream_capture() { stream.rdbuf(old); }
    stream_capture(stream_capture const&) = delete;
    stream_capture& operator=(stream_capture const&) = delete;

    std::ostringstream text;
    std::ostream& stream;
    std::streambuf* old;
};

} // namespace tw_test
