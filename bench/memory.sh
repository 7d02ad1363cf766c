#!/usr/bin/env bash
# Peak memory of quillaro-batch: a 13000 x 13000 background (about 507 MB
# decoded) over eight 1920 x 1080 templates with --jobs 1 and --jobs 4, and two
# files of a few hundred bytes whose sizes cross (a 20000 x 1 background, a
# 1 x 20000 template). The workers share one background, so --jobs 4 costs
# about the background once plus four templates' worth. Then a folder of six
# designs of 12470 x 14351 (537 MB each decoded): as many are
# held at once as fit in the memory the process may take, so with room for
# all six they are held together, and within 2.5 GB of address space
# (ulimit -v) they are taken in turns and every result is still written.
#
#   bench/memory.sh            (QUILLARO_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/support/batch_workspace.sh"

make_images <<'PY'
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
os.makedirs(f"{work}/designs/designs")
os.makedirs(f"{work}/designs/Templates")
os.makedirs(f"{work}/designs/out")
design = np.empty((14351, 12470, 3), np.uint8)
design[..., 0] = (np.arange(12470) * 255 // 12469).astype(np.uint8)[None, :]
design[..., 1] = (np.arange(14351) * 255 // 14350).astype(np.uint8)[:, None]
for i in range(6):
    design[..., 2] = 40 * i
    Image.fromarray(design).save(f"{work}/designs/designs/d{i}.png", compress_level=1)
for i in range(4):
    t = np.full((600, 800, 3), (30 * i, 90, 90), np.uint8)
    t[100:500, 100:700] = (255, 0, 0)
    Image.fromarray(t).save(f"{work}/designs/Templates/t{i}.png")
PY

# Runs quillaro-batch and prints its peak resident memory, and how it ended
# when it failed.
peak() {
  "$python" - "$@" <<'PY'
import resource, subprocess, sys
run = subprocess.run(sys.argv[1:], stderr=subprocess.PIPE, text=True)
ended = "" if run.returncode == 0 else f"  exit {run.returncode}: {run.stderr.strip()[-90:]}"
print(f"{resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024:8.0f} MB{ended}")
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
printf '%-44s ' "six 12470 x 14351 designs"
peak "$batch" --quiet --background "$work/designs/designs" \
  --templates "$work/designs/Templates" --output "$work/designs/out"
printf '%-44s ' "six 12470 x 14351 designs, ulimit -v 2.5 GB"
(
  ulimit -v $((2560 * 1024))
  peak "$batch" --quiet --background "$work/designs/designs" \
    --templates "$work/designs/Templates" --output "$work/designs/out"
)
