#!/usr/bin/python3
"""A design put into every template in perspective, as a Pillow + numpy user
would script it.

perspective_pillow.py DESIGN TEMPLATES_DIR OUTPUT_DIR

For each file T in TEMPLATES_DIR, writes OUTPUT_DIR/<T's name>: T where its
key pixels (red > 200, green < 20, blue < 20) show DESIGN with its corners on
the key area's corners (the key pixels farthest towards each corner of the
picture), through Image.transform(PERSPECTIVE) with BICUBIC filtering.
"""
import os
import sys

import numpy as np
from PIL import Image


def key_mask(template):
    return (template[..., 0] > 200) & (template[..., 1] < 20) & (template[..., 2] < 20)


def corners(key):
    """Top-left, top-right, bottom-right, bottom-left, at pixel edges."""
    ys, xs = np.nonzero(key)
    s, d = xs + ys, xs - ys
    picks = [np.argmin(s), np.argmax(d), np.argmax(s), np.argmin(d)]
    offsets = [(0, 0), (1, 0), (1, 1), (0, 1)]
    return [(xs[i] + ox, ys[i] + oy) for i, (ox, oy) in zip(picks, offsets)]


def coefficients(quad, width, height):
    """Pillow's eight: output (x, y) -> design ((a x + b y + c) / (g x + h y + 1), ...)."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(quad, [(0, 0), (width, 0), (width, height), (0, height)]):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs += [u, v]
    return np.linalg.solve(np.array(rows, float), np.array(rhs, float))


def main():
    design_path, templates, output = sys.argv[1:4]
    design = Image.open(design_path).convert("RGB")
    for name in sorted(os.listdir(templates)):
        picture = Image.open(os.path.join(templates, name)).convert("RGB")
        template = np.asarray(picture)
        key = key_mask(template)
        out = template.copy()
        if key.any():
            warped = design.transform(picture.size, Image.PERSPECTIVE,
                                      tuple(coefficients(corners(key), *design.size)), Image.BICUBIC)
            out[key] = np.asarray(warped)[key]
        Image.fromarray(out).save(os.path.join(output, name))


if __name__ == "__main__":
    main()
