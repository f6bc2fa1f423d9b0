#include "hv/io/libtiff_error_watch.h"

#include <cstring>
#include <tiffio.h>

namespace hv {

namespace {

thread_local libtiff_error_watch* innermost = nullptr;

TIFFErrorHandlerExt previous_handler = nullptr;

} // namespace

// Set beside the plain handler, which routes libtiff's messages to the
// console, this one takes nothing from them.
void libtiff_error_watch::error_handler(void* client, char const* module, char const* format, va_list arguments)
{
    if (innermost && !libtiff_unknown_tag_report(module, format))
        innermost->reported = true;
    if (previous_handler)
        previous_handler(client, module, format, arguments);
}

libtiff_error_watch::libtiff_error_watch()
    : outer(innermost)
{
    static bool const installed = [] {
        previous_handler = TIFFSetErrorHandlerExt(&error_handler);
        return true;
    }();
    (void)installed;
    innermost = this;
}

libtiff_error_watch::~libtiff_error_watch()
{
    if (outer && reported)
        outer->reported = true;
    innermost = outer;
}

bool libtiff_unknown_tag_report(char const* module, char const* text)
{
    static char const unknown_tag[] = "Internal error, unknown tag";
    static char const unknown_field[] = "Unknown field with tag";
    if (!module || !text)
        return false;
    if (std::strcmp(module, "TIFFFieldWithTag") == 0)
        return std::strncmp(text, unknown_tag, sizeof unknown_tag - 1) == 0;
    return (std::strcmp(module, "TIFFReadDirectory") == 0 || std::strcmp(module, "TIFFReadCustomDirectory") == 0)
        && std::strncmp(text, unknown_field, sizeof unknown_field - 1) == 0;
}

} // namespace hv
