#!/usr/bin/env bash
# Times quillaro-batch beside the tools people script the same job with today:
# an ImageMagick 6 loop (one convert per template) and a Pillow + numpy script,
# each given the cores the way a user would: xargs -P over the template files,
# as many processes as quillaro-batch has jobs. All must write the same pixels;
# then they are timed in one paired run (bench/support/paired_times.py: each
# command once a round, round after round) and the ratios are printed. Then
# the mockup job (bench/peers/mockup.sh): 10 designs x 12 templates with
# --place cover beside a Pillow script placing them the same way. Then the
# perspective job (bench/peers/perspective.sh): --place perspective --edges
# smooth against the default run and a Pillow script.
#
#   bench/peers.sh [RUNS] [all|key|mockup|perspective]
# Environment: see bench/support/bench_setup.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
part=${2:-all}
# shellcheck source=support/bench_setup.sh source-path=SCRIPTDIR
source "$top/bench/support/bench_setup.sh"

echo "Workspace: 12 templates of 1920 x 1080, background 1440 x 720 JPEG, in $work"
"$python" "$workload" "$work" 12 1920 1080
if [ "$part" = all ] || [ "$part" = key ]; then
background=$work/background.jpg templates=$work/Templates
for tool in batch fast batch1 im pil; do rm -rf "${work:?}/out-$tool"; mkdir "$work/out-$tool"; done

cmd_batch="$batch --quiet --background $background --templates $templates --output $work/out-batch"
cmd_fast="$batch --quiet --png fast --background $background --templates $templates --output $work/out-fast"
cmd_batch1="$batch --quiet --jobs 1 --background $background --templates $templates --output $work/out-batch1"
cmd_im="$(spread "$templates") bash $peers/compose_imagemagick.sh $background $work/out-im"
cmd_pil="$(spread "$templates") $python $peers/compose_pillow.py $background $work/out-pil"

echo "Checking that all of them write the same pixels..."
for c in "$cmd_batch" "$cmd_fast" "$cmd_batch1" "$cmd_im" "$cmd_pil"; do bash -c "$c"; done
cmp -s <(cd "$work/out-batch" && cat ./*) <(cd "$work/out-batch1" && cat ./*) ||
  die "quillaro-batch wrote different files with --jobs 1"
"$python" "$peers/same_pixels.py" "$work/out-batch" "$work/out-fast" "$work/out-im" "$work/out-pil" ||
  die "the tools disagree on the pixels"
echo "Same pixels. Timing $runs rounds, each command once a round, the peers on $jobs processes:"

"$python" "$top/bench/support/paired_times.py" "$runs" "$work/times.json" \
  "quillaro-batch ($jobs jobs)" : "$cmd_batch" \
  "quillaro-batch --png fast" : "$cmd_fast" \
  "quillaro-batch --jobs 1" : "$cmd_batch1" \
  "ImageMagick 6, xargs -P$jobs" : "$cmd_im" \
  "Pillow + numpy, xargs -P$jobs" : "$cmd_pil"

"$python" - "$work/times.json" "$work" <<'PY'
import json, os, sys
results = json.load(open(sys.argv[1]))
folders = ["out-batch", "out-fast", "out-batch1", "out-im", "out-pil"]
def size(folder):
    path = os.path.join(sys.argv[2], folder)
    return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
print()
for r, folder in zip(results, folders):
    print(f"{r['name']:34} output {size(folder) / 1e6:6.2f} MB")
ours, fast = results[0], results[1]
for peer, goal in ((results[3], 3.0), (results[4], 2.0)):
    ratio = peer["ratio"]
    fast_ratio = peer["ratio"] / fast["ratio"]
    print(f"{ours['name']} is {ratio:.2f}x faster than {peer['name']} "
          f"(goal {goal:.0f}x: {'met' if ratio >= goal else 'not met'}); with --png fast {fast_ratio:.2f}x")
PY
fi
# shellcheck source=peers/mockup.sh source-path=SCRIPTDIR
if [ "$part" = all ] || [ "$part" = mockup ]; then source "$peers/mockup.sh"; fi
# shellcheck source=peers/perspective.sh source-path=SCRIPTDIR
if [ "$part" = all ] || [ "$part" = perspective ]; then source "$peers/perspective.sh"; fi
