#!/usr/bin/python3
"""same_pixels.py REFERENCE_DIR OTHER_DIR...: exit 1 unless every image in
REFERENCE_DIR decodes to the same RGB pixels in each OTHER_DIR."""
import os
import sys

import numpy as np
from PIL import Image


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


def main():
    reference, others = sys.argv[1], sys.argv[2:]
    names = sorted(os.listdir(reference))
    bad = 0
    for other in others:
        for name in names:
            path = os.path.join(other, name)
            if not os.path.exists(path):
                print(f"{path}: missing", file=sys.stderr)
                bad += 1
                continue
            a, b = rgb(os.path.join(reference, name)), rgb(path)
            if a.shape != b.shape:
                print(f"{path}: size {b.shape[1]}x{b.shape[0]}, expected {a.shape[1]}x{a.shape[0]}",
                      file=sys.stderr)
                bad += 1
            elif (a != b).any():
                y, x = np.argwhere((a != b).any(-1))[0]
                print(f"{path}: {int((a != b).any(-1).sum())} pixels differ, first at ({x}, {y}): "
                      f"{tuple(b[y, x])} instead of {tuple(a[y, x])}", file=sys.stderr)
                bad += 1
    if not names:
        print(f"{reference}: no images", file=sys.stderr)
        bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
