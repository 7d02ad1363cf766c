#!/usr/bin/env bash
# Peak memory of quillaro-batch: a 13000 x 13000 background (about 507 MB
# decoded) over eight 1920 x 1080 templates with --jobs 1 and --jobs 4, and two
# files of a few hundred bytes whose sizes cross (a 20000 x 1 background, a
# 1 x 20000 template). The workers share one background, so --jobs 4 costs
# about the background once plus four templates' worth.
#
#   bench/memory.sh            (QUILLARO_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
batch=${QUILLARO_BUILD:-$top/build}/quillaro-batch
python=/usr/bin/python3
[ -x "$batch" ] || { echo "memory.sh: no $batch: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$work" <<'PY'
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
for name in ("big", "crossed"):
    os.makedirs(f"{work}/{name}/Templates")
    os.makedirs(f"{work}/{name}/out")
yy, xx = np.mgrid[0:1080, 0:1920]
for i in range(8):
    t = np.stack([(xx * (i + 3)) % 256, (yy * 2) % 256, (xx ^ yy) % 256], -1).astype(np.uint8)
    t[200:800, 300:1500] = (255, 0, 0)
    Image.fromarray(t).save(f"{work}/big/Templates/t{i}.png")
# A smooth 13000 x 13000 picture compresses to a few megabytes as JPEG.
row = (np.arange(13000) * 255 // 12999).astype(np.uint8)
big = np.empty((13000, 13000, 3), np.uint8)
big[..., 0] = row[None, :]
big[..., 1] = row[:, None]
big[..., 2] = 128
Image.fromarray(big).save(f"{work}/big/background.jpg", quality=90)
Image.fromarray(np.full((1, 20000, 3), 200, np.uint8)).save(f"{work}/crossed/background.png")
Image.fromarray(np.full((20000, 1, 3), (255, 0, 0), np.uint8)).save(f"{work}/crossed/Templates/t.png")
PY

# Runs quillaro-batch and prints its peak resident memory.
peak() {
  "$python" - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
print(f"{resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024:8.0f} MB")
PY
}
printf '%-44s %s\n' "run" "peak memory"
for jobs in 1 4; do
  printf '%-44s ' "13000 x 13000 background, --jobs $jobs"
  peak "$batch" --quiet --jobs "$jobs" --background "$work/big/background.jpg" \
    --templates "$work/big/Templates" --output "$work/big/out"
done
printf '%-44s ' "20000 x 1 background, 1 x 20000 template"
peak "$batch" --quiet --background "$work/crossed/background.png" \
  --templates "$work/crossed/Templates" --output "$work/crossed/out"
