#!/bin/bash
# Writes the TIFF files of tests/data/images/ whose layouts FreeImage's reader
# refuses or misreads, beside the valid files they are twins of: tiles plane
# by plane, a palette with an alpha sample, layouts no reader here takes, and
# EXIF tags of a camera's own types. Run after make_valid_images.sh, whose
# files are their sources; the files are kept, so the tests need none of the
# writers.
#
# Needs: imagemagick libtiff-tools libimage-exiftool-perl python3 icc-profiles-free
set -euo pipefail

data=$(cd "$(dirname "$0")/../.." && pwd)/tests/data/images
valid=$data/valid
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

im() { /usr/bin/convert "$@"; }
py() { /usr/bin/python3 "$@"; }

# Tiles of 16 x 16, plane by plane: libtiff's copier writes 8-bit samples
# that way, ImageMagick 16-bit ones. The 16-bit RGBA one carries a profile
# and a resolution, which FreeImage's reader does not read from such a file.
tiffcp -p separate -t -w 16 -l 16 "$valid/tiff-imagemagick-lzw.tif" "$data/tiff-rgb8-tiled-planar.tif"
tiffcp -c zip -p separate -t -w 16 -l 16 "$valid/tiff-imagemagick-rgba-zip.tif" "$data/tiff-rgba8-tiled-planar.tif"
im "$valid/tiff-ffmpeg-rgb16-lzw.tif" -interlace Plane -compress LZW -define tiff:tile-geometry=16x16 \
    "$data/tiff-rgb16-tiled-planar.tif"
im "$valid/tiff-imagemagick-rgba16.tif" -interlace Plane -compress Zip -define tiff:tile-geometry=16x16 \
    -profile /usr/share/color/icc/compatibleWithAdobeRGB1998.icc -units PixelsPerCentimeter -density 50x40 \
    "$data/tiff-rgba16-tiled-planar.tif"

# The palette with an alpha sample as associated alpha, and plane by plane in
# tiles.
py - "$data/tiff-palette-alpha-unassociated.tif" "$data/tiff-palette-alpha-associated.tif" <<'PY'
import struct, sys
tiff = bytearray(open(sys.argv[1], "rb").read())
assert tiff[:4] == b"II*\0"
directory = struct.unpack_from("<I", tiff, 4)[0]
for i in range(struct.unpack_from("<H", tiff, directory)[0]):
    entry = directory + 2 + 12 * i
    if struct.unpack_from("<H", tiff, entry)[0] == 338:
        struct.pack_into("<H", tiff, entry + 8, 1)
open(sys.argv[2], "wb").write(tiff)
PY
tiffcp -p separate -t -w 16 -l 16 "$data/tiff-palette-alpha-unassociated.tif" \
    "$data/tiff-palette-alpha-tiled-planar.tif"

# Sound files of layouts no reader here takes: signed 16-bit and 32-bit
# unsigned RGB, CMYK with alpha, RGB with alpha and a second extra sample,
# and planar RGB recompressed by libtiff's copier as JPEG, which it labels
# YCbCr and whose colour planes libtiff reads only in part.
im "$valid/ppm-netpbm-binary.ppm" -depth 16 -define quantum:format=signed "$data/tiff-unsupported-rgb-signed16.tif"
im "$valid/ppm-netpbm-binary.ppm" -depth 32 "$data/tiff-unsupported-rgb32.tif"
im "$valid/png-imagemagick-rgba.png" -colorspace CMYK "$data/tiff-unsupported-cmyk-alpha.tif"
tiffcp -c jpeg "$valid/tiff-imagemagick-planar.tif" "$data/tiff-unsupported-planar-jpeg.tif" 2>/dev/null
py - "$data/tiff-unsupported-rgba-extra.tif" <<'PY'
import struct, sys
w, h = 37, 23
samples = bytes((x * 7 + y * 3 + s * 50) % 256 for y in range(h) for x in range(w) for s in range(5))
entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 5, None), (259, 3, 1, 1), (262, 3, 1, 2),
           (273, 4, 1, 8), (277, 3, 1, 5), (278, 3, 1, h), (279, 4, 1, len(samples)), (284, 3, 1, 1),
           (338, 3, 2, 2 | 0 << 16)]
bits_at = 8 + len(samples)
directory = bits_at + 10
out = bytearray(b"II*\0" + struct.pack("<I", directory) + samples + struct.pack("<5H", *[8] * 5))
out += struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    out += struct.pack("<HHI", tag, kind, count)
    out += struct.pack("<I", bits_at if value is None else value)
out += struct.pack("<I", 0)
open(sys.argv[1], "wb").write(out)
PY

# A TIFF carrying a Kodak compact camera's EXIF block, whose pixel dimensions
# are SHORT as EXIF allows and libtiff does not expect.
cp "$valid/tiff-imagemagick-lzw.tif" "$data/tiff-camera-exif-short-types.tif"
chmod u+w "$data/tiff-camera-exif-short-types.tif"
exiftool -q -overwrite_original -tagsfromfile "$data/kodak-exif-save-as-tiff.jpg" -all:all \
    "$data/tiff-camera-exif-short-types.tif"
