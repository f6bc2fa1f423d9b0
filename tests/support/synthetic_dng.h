#pragma once
// A small camera RAW file written by the tests themselves (no camera RAW file
// ships in Debian): an uncompressed 16-bit DNG with an RGGB colour filter
// pattern, 12-bit samples and a colour matrix that makes the camera's space
// linear sRGB. The scene is four flat quadrants: red top left, green top
// right, blue bottom left, grey bottom right. LibRaw, FreeImage and ExifTool
// all accept it.
#include <QByteArray>
#include <QString>

namespace tw_test {

struct dng_options {
    int width = 64;
    int height = 48;
    // EXIF orientation 1...8; 0 leaves the tag out.
    int orientation = 1;
    // The width of a pixel to its height, as the DNG's default scale states
    // it; 1 leaves the tag out.
    double pixel_aspect = 1;
    // An embedded JPEG preview of preview_width x preview_height pixels in a
    // second IFD, whose own EXIF block carries preview_orientation (0: none).
    bool preview = false;
    int preview_width = 32;
    int preview_height = 24;
    int preview_orientation = 0;
};

QByteArray synthetic_dng(dng_options const& options = {});
bool write_synthetic_dng(QString const& path, dng_options const& options = {});

// The scene's linear colour (0...1) at a pixel, channel 0 red, 1 green, 2 blue.
double synthetic_dng_scene(dng_options const& options, int x, int y, int channel);

} // namespace tw_test
