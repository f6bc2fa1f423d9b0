#pragma once
// Small free utilities of the toolkit.
#include <cstddef>
#include <string>

namespace hv {

// printf-style formatting into a std::string. `size` is the expected length;
// longer output is not cut: the room grows and the text is formatted again.
// A formatting error gives an empty string.
std::string snprintf(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace hv
