#!/bin/bash
# Writes the valid image files the loader's table test holds the pre-check
# to: small pictures of every format the loader accepts, each made by the
# independent writers that Debian has for it, in the shapes that matter (odd
# sizes, alpha, palettes, 16 bits, compressed and not). The files are kept in
# tests/data/images/valid/, so the tests need none of the writers.
#
# Needs: imagemagick ffmpeg netpbm python3-pil libjpeg-turbo-progs
# libtiff-tools webp libopenjp2-tools libjxr-tools openexr
set -euo pipefail

out=$(cd "$(dirname "$0")/../.." && pwd)/tests/data/images/valid
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
rm -rf "$out"
mkdir -p "$out"

im() { /usr/bin/convert "$@"; }
ff() { ffmpeg -nostdin -v error -y "$@"; }
py() { /usr/bin/python3 "$@"; }

# The source pictures: 37 x 23 pixels whose every pixel differs, with an
# alpha ramp, as 8- and 16-bit PAM.
py - <<'PY'
w, h = 37, 23
def pam(name, depth, maxval, pixels):
    with open(name, "wb") as f:
        tupl = {1: "GRAYSCALE", 3: "RGB", 4: "RGB_ALPHA"}[depth]
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n"
                % (w, h, depth, maxval, tupl.encode()))
        size = 2 if maxval > 255 else 1
        for p in pixels:
            for v in p:
                f.write(v.to_bytes(size, "big"))
def value(x, y, c):
    return [x * 7 + y * 3, y * 11 + 40 - x, (x * y * 5 + 90) % 256, 255 - x * 3][c] % 256
rgba = [[value(x, y, c) for c in range(4)] for y in range(h) for x in range(w)]
pam("rgba.pam", 4, 255, rgba)
pam("rgb.pam", 3, 255, [p[:3] for p in rgba])
pam("grey.pam", 1, 255, [[(p[0] + p[1]) // 2] for p in rgba])
pam("rgba16.pam", 4, 65535, [[v * 256 + (i * 13 % 256) for v in p] for i, p in enumerate(rgba)])
pam("grey16.pam", 1, 65535, [[p[0] * 256 + p[1]] for p in rgba])
# A picture of a few dozen pixels whose channels and alpha span the range.
w, h = 7, 5
small = [[(x * 40 + y * 9) % 256, 250 - y * 50 - x * 3, (x * y * 30 + 20) % 256, (x * 37 + y * 11) % 256]
         for y in range(h) for x in range(w)]
pam("small-rgba.pam", 4, 255, small)
pam("small-rgb.pam", 3, 255, [p[:3] for p in small])
PY
pamtopnm rgb.pam > rgb.ppm
pamtopnm grey.pam > grey.pgm
im rgba.pam rgba.png
im rgb.pam rgb.png
im rgb.pam -colors 16 palette.png
py -c "from PIL import Image; Image.open('rgba.png').save('pil-rgba.png')"

pil() {
    py - "$@" <<'PY'
import sys
from PIL import Image
source, mode, target = sys.argv[1:4]
options = dict(arg.split("=", 1) for arg in sys.argv[4:])
for key, value in options.items():
    if value.isdigit():
        options[key] = int(value)
    elif value in ("True", "False"):
        options[key] = value == "True"
picture = Image.open(source)
if mode == "P":
    picture = picture.convert("RGB").quantize(16)
elif mode != picture.mode:
    picture = picture.convert(mode)
picture.save(target, **options)
PY
}

# PNG
im rgba.pam "$out/png-imagemagick-rgba.png"
im rgba16.pam "$out/png-imagemagick-rgba16.png"
im grey16.pam "$out/png-imagemagick-grey16.png"
im rgb.pam -colors 16 "$out/png-imagemagick-palette.png"
im rgb.pam -interlace PNG "$out/png-imagemagick-interlaced.png"
pamtopng rgba.pam > "$out/png-netpbm-rgba.png"
pnmtopng grey.pam > "$out/png-netpbm-grey.png"
ff -i rgba16.pam -pix_fmt rgba64be "$out/png-ffmpeg-rgba16.png"
ff -i rgb.pam -pix_fmt rgb24 "$out/png-ffmpeg-rgb.png"
pil rgb.png P "$out/png-pil-palette.png"
pil rgba.png RGBA "$out/png-pil-rgba.png"
pil rgb.png L "$out/png-pil-grey.png"

# GIF
im rgb.pam -colors 64 "$out/gif-imagemagick-palette.gif"
im rgba.pam -channel A -threshold 50% +channel "$out/gif-imagemagick-transparent.gif"
pnmquant 64 rgb.pam 2>/dev/null | pamtogif > "$out/gif-netpbm-palette.gif"
pnmquant 64 rgb.pam 2>/dev/null | pamtogif -interlace > "$out/gif-netpbm-interlaced.gif"
ff -i rgb.png -pix_fmt rgb8 "$out/gif-ffmpeg-rgb8.gif"
im rgb.pam \( rgb.pam -negate \) -colors 64 -loop 0 "$out/gif-imagemagick-two-frames.gif"
pil rgb.png P "$out/gif-pil-palette.gif"

# BMP
im rgb.pam "$out/bmp-imagemagick-rgb.bmp"
im rgb.pam "BMP3:$out/bmp-imagemagick-bmp3-rgb.bmp"
im rgb.pam -colors 200 -type Palette "BMP3:$out/bmp-imagemagick-bmp3-palette.bmp"
im rgba.pam "$out/bmp-imagemagick-rgba.bmp"
im rgb.pam -colors 16 -type Palette "BMP3:$out/bmp-imagemagick-palette.bmp"
im rgb.pam -colors 200 -type Palette -compress RLE "BMP3:$out/bmp-imagemagick-rle8.bmp"
ppmtobmp rgb.pam > "$out/bmp-netpbm-rgb.bmp" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | ppmtobmp -bpp 4 > "$out/bmp-netpbm-palette4.bmp" 2>/dev/null
ppmtobmp -os2 rgb.pam > "$out/bmp-netpbm-os2.bmp" 2>/dev/null
ff -i rgb.pam -pix_fmt bgr24 "$out/bmp-ffmpeg-rgb.bmp"
ff -i rgba.pam -pix_fmt bgra "$out/bmp-ffmpeg-rgba.bmp"
ff -i rgb.pam -pix_fmt rgb565le "$out/bmp-ffmpeg-rgb565.bmp"
pil rgb.png RGB "$out/bmp-pil-rgb.bmp"
pil rgb.png P "$out/bmp-pil-palette.bmp"
# ImageMagick's own header is the fifth version (the fourth for grey
# pictures), with colour masks for its 16- and 32-bit codings; 8-bit
# palettes it codes in runs.
im small-rgb.pam -define bmp:subtype=RGB565 "$out/bmp-imagemagick-rgb565.bmp"
im small-rgb.pam -define bmp:subtype=RGB555 "$out/bmp-imagemagick-rgb555.bmp"
im small-rgba.pam -define bmp:subtype=ARGB1555 "$out/bmp-imagemagick-argb1555.bmp"
im small-rgba.pam -define bmp:subtype=ARGB4444 "$out/bmp-imagemagick-argb4444.bmp"
im small-rgba.pam -colorspace Gray "$out/bmp-imagemagick-v4-grey-alpha.bmp"
im small-rgb.pam -colorspace Gray "$out/bmp-imagemagick-v4-grey.bmp"
im small-rgb.pam -colors 32 -type Palette "$out/bmp-imagemagick-v5-rle8.bmp"
im small-rgb.pam -colors 16 -type Palette "$out/bmp-imagemagick-v5-palette4.bmp"
ff -i small-rgb.pam -pix_fmt rgb444le "$out/bmp-ffmpeg-rgb444.bmp"
ff -i small-rgb.pam -pix_fmt rgb555le "$out/bmp-ffmpeg-rgb555.bmp"
# No writer here has 10-bit channels: 10-10-10-2 with a fifth-version
# header, rows from the top down, is laid out by hand.
py - "$out/bmp-handmade-a2r10g10b10-top-down.bmp" <<'PY'
import struct, sys
w, h = 7, 5
rows = b"".join(struct.pack("<I", (x * y * 3) % 4 << 30 | (x * 146 + y) << 20 | (1023 - y * 200 - x) << 10
                                 | (x * 90 + y * 37) % 1024) for y in range(h) for x in range(w))
header = struct.pack("<IiiHHIIiiII4I", 124, w, -h, 1, 32, 3, len(rows), 2835, 2835, 0, 0,
                     0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)
header += b"BGRs" + bytes(48) + struct.pack("<4I", 4, 0, 0, 0)
start = 14 + len(header)
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", start + len(rows), 0, 0, start) + header + rows)
PY
# Windows' 2-bit palettes and 64-bit fixed-point colours (2.13 bits, linear),
# which no writer here makes and no reader here takes, laid out by hand.
py - "$out" <<'PY'
import struct, sys
w, h = 7, 5
def bmp(name, bits, palette, rows):
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(rows), 2835, 2835, len(palette) // 4, 0)
    start = 14 + len(header) + len(palette)
    with open("%s/%s" % (sys.argv[1], name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", start + len(rows), 0, 0, start) + header + palette + rows)
palette = bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0])
rows = b"".join(struct.pack(">I", sum(((x + y) % 4) << (30 - 2 * x) for x in range(w))) for y in range(h))
bmp("bmp-handmade-2bit-palette.bmp", 2, palette, rows)
rows = b"".join(struct.pack("<4H", x * 1100, y * 2000, (x * y * 300) % 8192, 8192) for y in range(h) for x in range(w))
bmp("bmp-handmade-64bit.bmp", 64, b"", rows)
PY

# Icon
im rgba.pam "$out/ico-imagemagick-rgba.ico"
im rgba.pam -define icon:auto-resize=48,16 "$out/ico-imagemagick-two-sizes.ico"
im rgb.pam -colors 16 -type Palette "$out/ico-imagemagick-palette.ico"
pamtowinicon rgba.pam > "$out/ico-netpbm-rgba.ico" 2>/dev/null
pamtowinicon -pngthreshold 1 rgba.pam > "$out/ico-netpbm-png.ico" 2>/dev/null
pil rgba.png RGBA "$out/ico-pil-png.ico"
pil rgba.png RGBA "$out/ico-pil-bmp.ico" bitmap_format=bmp

# JPEG
cjpeg -quality 90 rgb.ppm > "$out/jpeg-cjpeg-baseline.jpg"
cjpeg -quality 90 -progressive rgb.ppm > "$out/jpeg-cjpeg-progressive.jpg"
cjpeg -grayscale grey.pgm > "$out/jpeg-cjpeg-grey.jpg"
cjpeg -sample 1x1 -optimize -restart 1 rgb.ppm > "$out/jpeg-cjpeg-444-restarts.jpg"
jpegtran -progressive "$out/jpeg-cjpeg-baseline.jpg" > "$out/jpeg-jpegtran-progressive.jpg"
im rgb.pam -quality 85 "$out/jpeg-imagemagick-baseline.jpg"
im rgb.pam -quality 85 -interlace Plane "$out/jpeg-imagemagick-progressive.jpg"
im rgb.pam -colorspace CMYK "$out/jpeg-imagemagick-cmyk.jpg"
ff -i rgb.pam -pix_fmt yuvj420p -q:v 3 "$out/jpeg-ffmpeg-420.jpg"
ff -i rgb.pam -pix_fmt yuvj422p -q:v 3 "$out/jpeg-ffmpeg-422.jpg"
pil rgb.png RGB "$out/jpeg-pil-progressive.jpg" progressive=True quality=80
pil rgb.png RGB "$out/jpeg-pil-444.jpg" subsampling=0
pil rgb.png L "$out/jpeg-pil-grey.jpg"

# JPEG 2000
opj_compress -n 3 -i rgb.png -o "$out/jp2-openjpeg-lossless.jp2" > /dev/null
opj_compress -n 3 -i rgba.png -o "$out/jp2-openjpeg-rgba.jp2" > /dev/null
opj_compress -n 3 -i rgb.png -r 20 -o "$out/j2k-openjpeg-lossy.j2k" > /dev/null
im rgba16.pam png:rgba16.png
opj_compress -n 3 -i rgba16.png -o "$out/jp2-openjpeg-rgba16.jp2" > /dev/null
opj_compress -n 3 -i grey.pgm -o "$out/j2k-openjpeg-grey.j2k" > /dev/null
ff -i rgb.pam -c:v jpeg2000 -pix_fmt rgb24 "$out/j2k-ffmpeg-rgb.j2k"
ff -i rgb.pam -c:v jpeg2000 -pix_fmt rgb24 -pred dwt53 "$out/j2k-ffmpeg-lossless.j2k"
ff -i rgb.pam -c:v jpeg2000 -pix_fmt rgb24 -f image2 "$out/jp2-ffmpeg-rgb.jp2"
opj_compress -n 3 -t 16,16 -i rgb.png -o "$out/j2k-openjpeg-tiles.j2k" > /dev/null
opj_compress -n 3 -t 16,16 -TP R -i rgb.png -o "$out/j2k-openjpeg-tile-parts.j2k" > /dev/null
opj_compress -n 2 -t 32,16 -i rgba.png -o "$out/jp2-openjpeg-rgba-tiles.jp2" > /dev/null
ff -i rgb.pam -c:v jpeg2000 -pix_fmt rgb24 -tile_width 16 -tile_height 16 -f image2 "$out/jp2-ffmpeg-tiles.jp2"

# PCX
im rgb.pam "$out/pcx-imagemagick-rgb.pcx"
im rgb.pam -colors 16 -type Palette "$out/pcx-imagemagick-palette.pcx"
ppmtopcx -24bit rgb.pam > "$out/pcx-netpbm-rgb.pcx" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | ppmtopcx -8bit > "$out/pcx-netpbm-palette.pcx" 2>/dev/null
ff -i rgb.pam -pix_fmt rgb24 "$out/pcx-ffmpeg-rgb.pcx"
ff -i rgb.pam -pix_fmt gray "$out/pcx-ffmpeg-grey.pcx"
pil rgb.png RGB "$out/pcx-pil-rgb.pcx"
pil rgb.png P "$out/pcx-pil-palette.pcx"

# Portable any-maps: binary and text, 8 and 16 bits
im rgb.pam "$out/ppm-imagemagick-binary.ppm"
im rgb.pam -compress none "$out/ppm-imagemagick-ascii.ppm"
im grey.pam "$out/pgm-imagemagick-binary.pgm"
im grey16.pam -compress none "$out/pgm-imagemagick-ascii16.pgm"
im rgba16.pam -alpha off "$out/ppm-imagemagick-binary16.ppm"
pamtopnm rgb.pam > "$out/ppm-netpbm-binary.ppm"
pamtopnm rgb.pam | pnmtoplainpnm > "$out/ppm-netpbm-ascii.ppm"
pamtopnm grey.pam | pnmtoplainpnm > "$out/pgm-netpbm-ascii.pgm"
pamtopnm grey16.pam > "$out/pgm-netpbm-binary16.pgm"
pamdepth 1023 rgb.pam | pamtopnm > "$out/ppm-netpbm-maxval-1023.ppm"
pamdepth 15 grey.pam | pamtopnm | pnmtoplainpnm > "$out/pgm-netpbm-ascii-maxval-15.pgm"
ff -i rgb.pam -pix_fmt rgb24 "$out/ppm-ffmpeg-binary.ppm"
ff -i rgba16.pam -pix_fmt rgb48be "$out/ppm-ffmpeg-binary16.ppm"
ff -i grey.pam -pix_fmt gray "$out/pgm-ffmpeg-binary.pgm"
pil rgb.png RGB "$out/ppm-pil-binary.ppm"
pil rgb.png L "$out/pgm-pil-binary.pgm"

# Portable arbitrary maps, which no reader here takes
im small-rgba.pam "$out/pam-imagemagick-rgba.pam"
pamtopam < small-rgb.pam > "$out/pam-netpbm-rgb.pam"

# Portable float maps
im rgb.pam -endian LSB "$out/pfm-imagemagick-rgb.pfm"
im grey.pam -endian MSB "$out/pfm-imagemagick-grey.pfm"
pamtopfm rgb.pam > "$out/pfm-netpbm-rgb.pfm"
pamtopfm -endian little grey.pam > "$out/pfm-netpbm-grey.pfm"
ff -i rgb.pam -pix_fmt gbrpf32le "$out/pfm-ffmpeg-rgb.pfm"
ff -i grey.pam -pix_fmt grayf32le "$out/pfm-ffmpeg-grey.pfm"

# Photoshop: ImageMagick is the only writer
im rgba.pam "$out/psd-imagemagick-rgba.psd"
im rgb.pam -compress none "$out/psd-imagemagick-raw.psd"
im rgba16.pam "$out/psd-imagemagick-rgba16.psd"
im grey.pam "$out/psd-imagemagick-grey.psd"
im rgb.pam -colors 16 -type Palette "$out/psd-imagemagick-palette.psd"
im rgb.pam -colorspace CMYK "$out/psd-imagemagick-cmyk.psd"

# PICT
im rgb.pam "$out/pict-imagemagick-rgb.pict"
im rgba.pam "$out/pict-imagemagick-rgba.pict"
im rgb.pam -colors 16 -type Palette "$out/pict-imagemagick-palette.pict"
im rgb.pam -scale 900%x30% "$out/pict-imagemagick-wide.pict"
pnmquant 200 rgb.pam 2>/dev/null | ppmtopict > "$out/pict-netpbm-palette.pict" 2>/dev/null

# Sun raster
im rgb.pam "$out/ras-imagemagick-rgb.ras"
im rgb.pam -colors 16 -type Palette "$out/ras-imagemagick-palette.ras"
im rgba.pam "$out/ras-imagemagick-rgba.ras"
pnmtorast -standard rgb.pam > "$out/ras-netpbm-rgb.ras" 2>/dev/null
pnmtorast -rle rgb.pam > "$out/ras-netpbm-rle.ras" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | pnmtorast -rle > "$out/ras-netpbm-palette-rle.ras" 2>/dev/null
ff -i rgb.pam -pix_fmt bgr24 "$out/ras-ffmpeg-rgb.ras"
ff -i rgb.pam -pix_fmt bgr24 -coder raw "$out/ras-ffmpeg-raw.ras"
ff -i grey.pam -pix_fmt gray "$out/ras-ffmpeg-grey.ras"

# SGI
im rgb.pam "$out/sgi-imagemagick-rgb.sgi"
im rgba.pam "$out/sgi-imagemagick-rgba.sgi"
im rgb.pam -compress none "$out/sgi-imagemagick-verbatim.sgi"
pnmtosgi -rle rgb.pam > "$out/sgi-netpbm-rle.sgi" 2>/dev/null
pnmtosgi -verbatim grey.pam > "$out/sgi-netpbm-grey.sgi" 2>/dev/null
ff -i rgba.pam -pix_fmt rgba "$out/sgi-ffmpeg-rgba.sgi"
ff -i rgb.pam -pix_fmt rgb24 -rle 0 "$out/sgi-ffmpeg-verbatim.sgi"
ff -i rgba16.pam -pix_fmt rgb48be "$out/sgi-ffmpeg-rgb16.sgi"
pil rgb.png RGB "$out/sgi-pil-rgb.sgi"
pil rgba.png RGBA "$out/sgi-pil-rgba.sgi"
# 16-bit channels, which no reader here takes.
im small-rgba.pam -depth 16 "$out/sgi-imagemagick-rgba16.sgi"
ff -i small-rgba.pam -pix_fmt rgba64be "$out/sgi-ffmpeg-rgba16.sgi"

# Targa
im rgb.pam "$out/tga-imagemagick-rgb.tga"
im rgba.pam -compress RLE "$out/tga-imagemagick-rgba-rle.tga"
im rgb.pam -colors 16 -type Palette "$out/tga-imagemagick-palette.tga"
pamtotga -rgb -norle rgb.pam > "$out/tga-netpbm-rgb.tga" 2>/dev/null
pamtotga -rgb rgb.pam > "$out/tga-netpbm-rle.tga" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | pamtotga -cmap > "$out/tga-netpbm-palette.tga" 2>/dev/null
ff -i rgba.pam -pix_fmt bgra "$out/tga-ffmpeg-rgba-rle.tga"
ff -i rgb.pam -pix_fmt bgr24 -rle 0 "$out/tga-ffmpeg-rgb.tga"
ff -i grey.pam -pix_fmt gray "$out/tga-ffmpeg-grey.tga"
pil rgba.png RGBA "$out/tga-pil-rgba.tga"
pil rgb.png RGB "$out/tga-pil-rgb-rle.tga" compression=tga_rle
pil rgb.png P "$out/tga-pil-palette.tga"
im grey.pam -compress RLE "$out/tga-imagemagick-grey-rle.tga"
im rgb.pam -colors 16 -type Palette -compress RLE "$out/tga-imagemagick-palette-rle.tga"
im rgb.pam -compress RLE "$out/tga-imagemagick-rgb-rle.tga"
# ffmpeg stores rows as they are where packets would not be shorter; each
# pixel doubled gives it runs.
for format in gray rgb555le bgr24 bgra; do
    ff -i rgb.pam -vf scale=74:46:flags=neighbor -pix_fmt $format "$out/tga-ffmpeg-$format-rle.tga"
done
pil rgb.png L "$out/tga-pil-grey-rle.tga" compression=tga_rle
pil rgba.png RGBA "$out/tga-pil-rgba-rle.tga" compression=tga_rle

# TIFF
im rgb.pam -compress LZW "$out/tiff-imagemagick-lzw.tif"
im rgba.pam -compress Zip "$out/tiff-imagemagick-rgba-zip.tif"
im rgba16.pam -compress None "$out/tiff-imagemagick-rgba16.tif"
im rgb.pam -compress JPEG "$out/tiff-imagemagick-jpeg.tif"
im rgb.pam -colors 16 -type Palette -compress RLE "$out/tiff-imagemagick-palette-packbits.tif"
im rgb.pam -interlace Plane -compress LZW "$out/tiff-imagemagick-planar.tif"
im grey16.pam "$out/tiff-imagemagick-grey16.tif"
im rgb.pam -define quantum:format=floating-point -depth 32 -compress Zip "$out/tiff-imagemagick-float-zip.tif"
im rgb.pam \( rgb.pam -negate \) "$out/tiff-imagemagick-two-pages.tif"
tiffcp -c lzw:2 "$out/tiff-imagemagick-lzw.tif" "$out/tiff-tiffcp-lzw-predictor.tif"
tiffcp -c zip -p separate "$out/tiff-imagemagick-rgba-zip.tif" "$out/tiff-tiffcp-planar-zip.tif"
tiffcp -c packbits -t -w 16 -l 16 "$out/tiff-imagemagick-lzw.tif" "$out/tiff-tiffcp-tiled.tif"
pamtotiff -lzw rgb.pam > "$out/tiff-netpbm-lzw.tif"
pamtotiff grey16.pam > "$out/tiff-netpbm-grey16.tif"
ff -i rgba.pam -pix_fmt rgba -compression_algo deflate "$out/tiff-ffmpeg-rgba-deflate.tif"
ff -i rgba16.pam -pix_fmt rgb48le -compression_algo lzw "$out/tiff-ffmpeg-rgb16-lzw.tif"
ff -i rgb.pam -pix_fmt rgb24 -compression_algo packbits "$out/tiff-ffmpeg-packbits.tif"
pil rgb.png RGB "$out/tiff-pil-raw.tif"
pil rgba.png RGBA "$out/tiff-pil-rgba-lzw.tif" compression=tiff_lzw
pil rgb.png P "$out/tiff-pil-palette-deflate.tif" compression=tiff_adobe_deflate
pil grey.pgm F "$out/tiff-pil-grey-float.tif"
pamtopnm grey.pam | pgmtopbm > mono.pbm 2>/dev/null
pnmtotiff mono.pbm > "$out/tiff-netpbm-1bit.tif" 2>/dev/null
im mono.pbm -compress Group4 "$out/tiff-imagemagick-1bit-g4.tif"
tiffcp -c lzw -t -w 16 -l 16 "$out/tiff-netpbm-1bit.tif" "$out/tiff-tiffcp-1bit-tiled.tif"
im rgb.pam -colors 16 -type Palette -depth 4 -compress LZW "$out/tiff-imagemagick-palette4.tif"
tiffcp -c zip -t -w 16 -l 16 "$out/tiff-imagemagick-palette-packbits.tif" "$out/tiff-tiffcp-palette-tiled.tif"

# WebP: every writer is built on libwebp
cwebp -quiet -q 80 rgb.png -o "$out/webp-cwebp-lossy.webp"
cwebp -quiet -lossless rgba.png -o "$out/webp-cwebp-lossless-rgba.webp"
cwebp -quiet -q 70 -alpha_q 50 rgba.png -o "$out/webp-cwebp-lossy-rgba.webp"
im rgb.pam -quality 75 "$out/webp-imagemagick-lossy.webp"
im rgba.pam -define webp:lossless=true "$out/webp-imagemagick-lossless-rgba.webp"
ff -i rgba.pam -c:v libwebp -pix_fmt yuva420p "$out/webp-ffmpeg-lossy-rgba.webp"
pil rgb.png RGB "$out/webp-pil-lossless.webp" lossless=True

# Radiance: ImageMagick is the only writer
im rgb.pam "$out/hdr-imagemagick-rgb.hdr"
im grey.pam "$out/hdr-imagemagick-grey.hdr"

# OpenEXR
ff -i rgba16.pam -pix_fmt gbrapf32le -compression none -format float "$out/exr-ffmpeg-rgba-float.exr"
ff -i rgb.pam -pix_fmt gbrpf32le -compression rle -format half "$out/exr-ffmpeg-rgb-half-rle.exr"
ff -i rgb.pam -pix_fmt gbrpf32le -compression zip16 -format half "$out/exr-ffmpeg-rgb-half-zip.exr"
ff -i grey.pam -pix_fmt grayf32le -compression zip1 -format float "$out/exr-ffmpeg-grey-float.exr"
exrmaketiled -z piz -t 16 16 "$out/exr-ffmpeg-rgb-half-rle.exr" "$out/exr-openexr-tiled-piz.exr" > /dev/null
exrmaketiled -z zip -t 8 8 "$out/exr-ffmpeg-rgba-float.exr" "$out/exr-openexr-tiled-rgba-zip.exr" > /dev/null

# IFF: netpbm writes planar ILBM; no writer makes chunky PBM files, which
# are laid out here by hand
py - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
w, h = 37, 23

def byterun1(data):
    packed, i = bytearray(), 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            packed += bytes([257 - run, data[i]])
            i += run
            continue
        start = i
        while i < len(data) and i - start < 128 and not (i + 2 < len(data) and data[i] == data[i + 1] == data[i + 2]):
            i += 1
        packed += bytes([i - start - 1]) + data[start:i]
    return bytes(packed)

def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

def write(name, form, planes, masking, packed, colours, rows):
    header = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, planes, masking, int(packed), 0, 0, 10, 11, w, h)
    cmap = b"".join(bytes([i * 53 % 256, 255 - i * 29 % 256, i * 97 % 256]) for i in range(colours))
    body = b"".join(byterun1(row) if packed else row for row in rows)
    chunks = chunk(b"BMHD", header) + chunk(b"CMAP", cmap) + chunk(b"BODY", body)
    with open("%s/%s" % (out, name), "wb") as f:
        f.write(b"FORM" + struct.pack(">I", 4 + len(chunks)) + form + chunks)

chunky = [bytes((x * 7 + y * 3) % 256 for x in range(w)) + b"\0" for y in range(h)]
write("iff-layout-chunky.lbm", b"PBM ", 8, 0, False, 256, chunky)
write("iff-layout-chunky-packed.lbm", b"PBM ", 8, 0, True, 256, chunky)

# Four planes and a mask plane, each plane's row rounded up to 16 pixels.
def plane(bits):
    row = bytearray((w + 15) // 16 * 2)
    for x, bit in enumerate(bits):
        row[x // 8] |= bit << (7 - x % 8)
    return bytes(row)
planar = []
for y in range(h):
    index = [(x // 3 + y) % 16 for x in range(w)]
    planar.append(b"".join(plane([i >> p & 1 for i in index]) for p in range(4)) + plane([int(x > y) for x in range(w)]))
write("iff-layout-mask.iff", b"ILBM", 4, 1, False, 16, planar)
write("iff-layout-mask-packed.iff", b"ILBM", 4, 1, True, 16, planar)
PY
ppmtoilbm -24force rgb.pam > "$out/iff-netpbm-rgb24.iff" 2>/dev/null
ppmtoilbm -24force -nocompress rgb.pam > "$out/iff-netpbm-rgb24-raw.iff" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | ppmtoilbm > "$out/iff-netpbm-palette.lbm" 2>/dev/null
pnmquant 200 rgb.pam 2>/dev/null | ppmtoilbm -nocompress > "$out/iff-netpbm-palette-raw.lbm" 2>/dev/null
pamtopnm grey.pam | pgmtoppm white | pnmquant 2 2>/dev/null | ppmtoilbm -maxplanes 1 > "$out/iff-netpbm-two-colours.iff" 2>/dev/null
pamchannel -infile rgba.pam 3 | pamthreshold -simple 2>/dev/null | pamtopnm > mask.pbm
pnmquant 16 rgb.pam 2>/dev/null | ppmtoilbm -maskfile mask.pbm > "$out/iff-netpbm-palette-mask.iff" 2>/dev/null
pnmquant 16 rgb.pam 2>/dev/null | ppmtoilbm -maskfile mask.pbm -nocompress > "$out/iff-netpbm-palette-mask-raw.iff" 2>/dev/null
ppmtoilbm -24force -maskfile mask.pbm rgb.pam > "$out/iff-netpbm-rgb24-mask.iff" 2>/dev/null

# X pixmap
im rgb.pam -colors 64 "$out/xpm-imagemagick-palette.xpm"
im rgba.pam -channel A -threshold 50% +channel -colors 64 "$out/xpm-imagemagick-transparent.xpm"
pnmquant 64 rgb.pam 2>/dev/null | ppmtoxpm > "$out/xpm-netpbm-palette.xpm" 2>/dev/null
ppmtoxpm rgb.pam > "$out/xpm-netpbm-many-colours.xpm" 2>/dev/null
# Colours by their names: ImageMagick's X11 names, and those of netpbm's
# own table, which FreeImage's reader does not know.
ppmmake red 4 3 > named-1.ppm
ppmmake rgb:fa/fa/d2 4 3 > named-2.ppm
ppmmake rgb:00/fa/9a 4 3 > named-3.ppm
ppmmake rgb:7f/7f/7f 4 3 > named-4.ppm
pnmcat -lr named-1.ppm named-2.ppm named-3.ppm named-4.ppm > named.ppm
im named.ppm "$out/xpm-imagemagick-named.xpm"
ppmtoxpm -rgb /usr/share/netpbm/rgb.txt named.ppm > "$out/xpm-netpbm-named.xpm" 2>/dev/null

# DirectDraw surface
im rgba.pam -define dds:compression=dxt5 "$out/dds-imagemagick-dxt5.dds"
im rgb.pam -define dds:compression=dxt1 "$out/dds-imagemagick-dxt1.dds"
im rgba.pam -define dds:compression=none "$out/dds-imagemagick-rgba.dds"
im rgb.pam -define dds:compression=none -alpha off "$out/dds-imagemagick-rgb.dds"
pil rgba.png RGBA "$out/dds-pil-rgba.dds"
pil rgb.png RGB "$out/dds-pil-rgb.dds"

# JNG and MNG: ImageMagick is the only writer
im rgba.pam "JNG:$out/jng-imagemagick-rgba.jng"
im rgb.pam "JNG:$out/jng-imagemagick-rgb.jng"
im rgb.pam "MNG:$out/mng-imagemagick-rgb.mng"

# JPEG XR: jxrlib's encoder is the only writer
im rgb.pam bmp3:rgb.bmp
JxrEncApp -i rgb.bmp -o "$out/jxr-jxrlib-rgb.jxr" -q 1 > /dev/null
JxrEncApp -i rgb.bmp -o "$out/jxr-jxrlib-lossy.jxr" -q 0.8 > /dev/null
