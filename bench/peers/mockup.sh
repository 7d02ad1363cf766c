# shellcheck shell=bash disable=SC2154  # $python, $work, $batch, $peers and $runs come from bench/peers.sh
# The mockup job, sourced by bench/peers.sh after it has made the 12 templates
# in $work/Templates: 10 designs of assorted sizes and shapes, each placed with
# --place cover into every template, beside bench/peers/mockup_pillow.py doing
# the same. Both must write nearly the same pixels (the two resamplers share
# the kernel but round differently); then both are timed in one hyperfine run,
# without a warm-up: the check has just read every file. Encoding 120 PNG files
# of 1920 x 1080 is most of the time, for both.
echo
echo "Mockup job: 10 designs x 12 templates of 1920 x 1080, --place cover"
"$python" - "$work/designs" <<'PY'
import os, sys
import numpy as np
from PIL import Image
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
rng = np.random.default_rng(11)
sizes = [(1600, 1200), (1200, 1600), (3000, 2000), (800, 800), (1920, 1080),
         (640, 480), (2400, 1000), (1000, 2400), (1280, 720), (500, 700)]
for i, (w, h) in enumerate(sizes):
    yy, xx = np.mgrid[0:h, 0:w]
    disk = (xx - w * 0.6) ** 2 + (yy - h * 0.4) ** 2 < (min(w, h) * 0.3) ** 2
    d = np.stack([xx * 255 // w, yy * 255 // h, np.where(disk, 230, 40 + 20 * i)], -1)
    d = (d + rng.integers(-8, 9, d.shape)).clip(0, 255).astype(np.uint8)
    Image.fromarray(d).save(f"{folder}/design{i:02d}.jpg", quality=90)
PY
for tool in batch batch1 pil; do rm -rf "${work:?}/mockup-$tool"; mkdir "$work/mockup-$tool"; done
mockup_batch="$batch --quiet --place cover --background $work/designs --templates $work/Templates --output $work/mockup-batch"
mockup_batch1="$batch --quiet --jobs 1 --place cover --background $work/designs --templates $work/Templates --output $work/mockup-batch1"
mockup_pil="$python $peers/mockup_pillow.py $work/designs $work/Templates $work/mockup-pil"

echo "Checking that both place the designs alike..."
for c in "$mockup_batch" "$mockup_batch1" "$mockup_pil"; do $c; done
diff -r -q "$work/mockup-batch" "$work/mockup-batch1" >/dev/null ||
  die "quillaro-batch wrote different files with --jobs 1"
"$python" "$peers/near_pixels.py" "$work/mockup-batch" "$work/mockup-pil" 0.5 ||
  die "quillaro-batch and Pillow place the designs differently"
echo "Load before timing: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

hyperfine --runs "$runs" --style basic --export-json "$work/mockup-times.json" \
  -n "quillaro-batch --place cover ($(nproc) jobs)" "$mockup_batch" \
  -n "quillaro-batch --place cover --jobs 1" "$mockup_batch1" \
  -n "Pillow + numpy, BICUBIC" "$mockup_pil"
"$python" - "$work/mockup-times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print()
for x in r:
    print(f"{x['command']:46} {x['mean']:7.2f} s +- {x['stddev'] or 0:.2f}")
print(f"Pillow takes {r[2]['mean'] / r[0]['mean']:.2f}x as long as quillaro-batch "
      f"({r[2]['mean'] / r[1]['mean']:.2f}x as long as quillaro-batch --jobs 1)")
PY
echo "Load after timing: $(cut -d' ' -f1-3 /proc/loadavg)"
