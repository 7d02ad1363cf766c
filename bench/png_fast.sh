#!/usr/bin/env bash
# --png fast (libdeflate) beside --png default (the toolkit's bytes) in one
# paired farm-bench run: wall and CPU time of quillaro-batch over the same
# templates, then the total size of what each wrote. The templates: two
# photo-like 3000 x 2000 (gradients and noise), four flat mock-ups of
# 1920 x 1080 (plain blocks, sharp edges, text-like lines) and the example
# workspace's own.
#
#   bench/png_fast.sh [RUNS] [JOBS]     (QUILLARO_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUILLARO_BUILD:-$top/build}/quillaro-batch
runs=${1:-5}
jobs=${2:-2}
python=/usr/bin/python3
[ -x "$batch" ] || { echo "png_fast.sh: no $batch: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Templates" "$work/default" "$work/fast"
cp -r "$top/examples/Templates/." "$work/Templates/"
"$python" - "$work/Templates" <<'PY'
import sys
import numpy as np
from PIL import Image
out = sys.argv[1]
rng = np.random.default_rng(7)

def keyed(pixels):
    h, w, _ = pixels.shape
    pixels[h // 4:3 * h // 4, w // 4:3 * w // 4] = (255, 0, 0)
    return pixels

y, x = np.mgrid[0:2000, 0:3000]
for i in range(2):
    photo = np.stack([(x * (c + 1) // 16 + y * (3 - c) // 10 + 40 * i) % 200 for c in range(3)], -1)
    photo = photo + rng.integers(0, 12, photo.shape)
    Image.fromarray(keyed(photo.astype(np.uint8))).save(f"{out}/photo{i}.png", compress_level=1)
y, x = np.mgrid[0:1080, 0:1920]
for i in range(4):
    block = (x // 160 + y // 90 * 3 + i) % 5
    flat = np.stack([40 * block + 30, np.where(y % 90 < 4, 20, 200 - 30 * block),
                     np.where(x % 160 < 2, 0, 120)], -1)
    flat[(y % 24 < 2) & (x % 300 < 200)] = (10, 10, 10)  # lines of "text"
    Image.fromarray(keyed(flat.astype(np.uint8))).save(f"{out}/flat{i}.png", compress_level=1)
PY

common="--quiet --jobs $jobs --background $top/examples/background.jpg --templates $work/Templates"
farm-bench -n "$runs" --timeout 1800 --vs "$batch $common --output $work/default --png default" \
  -- $batch $common --output "$work/fast" --png fast
"$python" - "$work" <<'PY'
import os, sys
from PIL import Image
work = sys.argv[1]
sizes = {}
for mode in ("default", "fast"):
    sizes[mode] = sum(os.path.getsize(os.path.join(work, mode, name))
                      for name in os.listdir(os.path.join(work, mode)))
names = sorted(n for n in os.listdir(os.path.join(work, "default")) if n.endswith(".png"))
same = all(Image.open(os.path.join(work, "default", n)).tobytes()
           == Image.open(os.path.join(work, "fast", n)).tobytes() for n in names)
print(f"total size: default {sizes['default']:,} bytes, fast {sizes['fast']:,} bytes, "
      f"fast/default {sizes['fast'] / sizes['default']:.4f}")
print(f"{len(names)} PNG results, pixels {'the same' if same else 'DIFFERENT'}")
PY
