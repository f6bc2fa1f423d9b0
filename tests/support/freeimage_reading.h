#pragma once
// FreeImage's own reading of a file, the reference the loader and the TIFF
// decoder are held to.
#include <FreeImage.h>
#include <QByteArray>
#include <QString>

namespace tw_test {

// The pixels rows top first, in the pixel types the loader works in (null
// when FreeImage does not read the file), and the bits per pixel FreeImage
// decoded. The caller unloads the pixels.
struct freeimage_read {
    FIBITMAP* pixels = nullptr;
    unsigned bits = 0;
};

// `name` stands in for the file's name, for the formats FreeImage knows only
// by their extension.
freeimage_read freeimage_reading(QByteArray const& bytes, QString const& name = {});

} // namespace tw_test
