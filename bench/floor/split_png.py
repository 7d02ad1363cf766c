#!/usr/bin/python3
"""Takes PNG files apart for bench/floor/png_floor.c.

split_png.py OUT_DIR PNG...

For each PNG writes OUT_DIR/NAME.idat (its compressed image data, the IDAT
chunks joined), OUT_DIR/NAME.rows (the same inflated: the filtered rows) and
OUT_DIR/NAME.rgb (a line "WIDTH HEIGHT", then its pixels as RGB bytes).
"""
import os
import struct
import sys
import zlib

from PIL import Image


def idat(path):
    data = open(path, "rb").read()
    at, joined = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            joined += data[at + 8:at + 8 + length]
        at += 12 + length
    return joined


def main():
    out = sys.argv[1]
    for path in sys.argv[2:]:
        name = os.path.join(out, os.path.basename(path))
        compressed = idat(path)
        open(name + ".idat", "wb").write(compressed)
        open(name + ".rows", "wb").write(zlib.decompress(compressed))
        image = Image.open(path).convert("RGB")
        with open(name + ".rgb", "wb") as rgb:
            rgb.write(b"%d %d\n" % image.size)
            rgb.write(image.tobytes())


if __name__ == "__main__":
    main()
