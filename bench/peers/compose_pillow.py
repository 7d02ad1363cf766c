#!/usr/bin/python3
"""The colour-key job as a Pillow + numpy user would script it.

compose_pillow.py BACKGROUND TEMPLATES_DIR OUTPUT_DIR

Every file in TEMPLATES_DIR is composed over BACKGROUND and written to
OUTPUT_DIR under its own name, in the format its extension names. Key pixels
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
    background_path, templates, output = sys.argv[1:4]
    background = np.asarray(Image.open(background_path).convert("RGB"))
    for name in sorted(os.listdir(templates)):
        template = np.asarray(Image.open(os.path.join(templates, name)).convert("RGB"))
        Image.fromarray(compose(background, template)).save(os.path.join(output, name))


if __name__ == "__main__":
    main()
