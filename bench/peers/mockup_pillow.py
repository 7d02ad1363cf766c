#!/usr/bin/python3
"""Every design in every template, placed to cover the key area, as a Pillow +
numpy user would script it.

mockup_pillow.py DESIGNS_DIR OUTPUT_DIR TEMPLATE...

For each image file D in DESIGNS_DIR and each TEMPLATE T, writes
OUTPUT_DIR/<D's name without extension>/<T's name>: T where its key pixels
(red > 200, green < 20, blue < 20) show D scaled, keeping its aspect ratio, to
the smallest size that covers the box around the key pixels, centred on it.
The scale and the offset are quillaro-batch's (the scaled side rounded to the
nearest pixel, an odd overflow cut one pixel more at the right or bottom); the
filter is Pillow's BICUBIC, the same Catmull-Rom kernel quillaro-batch uses,
and only the part of the scaled design inside the box is made.
"""
import os
import sys

import numpy as np
from PIL import Image

IMAGE_EXTENSIONS = {".png", ".jpg", ".jpeg", ".bmp", ".gif"}


def key_mask(template):
    return (template[..., 0] > 200) & (template[..., 1] < 20) & (template[..., 2] < 20)


def cover_fit(dw, dh, bw, bh):
    """The scaled design's size and the box's top-left corner in it."""
    if bw * dh >= bh * dw:
        w, h = bw, (2 * dh * bw + dw) // (2 * dw)
    else:
        w, h = (2 * dw * bh + dh) // (2 * dh), bh
    return w, h, (w - bw) // 2, (h - bh) // 2


def place(design, template):
    key = key_mask(template)
    rows, cols = np.flatnonzero(key.any(1)), np.flatnonzero(key.any(0))
    if rows.size == 0:
        return template
    top, bottom, left, right = rows[0], rows[-1] + 1, cols[0], cols[-1] + 1
    bw, bh = right - left, bottom - top
    w, h, x, y = cover_fit(design.width, design.height, bw, bh)
    sx, sy = design.width / w, design.height / h
    scaled = np.asarray(design.resize((bw, bh), Image.BICUBIC,
                                      box=(x * sx, y * sy, (x + bw) * sx, (y + bh) * sy)))
    out = template.copy()
    region, inside = out[top:bottom, left:right], key[top:bottom, left:right]
    region[inside] = scaled[inside]
    return out


def main():
    designs_dir, output = sys.argv[1:3]
    templates = sys.argv[3:]
    for design_name in sorted(os.listdir(designs_dir)):
        stem, extension = os.path.splitext(design_name)
        if extension.lower() not in IMAGE_EXTENSIONS:
            continue
        design = Image.open(os.path.join(designs_dir, design_name)).convert("RGB")
        folder = os.path.join(output, stem)
        os.makedirs(folder, exist_ok=True)
        for path in templates:
            template = np.asarray(Image.open(path).convert("RGB"))
            Image.fromarray(place(design, template)).save(
                os.path.join(folder, os.path.basename(path)))


if __name__ == "__main__":
    main()
