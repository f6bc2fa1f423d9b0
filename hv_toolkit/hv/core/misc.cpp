#include "hv/core/misc.h"

#include <cstdarg>
#include <cstdio>

namespace hv {

std::string snprintf(size_t size, const char* format, ...)
{
    std::string text(size, '\0');
    for (;;) {
        va_list args;
        va_start(args, format);
        // vsnprintf writes at most text.size() + 1 bytes: the terminator slot
        // that std::string keeps after its last character.
        int const written = std::vsnprintf(&text[0], text.size() + 1, format, args);
        va_end(args);
        if (written < 0)
            return {};
        if (size_t(written) <= text.size()) {
            text.resize(size_t(written));
            return text;
        }
        text.assign(size_t(written), '\0');
    }
}

} // namespace hv
