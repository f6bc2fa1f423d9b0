#pragma once
// Image file loading into the toolkit's image stores; the loaders themselves
// are members of hv::image_unified and hv::image_freeimage.
#include <QString>

namespace hv {

// A FreeImage format id guessed from a file name's extension, or -1.
int FreeImage_get_file_type(QString const& path);

} // namespace hv
