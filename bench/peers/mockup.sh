# shellcheck shell=bash disable=SC2154  # $python, $work, $batch, $peers, $top, $jobs and $runs come from bench/peers.sh; spread too
# The mockup job, sourced by bench/peers.sh after it has made the 12 templates
# in $work/Templates: 10 designs of assorted sizes and shapes, each placed with
# --place cover into every template, beside bench/peers/mockup_pillow.py doing
# the same on as many processes (xargs -P). Both must write nearly the same
# pixels (the two resamplers share the kernel but round differently); then both
# are timed in one paired run, without a warm-up: the check has just read every
# file. Encoding 120 PNG files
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
mockup_pil="$(spread "$work/Templates") $python $peers/mockup_pillow.py $work/designs $work/mockup-pil"

echo "Checking that both place the designs alike..."
for c in "$mockup_batch" "$mockup_batch1" "$mockup_pil"; do bash -c "$c"; done
diff -r -q "$work/mockup-batch" "$work/mockup-batch1" >/dev/null ||
  die "quillaro-batch wrote different files with --jobs 1"
"$python" "$peers/near_pixels.py" "$work/mockup-batch" "$work/mockup-pil" 0.5 ||
  die "quillaro-batch and Pillow place the designs differently"
"$python" "$top/bench/support/paired_times.py" "$runs" "$work/mockup-times.json" \
  "quillaro-batch --place cover ($jobs jobs)" : "$mockup_batch" \
  "quillaro-batch --place cover --jobs 1" : "$mockup_batch1" \
  "Pillow + numpy BICUBIC, xargs -P$jobs" : "$mockup_pil"
"$python" - "$work/mockup-times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print(f"Pillow on {r[2]['name'].split('-P')[-1]} processes takes {r[2]['ratio']:.2f}x as long as quillaro-batch "
      f"({r[2]['ratio'] / r[1]['ratio']:.2f}x as long as quillaro-batch --jobs 1)")
PY
