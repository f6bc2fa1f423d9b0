#pragma once
// Whether libtiff reported an error on this thread while a watch was kept.
// FreeImage's TIFF reader opens libtiff handles of its own and reads on past
// a strip libtiff fails on, so only libtiff's reports tell that the picture
// is not whole. The reports still reach the handlers in place (the console).
#include <cstdarg>

namespace hv {

class libtiff_error_watch {
public:
    libtiff_error_watch();
    ~libtiff_error_watch();
    libtiff_error_watch(libtiff_error_watch const&) = delete;
    libtiff_error_watch& operator=(libtiff_error_watch const&) = delete;

    // An error other than the tag noise; it may be about the
    // metadata alone.
    bool error_reported() const { return reported; }

private:
    // libtiff's extended error handler, which it calls besides the plain one.
    static void error_handler(void* client, char const* module, char const* format, va_list arguments);

    libtiff_error_watch* outer;
    bool reported = false;
};

// Whether a libtiff report is of a tag libtiff does not know: FreeImage's
// asking for one, which it does for every TIFF it reads, or a directory's
// entry that libtiff keeps as it stands (ExifTool's interoperability pointer
// in an EXIF directory, a maker's private tags); or of a tag it knows in a
// type other than the one it expects, which it leaves out (a camera's EXIF
// pixel dimensions in SHORT, as EXIF allows, where it expects LONG). text
// may be the report's format or its formatted text.
bool libtiff_tag_noise(char const* module, char const* text);

} // namespace hv
