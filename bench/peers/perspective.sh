# shellcheck shell=bash disable=SC2154  # $python, $work, $batch, $peers and $runs come from bench/peers.sh
# The perspective job, sourced by bench/peers.sh: 12 templates of 1920 x 1080
# with a tilted, anti-aliased screen each and a 2400 x 1600 design. It times
# --place perspective --edges smooth against the default run on the same
# templates, and against bench/peers/perspective_pillow.py doing the same warp
# (Image.transform PERSPECTIVE, BICUBIC), all on one core. Both warps must
# write nearly the same pixels first.
echo
echo "Perspective job: 12 templates of 1920 x 1080 with a tilted screen, a 2400 x 1600 design, one core"
"$python" - "$work/perspective" <<'PY'
import os, sys
import numpy as np
from PIL import Image, ImageDraw
folder = sys.argv[1]
os.makedirs(f"{folder}/Templates", exist_ok=True)
rng = np.random.default_rng(5)
w, h, s = 1920, 1080, 4
yy, xx = np.mgrid[0:h, 0:w]
for i in range(12):
    wall = np.stack([150 + 40 * np.sin(xx / 300 + i), 140 + yy * 60 // h, 130 + 10 * (i % 3) + 0 * xx], -1)
    wall = wall + rng.integers(-6, 7, wall.shape)
    cx, cy = 960 + rng.uniform(-200, 200), 540 + rng.uniform(-80, 80)
    hw, hh = rng.uniform(450, 700), rng.uniform(280, 400)
    lean, tilt = rng.uniform(-0.15, 0.15), rng.uniform(-0.12, 0.12)
    quad = [(cx - hw * (1 - lean), cy - hh + hw * tilt), (cx + hw * (1 + lean), cy - hh - hw * tilt),
            (cx + hw * (1 - lean), cy + hh - hw * tilt), (cx - hw * (1 + lean), cy + hh + hw * tilt)]
    mask = Image.new("L", (w * s, h * s), 0)
    ImageDraw.Draw(mask).polygon([(x * s, y * s) for x, y in quad], fill=255)
    a = np.asarray(mask.resize((w, h), Image.BOX), np.float32)[..., None] / 255
    t = a * (255, 0, 0) + (1 - a) * wall
    Image.fromarray(t.clip(0, 255).astype(np.uint8)).save(f"{folder}/Templates/screen{i:02d}.png")
dw, dh = 2400, 1600
dy, dx = np.mgrid[0:dh, 0:dw]
disk = (dx - dw * 0.6) ** 2 + (dy - dh * 0.4) ** 2 < (dh * 0.3) ** 2
d = np.stack([dx * 200 // dw, dy * 255 // dh, np.where(disk, 230, 60)], -1)
Image.fromarray(d.astype(np.uint8)).save(f"{folder}/design.png", quality=92)
PY
p=$work/perspective
for tool in default warp pil; do rm -rf "${p:?}/out-$tool"; mkdir "$p/out-$tool"; done
cmd_default="$batch --quiet --jobs 1 --background $p/design.png --templates $p/Templates --output $p/out-default"
cmd_warp="$batch --quiet --jobs 1 --place perspective --edges smooth --background $p/design.png --templates $p/Templates --output $p/out-warp"
cmd_pil="$python $peers/perspective_pillow.py $p/design.png $p/Templates $p/out-pil"

echo "Checking that both warp the design alike..."
for c in "$cmd_default" "$cmd_warp" "$cmd_pil"; do $c; done
"$python" "$peers/near_pixels.py" "$p/out-warp" "$p/out-pil" 1.5 ||
  die "quillaro-batch and Pillow warp the design differently"
echo "Load before timing: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$p/times.json" \
  -n "quillaro-batch --jobs 1 (default: stretch, exact)" "$cmd_default" \
  -n "quillaro-batch --jobs 1 --place perspective --edges smooth" "$cmd_warp" \
  -n "Pillow + numpy, transform PERSPECTIVE, BICUBIC" "$cmd_pil"
"$python" - "$p/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(f"\n{'command':56} {'wall s':>7} {'stddev':>7} {'CPU s':>7}")
for x in r:
    print(f"{x['command']:56} {x['mean']:7.2f} {x['stddev'] or 0:7.2f} {x['user'] + x['system']:7.2f}")
(default, warp, pil), (cdefault, cwarp, cpil) = ([x["mean"] for x in r],
                                                 [x["user"] + x["system"] for x in r])
print(f"perspective + smooth takes {warp / default:.2f}x the default run, {cwarp / cdefault:.2f}x "
      f"its CPU time (goal at most 2x: {'met' if warp <= 2 * default else 'NOT met'})")
print(f"Pillow takes {pil / warp:.2f}x as long as perspective + smooth, {cpil / cwarp:.2f}x its "
      f"CPU time (goal at least 1x: {'met' if pil >= warp else 'NOT met'})")
PY
echo "Load after timing: $(cut -d' ' -f1-3 /proc/loadavg)"

# The warp alone, without reading and writing files: compose_bench's 1920 x
# 1080 template (a 1280 x 540 key rectangle) and its 2400 x 1600 design,
# against Pillow's transform of the same design onto the same corners.
echo
echo "The warp alone, one 1920 x 1080 template, a 2400 x 1600 design, CPU time per template:"
if [ -x "$build/bench/compose_bench" ]; then
  "$build/bench/compose_bench" --benchmark_filter='BM_Place/(stretch|perspective)' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { printf "%-56s %8.1f ms\n", "quillaro " $1, $4 / 1000 }'
else
  echo "(no $build/bench/compose_bench: build it for this part)"
fi
"$python" - "$peers" <<'PY'
import sys, time
import numpy as np
from PIL import Image
sys.path.insert(0, sys.argv[1])
from perspective_pillow import coefficients
i = np.arange(1600 * 2400 * 3, dtype=np.int64)
design = Image.fromarray(((i * 31 + (i >> 9)) & 255).astype(np.uint8).reshape(1600, 2400, 3))
c = tuple(coefficients([(320, 270), (1600, 270), (1600, 810), (320, 810)], 2400, 1600))
times = []
for _ in range(5):
    start = time.process_time()
    design.transform((1920, 1080), Image.PERSPECTIVE, c, Image.BICUBIC)
    times.append(time.process_time() - start)
print(f"{'Pillow transform PERSPECTIVE, BICUBIC':56} {sorted(times)[2] * 1000:8.1f} ms")
PY
