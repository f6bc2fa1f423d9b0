/*
 * A per-thread stack of watches, linked through outer, records whether libtiff reported an error
 * while each was alive: the constructor pushes, and the destructor pops and passes a report on to
 * the enclosing watch. A single process-wide extended handler, installed by the first watch, marks
 * the innermost watch unless the report is tag noise, then forwards to the handler it replaced.
 * Watches on a thread must end in the reverse order of their construction.
 */
#include "hv/io/libtiff_error_watch.h"

#include <string_view>
#include <tiffio.h>
#include <utility>

namespace hv {

namespace {

thread_local libtiff_error_watch* innermost = nullptr;

TIFFErrorHandlerExt previous_handler = nullptr;

} // namespace

// Set beside the plain handler, which routes libtiff's messages to the
// console, this one takes nothing from them.
void libtiff_error_watch::error_handler(void* client, char const* module, char const* format, va_list arguments)
{
    // On a thread with no watch, a report only goes on to the previous handler.
    if (innermost && !libtiff_tag_noise(module, format))
        innermost->reported = true;
    if (previous_handler)
        previous_handler(client, module, format, arguments);
}

libtiff_error_watch::libtiff_error_watch()
    : outer(innermost)
{
    // The initialiser runs once per process, so the handler is never installed over itself, which
    // would make it forward to itself.
    static bool const installed = [] {
        previous_handler = TIFFSetErrorHandlerExt(&error_handler);
        return true;
    }();
    (void)installed;
    innermost = this;
}

libtiff_error_watch::~libtiff_error_watch()
{
    // An inner watch's report also counts for the outer one, so a failure in a nested read is not
    // lost.
    if (outer && reported)
        outer->reported = true;
    innermost = outer;
}

bool libtiff_tag_noise(char const* module, char const* text)
{
    // Each reporting function with the start of its report.
    static constexpr std::pair<std::string_view, std::string_view> noise[] = {
        { "TIFFFieldWithTag", "Internal error, unknown tag" },
        { "TIFFReadDirectory", "Unknown field with tag" },
        { "TIFFReadCustomDirectory", "Unknown field with tag" },
        { "TIFFReadDirectory", "Wrong data type " },
        { "TIFFReadCustomDirectory", "Wrong data type " },
    };
    if (!module || !text)
        return false;
    std::string_view const report(text);
    for (auto const& [from, start] : noise)
        if (from == module && report.substr(0, start.size()) == start)
            return true;
    return false;
}

} // namespace hv
