#!/usr/bin/env bash
# What planning a shard costs on a large tree: the CPU time (user + system) of
# quillaro-batch --dry-run --shard 1/100 (list the tree, split it into parts,
# tell the protected files, choose the workers: everything a run does before
# its first template) beside `find TREE -type f` on the same tree, each the
# best of RUNS, and their ratio. Also the same command over a folder of one
# file, which is what starting the program costs, and the plan less that.
# Empty files serve: nothing is decoded.
#
#   bench/plan.sh [FILES] [RUNS]     (default 100000 files in 1000 folders, 5 runs)
# Environment: QUILLARO_BUILD (build folder, default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-100000}
runs=${2:-5}
source "$top/bench/support/batch_workspace.sh"

make_images "$files" <<'PY'
files = int(sys.argv[2])
folders = max(1, files // 100)
for f in range(files):
    folder = f"{work}/tree/product{f % folders:05d}"
    if f < folders:
        os.makedirs(folder)
    open(f"{folder}/view{f:06d}.png", "wb").close()
os.makedirs(f"{work}/one")
open(f"{work}/one/view.png", "wb").close()
os.makedirs(f"{work}/out")
Image.new("RGB", (4, 4)).save(f"{work}/design.png")
PY

# The least user + system seconds of RUNS runs of a command.
best() {
  local least=
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
    local spent
    spent=$(awk '{ printf "%.3f", $1 + $2 }' "$work/time")
    if [ -z "$least" ] || awk -v a="$spent" -v b="$least" 'BEGIN { exit !(a < b) }'; then
      least=$spent
    fi
  done
  echo "$least"
}

plan=("$batch" --dry-run --quiet --shard 1/100 --background "$work/design.png" --output "$work/out")
find_seconds=$(best find "$work/tree" -type f)
plan_seconds=$(best "${plan[@]}" --templates "$work/tree")
start_seconds=$(best "${plan[@]}" --templates "$work/one")
awk -v n="$files" -v f="$find_seconds" -v p="$plan_seconds" -v s="$start_seconds" 'BEGIN {
  printf "%d files, CPU seconds (user + system), best of runs\n", n
  printf "  find TREE -type f                      %7.3f\n", f
  printf "  quillaro-batch --dry-run --shard 1/100 %7.3f  %.1fx find\n", p, p / f
  printf "  the same over one file (start-up)      %7.3f\n", s
  printf "  the plan less start-up                 %7.3f  %.1fx find\n", p - s, (p - s) / f
}'
