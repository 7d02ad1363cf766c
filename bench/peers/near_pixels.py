#!/usr/bin/python3
"""near_pixels.py REFERENCE_DIR OTHER_DIR MAX_MEAN: exit 1 unless every image
below REFERENCE_DIR is in OTHER_DIR at the same place, of the same size, with
a mean absolute difference per channel of at most MAX_MEAN. Two resamplers
with the same kernel still round differently, so pixels are compared with a
tolerance; prints the mean, the 99.9th percentile and the largest difference
over all files."""
import os
import sys

import numpy as np
from PIL import Image


def main():
    reference, other, max_mean = sys.argv[1], sys.argv[2], float(sys.argv[3])
    diffs, bad = [], 0
    for folder, _, files in os.walk(reference):
        for name in sorted(files):
            a_path = os.path.join(folder, name)
            b_path = os.path.join(other, os.path.relpath(a_path, reference))
            if not os.path.exists(b_path):
                print(f"{b_path}: missing", file=sys.stderr)
                bad += 1
                continue
            a = np.asarray(Image.open(a_path).convert("RGB"), dtype=np.int16)
            b = np.asarray(Image.open(b_path).convert("RGB"), dtype=np.int16)
            if a.shape != b.shape:
                print(f"{b_path}: size {b.shape[1]}x{b.shape[0]}, expected {a.shape[1]}x{a.shape[0]}",
                      file=sys.stderr)
                bad += 1
                continue
            d = np.abs(a - b).astype(np.uint8).ravel()
            if d.mean() > max_mean:
                print(f"{b_path}: mean difference {d.mean():.3f} > {max_mean}", file=sys.stderr)
                bad += 1
            diffs.append(np.bincount(d, minlength=256))
    if not diffs:
        print(f"{reference}: no images", file=sys.stderr)
        sys.exit(1)
    histogram = np.sum(diffs, axis=0)
    cumulative = np.cumsum(histogram) / histogram.sum()
    mean = (histogram * np.arange(256)).sum() / histogram.sum()
    print(f"{len(diffs)} images; difference per channel: mean {mean:.3f}, "
          f"99.9th percentile {int(np.searchsorted(cumulative, 0.999))}, "
          f"largest {int(np.flatnonzero(histogram)[-1])}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
