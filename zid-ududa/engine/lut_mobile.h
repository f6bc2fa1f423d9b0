#pragma once
// The tiled LUT image of the mobile filter format: blocks of 8 x 8 pixels, a
// margin of 3N blocks, then one tile of N x N blocks per blue level, five
// tiles to a row; the block at (x, y) of tile t carries node (r = x, g = y,
// b = t). Read to make LUTs and masks from images, drawn to look at masks.
#include "hv/image/image_freeimage.h"
#include "hv/image/image_unified.h"
#include "hv/lut/lut_mask.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>

// A 17-point LUT from an image of 4-byte pixels laid out for the given edge:
// each node the average of its block (truncated, over 255), alpha 1.0. At
// most 20 tiles are read; further nodes stay 0. Another edge than 17 is
// resampled to 17 points. An edge below 2 throws hv::exception.
hv::lut_rgba_variable load_lut_from_mobile(hv::image_unified<hv::image_freeimage> const& image, int edge);
// The same from an image file (loaded with its orientation corrected); a file
// that cannot be loaded gives a 17-point LUT of zeros.
hv::lut_rgba_variable load_lut_from_mobile(QString path, unsigned long edge);

// Draws the mask as a grey 17-point mobile image (each weight m as the level
// trunc(m * 255), everything else grey 127) and saves it at full size, the
// format chosen by the suffix. False when the file could not be written.
bool save_lut_mask_to_mobile_filter(QString const& path, hv::lut_mask<17> const& mask);
