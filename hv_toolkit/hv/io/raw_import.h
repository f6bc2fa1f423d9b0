#pragma once
// Camera RAW import: a FreeImage format plugin of our own that decodes RAW
// files with LibRaw. It replaces FreeImage's built-in RAW plugin, which is
// switched off when ours is registered.
#include "hv/io/raw_import_libraw.h"

#include <FreeImage.h>

namespace hv {

// The format id of our RAW plugin, registered (and FreeImage's own RAW plugin
// disabled) at the first call.
FREE_IMAGE_FORMAT raw_import_format();

// FreeImage's detection from content, with camera RAW files (many of them
// TIFF-like) given to our plugin; FIF_UNKNOWN when nothing recognises them.
FREE_IMAGE_FORMAT file_type_from_memory(FIMEMORY* stream);

// FreeImage's guess from a file name, with RAW extensions given to our plugin.
FREE_IMAGE_FORMAT file_type_from_filename(const char* utf8_path);

} // namespace hv

// Fills FreeImage's plugin record of the RAW import.
void DLL_CALLCONV InitRAW(Plugin* plugin, int format_id);
