"""Applies a LUT file through OpenColorIO (trilinear) to RGB triples.

Usage: ocio_apply.py LUT_FILE < triples; one "r g b" line in (0..1), one out.
"""
import sys

import numpy as np
import PyOpenColorIO as ocio


def main():
    config = ocio.Config.CreateRaw()
    transform = ocio.FileTransform(src=sys.argv[1], interpolation=ocio.INTERP_LINEAR,
                                   direction=ocio.TRANSFORM_DIR_FORWARD)
    processor = config.getProcessor(transform).getDefaultCPUProcessor()
    pixels = np.ascontiguousarray(np.loadtxt(sys.stdin, dtype=np.float32).reshape(-1, 3))
    processor.applyRGB(pixels)
    np.savetxt(sys.stdout, pixels, fmt="%.8f")


if __name__ == "__main__":
    main()
