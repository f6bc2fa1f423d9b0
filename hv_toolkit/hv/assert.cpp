/*
 * Builds the assertion message and the toolkit exception: a failed assertion throws a plain
 * std::string, and hv::exception prints its message to standard error when constructed.
 */
#include "hv/assert.h"

#include <iostream>

namespace hv {

void assert_fail(const char* file, int line, const char* function, const char* expression)
{
    std::string text;
    text += "assert";
    text += " ";
    text += "\"";
    text += expression;
    text += "\"";
    text += " failed at ";
    text += file;
    text += ":";
    text += std::to_string(line);
    text += " in ";
    text += function;
    text += "\n";
    // A std::string, not an exception class, so a catch of std::exception does not catch it.
    throw text;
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
