#!/usr/bin/python3
"""The colour-key job as a Pillow + numpy user would script it.

compose_pillow.py BACKGROUND OUTPUT_DIR TEMPLATE...

Every TEMPLATE is composed over BACKGROUND and written to OUTPUT_DIR under its
own file name, in the format its extension names. A user spreads the files
over the cores the usual way: find ... -print0 | xargs -0 -P2 -n K compose_pillow.py ... Key pixels
(red > 200, green < 20, blue < 20) show the background, stretched by nearest
neighbour to max(bgW, tW) x max(bgH, tH) with the 16.16 fixed-point steps that
quillaro-batch uses, so that both write the same pixels.
"""
import os
import sys

import numpy as np
from PIL import Image


def sample_indices(old, new, count):
    step = (old << 16) // new
    return (np.arange(count, dtype=np.int64) * step) >> 16


def compose(background, template):
    th, tw = template.shape[:2]
    bh, bw = background.shape[:2]
    ys = sample_indices(bh, max(bh, th), th)
    xs = sample_indices(bw, max(bw, tw), tw)
    local = background[ys[:, None], xs[None, :]]
    key = (template[..., 0] > 200) & (template[..., 1] < 20) & (template[..., 2] < 20)
    return np.where(key[..., None], local, template)


def main():
    background_path, output = sys.argv[1:3]
    background = np.asarray(Image.open(background_path).convert("RGB"))
    for path in sys.argv[3:]:
        template = np.asarray(Image.open(path).convert("RGB"))
        Image.fromarray(compose(background, template)).save(os.path.join(output, os.path.basename(path)))


if __name__ == "__main__":
    main()
