#!/usr/bin/env bash
# Times quillaro-batch beside the tools people script the same job with today:
# an ImageMagick 6 loop (one convert per template) and a Pillow + numpy script.
# All three must write the same pixels; then each is timed in one hyperfine run
# and the ratios are printed. Then the mockup job (bench/peers/mockup.sh): 10
# designs x 12 templates with --place cover beside a Pillow script placing them
# the same way. Then the perspective job (bench/peers/perspective.sh): --place
# perspective --edges smooth against the default run and a Pillow script.
#
#   bench/peers.sh [RUNS] [all|key|mockup|perspective]
# Environment:
#   QUILLARO_BUILD            build folder holding quillaro-batch (default: build)
#   QUILLARO_WORKLOAD_SCRIPT  workload maker (default: ../shared/bench/make_workload.py
#                             beside the repository)
#   QUILLARO_BENCH_DIR        where the workspace goes (default: a temporary folder)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
peers=$top/bench/peers
runs=${1:-5}
part=${2:-all}
build=${QUILLARO_BUILD:-$top/build}
# Beside the repository; from a linked worktree, beside its main checkout.
main_checkout=$(cd "$(git -C "$top" rev-parse --git-common-dir 2>/dev/null || echo "$top/.git")/.." && pwd)
workload=${QUILLARO_WORKLOAD_SCRIPT:-$top/../shared/bench/make_workload.py}
[ -f "$workload" ] || [ -n "${QUILLARO_WORKLOAD_SCRIPT:-}" ] ||
  workload=$main_checkout/../shared/bench/make_workload.py
python=/usr/bin/python3
batch=$build/quillaro-batch

die() { echo "peers.sh: $*" >&2; exit 2; }
[ -f "$workload" ] || die "no workload maker at $workload (set QUILLARO_WORKLOAD_SCRIPT)"
[ -x "$batch" ] || die "no $batch: build first (cmake --build build)"
command -v hyperfine >/dev/null || die "hyperfine is missing (apt-get install hyperfine)"
"$python" -c 'import PIL, numpy' 2>/dev/null || die "$python lacks PIL or numpy (apt-get install python3-pil python3-numpy)"
version=$(convert -version 2>/dev/null | head -n1) || die "convert is missing (apt-get install imagemagick)"
case $version in
  *"ImageMagick 6."*Q16*) ;;
  *) die "need ImageMagick 6 with the 16-bit quantum, found: $version" ;;
esac

if [ -n "${QUILLARO_BENCH_DIR:-}" ]; then
  work=$QUILLARO_BENCH_DIR; mkdir -p "$work"
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi
echo "Workspace: 12 templates of 1920 x 1080, background 1440 x 720 JPEG, in $work"
"$python" "$workload" "$work" 12 1920 1080
if [ "$part" = all ] || [ "$part" = key ]; then
background=$work/background.jpg templates=$work/Templates
for tool in batch fast batch1 im pil; do rm -rf "${work:?}/out-$tool"; mkdir "$work/out-$tool"; done

cmd_batch="$batch --quiet --background $background --templates $templates --output $work/out-batch"
cmd_fast="$batch --quiet --png fast --background $background --templates $templates --output $work/out-fast"
cmd_batch1="$batch --quiet --jobs 1 --background $background --templates $templates --output $work/out-batch1"
cmd_im="bash $peers/compose_imagemagick.sh $background $templates $work/out-im"
cmd_pil="$python $peers/compose_pillow.py $background $templates $work/out-pil"

echo "Checking that all of them write the same pixels..."
for c in "$cmd_batch" "$cmd_fast" "$cmd_batch1" "$cmd_im" "$cmd_pil"; do $c; done
cmp -s <(cd "$work/out-batch" && cat ./*) <(cd "$work/out-batch1" && cat ./*) ||
  die "quillaro-batch wrote different files with --jobs 1"
"$python" "$peers/same_pixels.py" "$work/out-batch" "$work/out-fast" "$work/out-im" "$work/out-pil" ||
  die "the tools disagree on the pixels"
echo "Same pixels. Load before timing: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/times.json" \
  -n "quillaro-batch ($(nproc) jobs)" "$cmd_batch" \
  -n "quillaro-batch --png fast" "$cmd_fast" \
  -n "quillaro-batch --jobs 1" "$cmd_batch1" \
  -n "ImageMagick 6 loop" "$cmd_im" \
  -n "Pillow + numpy" "$cmd_pil"

"$python" - "$work/times.json" "$work" <<'PY'
import json, os, sys
results = json.load(open(sys.argv[1]))["results"]
folders = ["out-batch", "out-fast", "out-batch1", "out-im", "out-pil"]
def size(folder):
    path = os.path.join(sys.argv[2], folder)
    return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
mean = {r["command"]: r["mean"] for r in results}
ours, fast = results[0]["command"], results[1]["command"]
print(f"\n{'command':34} {'mean s':>8} {'stddev':>7} {'x ' + ours:>10} {'output MB':>10}")
for r, folder in zip(results, folders):
    print(f"{r['command']:34} {r['mean']:8.2f} {r['stddev'] or 0:7.2f} "
          f"{r['mean'] / mean[ours]:10.2f} {size(folder) / 1e6:10.2f}")
for peer, goal in (("ImageMagick 6 loop", 3.0), ("Pillow + numpy", 2.0)):
    ratio = mean[peer] / mean[ours]
    print(f"{ours} is {ratio:.2f}x faster than {peer} (goal {goal:.0f}x: {'met' if ratio >= goal else 'NOT met'}); "
          f"with --png fast {mean[peer] / mean[fast]:.2f}x")
PY
echo "Load after timing: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
# shellcheck source=peers/mockup.sh source-path=SCRIPTDIR
if [ "$part" = all ] || [ "$part" = mockup ]; then source "$peers/mockup.sh"; fi
# shellcheck source=peers/perspective.sh source-path=SCRIPTDIR
if [ "$part" = all ] || [ "$part" = perspective ]; then source "$peers/perspective.sh"; fi
