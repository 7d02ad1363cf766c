#!/usr/bin/env bash
# Times --place cover beside --place stretch in one hyperfine run, over a
# 6000 x 6000 design and 12 small templates whose key boxes take two sizes in
# turn (4 x 4, 6 x 6). Scaling the design for a box reads every pixel of it;
# each box size should be scaled once a run, so cover should cost about two
# such scalings more than stretch, whatever the number of templates or jobs.
#
#   bench/cover_sizes.sh [RUNS]      (QUILLARO_BUILD: build folder, default build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
source "$top/bench/support/batch_workspace.sh"

make_images <<'PY'
os.makedirs(f"{work}/Templates")
os.makedirs(f"{work}/out")
ramp = (np.arange(6000) * 255 // 5999).astype(np.uint8)
design = np.empty((6000, 6000, 3), np.uint8)
design[..., 0] = ramp[None, :]
design[..., 1] = ramp[:, None]
design[..., 2] = 90
Image.fromarray(design).save(f"{work}/design.png", compress_level=1)
for i in range(12):
    side = 4 if i % 2 == 0 else 6
    Image.fromarray(np.full((side, side, 3), (255, 0, 0), np.uint8)).save(f"{work}/Templates/t{i:02}.png")
PY

common="--quiet --background $work/design.png --templates $work/Templates --output $work/out"
hyperfine --runs "$runs" --export-json "$work/times.json" \
  -n stretch "$batch $common --place stretch" \
  -n cover "$batch $common --place cover" \
  -n "cover, --jobs 1" "$batch $common --place cover --jobs 1"
"$python" - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for name, mean in results.items():
    print(f"{name:18} {mean:7.2f} s  {mean / results['stretch']:5.2f} x stretch")
PY
