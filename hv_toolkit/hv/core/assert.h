#pragma once
// The toolkit's assertion and exception: how broken preconditions and
// unsupported requests are reported (by throwing; nothing in the program
// catches them).
#include <exception>
#include <string>

namespace hv {

[[noreturn]] void assert_fail(const char* file, int line, const char* function, const char* expression);

// A false condition throws a std::string naming the expression, file, line and
// function. The passing path is one test and a return: no allocation.
inline void assert_check(bool condition, const char* file, int line, const char* function, const char* expression)
{
    if (__builtin_expect(!condition, 0))
        assert_fail(file, line, function, expression);
}

// Carries one message, written to standard error when constructed so that it
// reaches the console even when nobody catches it.
class exception : public std::exception {
public:
    explicit exception(std::string const& message);
    ~exception() override;
    const char* what() const noexcept override;

    std::string message;
};

// Refuses a radius above the largest one an operation computes exactly, by
// throwing hv::exception with a message naming the operation, the radius and
// that limit.
void check_radius(int radius, int largest, const char* operation);

} // namespace hv

// The call form used at every check site: captures file, line, the
// compiler's pretty-function text and the expression as written.
#define HV_ASSERT(expr) ::hv::assert_check(static_cast<bool>(expr), __FILE__, __LINE__, __PRETTY_FUNCTION__, #expr)
