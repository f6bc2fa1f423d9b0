/*
 * Reports broken preconditions by throwing: a failed assertion throws a std::string, hv::exception
 * echoes its message to standard error on construction, and check_radius throws one for a radius
 * above its limit.
 */
#include "hv/core/assert.h"

#include <iostream>

namespace hv {

void assert_fail(const char* file, int line, const char* function, const char* expression)
{
    throw "assert \"" + std::string(expression) + "\" failed at " + file + ":" + std::to_string(line) + " in "
        + function + "\n";
}

exception::exception(std::string const& message_)
    : message(message_)
{
    std::cerr << message << std::endl;
}

exception::~exception() = default;

const char* exception::what() const noexcept
{
    return message.c_str();
}

void check_radius(int radius, int largest, const char* operation)
{
    // A radius equal to the limit passes: radius 64 with largest 64 returns without throwing.
    if (radius > largest)
        throw exception(std::string("ERROR: ") + operation + " radius " + std::to_string(radius)
                        + " is larger than the largest supported radius " + std::to_string(largest) + ".");
}

} // namespace hv
