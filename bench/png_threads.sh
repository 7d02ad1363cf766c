#!/usr/bin/env bash
# One big template, -j1 against -j2, in one paired run: with a worker to
# spare, its PNG is deflated on more threads (save/parallel_deflate.h).
# Both runs must write the same bytes.
#
#   bench/png_threads.sh [RUNS]
# Environment: see bench/support/bench_setup.sh, and
#   QUILLARO_BIG_SIZE  side of the template (default 4000)
#   QUILLARO_BEFORE    another quillaro-batch (an earlier build, say) to time
#                      at -j1 and -j2 in the same rounds; its files must be
#                      the same bytes
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
# shellcheck source=support/bench_setup.sh source-path=SCRIPTDIR
source "$top/bench/support/bench_setup.sh"
big=${QUILLARO_BIG_SIZE:-4000}
ws=$work/png-threads
"$python" "$workload" "$ws" 1 "$big" "$big" >/dev/null
args="--quiet --background $ws/background.jpg --templates $ws/Templates"
for j in 1 2; do
  rm -rf "$ws/out-j$j" && mkdir "$ws/out-j$j"
  "$batch" $args --output "$ws/out-j$j" -j$j
done
diff -r -q "$ws/out-j1" "$ws/out-j2" >/dev/null || die "-j2 wrote other bytes than -j1"
timed=(
  "quillaro-batch -j1" "rm -rf $ws/out-j1 && mkdir $ws/out-j1" "$batch $args --output $ws/out-j1 -j1"
  "quillaro-batch -j2" "rm -rf $ws/out-j2 && mkdir $ws/out-j2" "$batch $args --output $ws/out-j2 -j2")
if [ -n "${QUILLARO_BEFORE:-}" ]; then
  for j in 1 2; do
    rm -rf "$ws/out-before-j$j" && mkdir "$ws/out-before-j$j"
    "$QUILLARO_BEFORE" $args --output "$ws/out-before-j$j" -j$j
    diff -r -q "$ws/out-j1" "$ws/out-before-j$j" >/dev/null || die "$QUILLARO_BEFORE wrote other bytes"
    timed+=("before -j$j" "rm -rf $ws/out-before-j$j && mkdir $ws/out-before-j$j"
            "$QUILLARO_BEFORE $args --output $ws/out-before-j$j -j$j")
  done
fi
echo "== one template of $big x $big: every run wrote the same bytes"
"$python" "$top/bench/support/paired_times.py" "$runs" "$ws/times.json" "${timed[@]}"
"$python" - "$ws/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print(f"-j2 takes {r[1]['ratio']:.2f}x the wall time of -j1")
if len(r) > 3:
    print(f"before, -j1 took {r[2]['ratio']:.2f}x and -j2 {r[3]['ratio']:.2f}x the wall time of -j1 now"
          f" (-j2 {r[3]['ratio'] / r[2]['ratio']:.2f}x of -j1)")
PY
