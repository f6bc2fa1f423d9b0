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

} // namespace hv
