#!/usr/bin/env bash
# Many small templates (96 x 64, 5,000 by default): quillaro-batch beside
# Pillow + numpy over xargs -P with as many processes as there are cores, on a
# quiet file system and while another process writes 1.5 GB to the same file
# system (a dd, as on a cluster node's shared scratch disk), and --png fast on
# the quiet file system. All are timed in one paired run
# (bench/support/paired_times.py), with the CPU time and the cores each one
# uses. quillaro-batch makes each result durable before it reports it
# written; Pillow does not sync at all.
#
#   bench/small_files.sh [RUNS]
# Environment: see bench/support/bench_setup.sh, and
#   QUILLARO_SMALL_COUNT  small templates (default 5000)
#   QUILLARO_WRITER_MB    what the concurrent writer writes (default 1536)
#   QUILLARO_BEFORE       another quillaro-batch (an earlier build, say) to time
#                         in the same rounds, quiet and beside the writer
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
# shellcheck source=support/bench_setup.sh source-path=SCRIPTDIR
source "$top/bench/support/bench_setup.sh"
count=${QUILLARO_SMALL_COUNT:-5000}
writer_mb=${QUILLARO_WRITER_MB:-1536}
ws=$work/small

echo "Workspace: $count templates of 96 x 64 (PNG) in $ws, on $(df --output=fstype "$work" | tail -1)"
"$python" "$workload" "$ws" "$count" 96 64 >/dev/null
background=$ws/background.jpg templates=$ws/Templates
writer=$ws/writer.bin
# The writer of one round ends, and its file goes, before the next command.
stop_writer="if [ -f $ws/writer.pid ]; then kill \$(cat $ws/writer.pid) 2>/dev/null || true;
  while kill -0 \$(cat $ws/writer.pid) 2>/dev/null; do sleep 0.1; done; rm -f $ws/writer.pid; fi;
  rm -f $writer; sync"
cleanup() {
  bash -c "$stop_writer"
  rm -rf "${ws:?}"
  [ -n "${QUILLARO_BENCH_DIR:-}" ] || rm -rf "${work:?}"
}
trap cleanup EXIT
start_writer="dd if=/dev/zero of=$writer bs=1M count=$writer_mb status=none & echo \$! > $ws/writer.pid; sleep 0.5"

cmd_batch="$batch --quiet --background $background --templates $templates --output $ws/out-batch"
cmd_pil="$(spread "$templates") $python $peers/compose_pillow.py $background $ws/out-pil"
cmd_fast="$batch --png fast --quiet --background $background --templates $templates --output $ws/out-fast"
cmd_before=${QUILLARO_BEFORE:+$QUILLARO_BEFORE --quiet --background $background --templates $templates --output $ws/out-before}
for tool in batch pil fast before; do mkdir -p "$ws/out-$tool"; done
echo "Checking that all write the same pixels..."
bash -c "$cmd_batch"
bash -c "$cmd_pil"
bash -c "$cmd_fast"
"$python" "$peers/same_pixels.py" "$ws/out-batch" "$ws/out-pil" || die "the tools disagree on the pixels"
"$python" "$peers/same_pixels.py" "$ws/out-fast" "$ws/out-pil" || die "--png fast disagrees on the pixels"

# Each round writes into a new, empty folder; the earlier rounds' results are
# kept aside until the end. Deleting them would charge the next round for it:
# ext4 without a journal passes over the inodes freed in the last minute each
# time it makes a file, and 5,000 of them make every creation a long search.
mkdir -p "$ws/done"
quiet() { echo "$stop_writer; mv $ws/out-$1 \$(mktemp -d -p $ws/done) && mkdir $ws/out-$1"; }
busy() { echo "$(quiet "$1"); $start_writer"; }
timed=(
  "quillaro-batch ($jobs jobs), quiet" "$(quiet batch)" "$cmd_batch"
  "Pillow + numpy, xargs -P$jobs, quiet" "$(quiet pil)" "$cmd_pil"
  "quillaro-batch beside the writer" "$(busy batch)" "$cmd_batch"
  "Pillow + numpy beside the writer" "$(busy pil)" "$cmd_pil"
  "quillaro-batch --png fast, quiet" "$(quiet fast)" "$cmd_fast")
[ -z "$cmd_before" ] || timed+=(
  "before, quiet" "$(quiet before)" "$cmd_before"
  "before, beside the writer" "$(busy before)" "$cmd_before")
"$python" "$top/bench/support/paired_times.py" "$runs" "$ws/times.json" "${timed[@]}"

"$python" - "$ws/times.json" "$jobs" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))
ours, pil, ours_busy, pil_busy, fast = r[:5]
print()
for row in r:
    wall, cpu = statistics.median(row["times"]), statistics.median(row["cpu"])
    print(f"{row['name']}: {cpu / wall:.2f} of {sys.argv[2]} cores busy")
quiet = pil["ratio"]
busy = ours_busy["ratio"]
busy_pil = pil_busy["ratio"] / ours_busy["ratio"]
print(f"quiet: quillaro-batch is {quiet:.2f}x as fast as Pillow (goal 1.5x: {'met' if quiet >= 1.5 else 'not met'})")
print(f"beside the writer: quillaro-batch takes {busy:.2f}x its quiet time "
      f"(goal at most 1.5x: {'met' if busy <= 1.5 else 'not met'}), and is {busy_pil:.2f}x as fast as Pillow there")
fast_vs_pil = pil["ratio"] / fast["ratio"]
print(f"--png fast, quiet: {fast_vs_pil:.2f}x as fast as Pillow (other bytes, the same pixels)")
if len(r) == 7:
    before, before_busy = r[5:]
    print(f"before: {before['ratio']:.2f}x our quiet time quiet, "
          f"{before_busy['ratio'] / before['ratio']:.2f}x its own quiet time beside the writer")
PY
