#!/usr/bin/env bash
# quillaro-batch when the system gets in the way: a signal that ends it, a
# reader of its messages that goes away, limits on threads and open files, a
# disk that fails while the templates are listed or is slow to open one, and
# folders with nothing to do.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

shim=$work/fs_faults.so
cc -shared -fPIC -O1 -o "$shim" "$QUILLARO_SOURCE/tests/support/fs_faults.c" -ldl ||
  { echo "FAIL: cannot build the file system shim"; exit 1; }

"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
os.makedirs(f"{work}/T/sub")
Image.fromarray(np.random.default_rng(1).integers(0, 256, (30, 50, 3), dtype=np.uint8)).save(f"{work}/background.png")
def template(path, seed, size=(40, 60)):
    t = np.random.default_rng(seed).integers(30, 200, (*size, 3), dtype=np.uint8)
    t[10:30, 15:45] = (255, 0, 0)
    Image.fromarray(t).save(path)
for i in range(10):
    template(f"{work}/T/t{i:02d}.png", i)
# Large enough that each takes its own turn at the disk.
os.makedirs(f"{work}/few")
for i in range(3):
    template(f"{work}/few/t{i:02d}.png", i, (800, 1200))
template(f"{work}/T/sub/s.png", 99)
for i in range(3):
    open(f"{work}/T/bad{i}.png", "w").write("not a picture\n")
PY
bg=$work/background.png

# Ended by a signal while a result is being written: no temporary stays, the
# finished results are whole, and the status says which signal it was.
for signal in INT TERM HUP; do
  out=$work/out-$signal
  mkdir "$out"
  set -m  # a job of its own, which does not ignore SIGINT as a background job would
  QUILLARO_SLOW_FSYNC=700 LD_PRELOAD=$shim env -u DISPLAY "$batch" --jobs 1 --background "$bg" \
    --templates "$work/few" --output "$out" 2>/dev/null &
  pid=$!
  set +m
  # Once one result is in place and the next is being written.
  for _ in $(seq 200); do
    finished=$(find "$out" -name 't*.png' | wc -l)
    pending=$(find "$out" -name '.quillaro-*.tmp' | wc -l)
    [ "$finished" -ge 1 ] && [ "$pending" -ge 1 ] && break
    sleep 0.05
  done
  [ "$pending" -ge 1 ] || fail "SIG$signal: no temporary appeared to interrupt"
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  number=$(kill -l "$signal")
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: exit status $status, expected $((128 + number))"
  left=$(find "$out" -name '.quillaro-*' | wc -l)
  [ "$left" -eq 0 ] || fail "SIG$signal: $left temporaries left behind: $(ls -A "$out")"
  for f in "$out"/t*.png; do
    "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' "$f" ||
      fail "SIG$signal: a finished result was harmed: $f"
  done
  [ "$(find "$out" -name 't*.png' | wc -l)" -ge 1 ] || fail "SIG$signal: the finished result was removed"
done

# A reader that stops after the first line: the run goes on to the end and
# its status is that of the templates, not of the pipe.
mkdir "$work/piped"
env -u DISPLAY "$batch" --jobs 1 --background "$bg" --templates "$work/T" --output "$work/piped" 2>&1 |
  head -1 >"$work/first-line"
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "output into a closed pipe: exit status $status, expected 1"
grep -q '^quillaro-batch: ' "$work/first-line" || fail "no first line: $(cat "$work/first-line")"
[ "$(find "$work/piped" -name '*.png' | wc -l)" -eq 11 ] ||
  fail "output into a closed pipe: $(find "$work/piped" -name '*.png' | wc -l) of 11 results"

# A limit on processes: the run asks for no more workers than the threads it
# may start leave beside the I/O thread, and says so before it begins; with
# none at all it goes on on one, and says so. The limit binds only a user
# other than root, one of its own so that no other process counts against it.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
  chmod 755 "$work"
  user=$((200000 + $$ % 50000))
  for tasks in 1 3 4 64; do
    case $tasks in
      1) note="quillaro-batch: running on 1 worker: the system refused" ;;
      3) note="quillaro-batch: 1 worker, not 4: the process may start only 2 more threads" ;;
      4) note="quillaro-batch: 2 workers, not 4: the process may start only 3 more threads" ;;
      *) note="" ;;
    esac
    mkdir "$work/limited$tasks"
    chmod 777 "$work/limited$tasks"
    prlimit --nproc=$tasks:$tasks setpriv --reuid=$user --regid=$user --clear-groups \
      env -u DISPLAY "$batch" --jobs 4 --background "$bg" --templates "$work/T" \
      --output "$work/limited$tasks" 2>"$work/stderr"
    status=$?
    err=$(cat "$work/stderr")
    expect 1 "11 written, 3 failed" "$tasks tasks: every template"
    if [ -n "$note" ]; then
      expect 1 "$note" "$tasks tasks"
    elif grep -qE "running on|not 4" <<<"$err"; then
      fail "$tasks tasks: a note on threads: $err"
    fi
  done
else
  echo "SKIP: a limit on threads (needs root to run as another user)"
fi

# Two templates of one name: only the later is composed, however the workers
# go, so the later result remains. Should the earlier one be opened at all,
# its open is held half a second; the later one opened meanwhile would be
# caught.
mkdir -p "$work/same/x" "$work/same/y"
cp "$work/T/t01.png" "$work/same/x/a.png"
cp "$work/T/t02.png" "$work/same/y/a.png"
cp "$work/T/t03.png" "$work/same/b.png"
printf '%s\n' "$work/same/x/a.png" "$work/same/y/a.png" "$work/same/b.png" >"$work/same.list"
mkdir "$work/alone"
run --background "$bg" --templates "$work/same/y" --output "$work/alone"
for jobs in 2 3; do
  out=$work/same-out$jobs
  mkdir "$out"
  QUILLARO_HOLD_OPEN=$work/same/x/a.png QUILLARO_RELEASE_OPEN=$work/same/y/a.png \
    QUILLARO_HOLD_LOG=$work/held.log LD_PRELOAD=$shim \
    run --jobs $jobs --background "$bg" --templates-from "$work/same.list" --output "$out"
  expect 0 "$out/a.png: the result of $work/same/y/a.png replaces that of $work/same/x/a.png, which is not made" \
    "two of one name on $jobs workers"
  [ ! -e "$work/held.log" ] || fail "$jobs workers: $(cat "$work/held.log")"
  cmp -s "$out/a.png" "$work/alone/a.png" || fail "$jobs workers: the earlier result remained"
done

# A low limit on open files (a desktop's soft limit is 1,024; 128 here):
# 200 designs into 4 templates take turns that fit, every result written.
mkdir "$work/D" "$work/D2" "$work/files" "$work/few4"
"$python" - "$work" <<'PY' || exit 1
import sys
import numpy as np
from PIL import Image
for i in range(600):
    folder, name = ("D", f"d{i:03d}") if i < 200 else ("D2", f"e{i:03d}")
    Image.fromarray(np.full((6, 8, 3), i % 256, dtype=np.uint8)).save(f"{sys.argv[1]}/{folder}/{name}.png")
PY
cp "$work"/T/t0[0-3].png "$work/few4/"
prlimit --nofile=128:128 env -u DISPLAY "$batch" --background "$work/D" --templates "$work/few4" \
  --output "$work/files" 2>"$work/stderr"
status=$?
err=$(cat "$work/stderr")
expect 0 "800 written, 0 failed" "200 designs x 4 templates at 128 open files"
[ "$(find "$work/files" -name '.quillaro-*' | wc -l)" -eq 0 ] || fail "temporaries left at 128 files"

# The soft limit is raised to the hard one, and the signal handler's table
# holds every temporary the run may have open: 600 designs on a slow disk
# leave over a thousand pending, and SIGTERM leaves none.
mkdir "$work/many"
set -m
QUILLARO_SLOW_FSYNC=3000 LD_PRELOAD=$shim prlimit --nofile=1024:4096 env -u DISPLAY "$batch" \
  --jobs 2 --background "$work/D" --background "$work/D2" --templates "$work/few4" \
  --output "$work/many" 2>/dev/null &
pid=$!
set +m
for _ in $(seq 600); do
  pending=$(find "$work/many" -name '.quillaro-*.tmp' | wc -l)
  [ "$pending" -ge 1100 ] && break
  sleep 0.05
done
[ "$pending" -ge 1100 ] || fail "only $pending temporaries pending at once with 4,096 files"
kill -s TERM "$pid"
wait "$pid" 2>/dev/null
left=$(find "$work/many" -name '.quillaro-*' | wc -l)
[ "$left" -eq 0 ] || fail "SIGTERM with $pending pending: $left temporaries left behind"

# An I/O error while the templates are listed is said, never a run that found
# nothing: a failure that may pass (status 3), unless another stays.
mkdir "$work/eio"
QUILLARO_EIO_LIST=$work/T LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" --output "$work/eio"
expect 3 "quillaro-batch: $work/T: the folder cannot be read" "an I/O error listing the folder"
QUILLARO_EIO_LIST=$work/T/sub LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" --output "$work/eio"
expect 1 "quillaro-batch: $work/T/sub: the folder cannot be read" "an I/O error listing a subfolder"
expect 1 "10 written, 3 failed, 1 folder not read" "an I/O error listing a subfolder: the rest"
QUILLARO_EIO_ENTRY=sub LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" --output "$work/eio"
expect 1 "quillaro-batch: $work/T/sub: the folder cannot be read" "an I/O error on a subfolder"
QUILLARO_EIO_ENTRY=t03.png LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" --output "$work/eio"
expect 1 "quillaro-batch: $work/T/t03.png: " "an I/O error on a file"

# "Written" means on disk: each result's file is synced before its rename,
# its folder after the rename and before the run reports it; only our own
# files are synced, not the whole file system. A write-back error of a file
# (reported by its fsync) fails that template and leaves nothing behind.
mkdir "$work/durable" "$work/writeback"
out=$(realpath "$work/durable")
QUILLARO_SYNC_LOG=$work/sync.log LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" \
  --keep-folders --output "$out"
expect 1 "11 written, 3 failed" "results synced one by one"
"$python" - "$work/sync.log" "$out" <<'PY' || fail "results not made durable in order: $(cat "$work/sync.log")"
import os, sys
lines = [l.split(" ") for l in open(sys.argv[1]).read().splitlines()]
assert ["syncfs"] not in lines, "the whole file system was synced"
renames = [(i, l[1], l[2]) for i, l in enumerate(lines) if l[0] == "rename"]
results = {os.path.join(d, f) for d, _, fs in os.walk(sys.argv[2]) for f in fs}
assert {to for _, _, to in renames} == results, (renames, results)
for at, temporary, to in renames:
    assert ["fsync-file", temporary] in lines[:at], f"{to}: renamed before its bytes were synced"
    assert ["fsync-dir", os.path.dirname(to)] in lines[at:], f"{to}: its folder was not synced after"
PY
out=$(realpath "$work/writeback")
QUILLARO_FSYNC_EIO_IN=$out LD_PRELOAD=$shim run --background "$bg" --templates "$work/T" --output "$out"
expect 1 "t00.png: cannot write the file: Input/output error" "a write-back error"
expect 1 "0 written, 14 failed" "a write-back error of every result"
[ -z "$(ls -A "$out")" ] || fail "a write-back error left files: $(ls -A "$out")"

# Nothing to do is said: an empty templates folder fails; a part of a split
# run that receives none of the templates does not, and says how many there were.
mkdir "$work/empty" "$work/emptyout"
run --background "$bg" --templates "$work/empty" --output "$work/emptyout"
expect 1 "quillaro-batch: the templates folder \"$work/empty\" holds no files" "an empty templates folder"
mkdir "$work/one" "$work/oneout"
cp "$work/T/t00.png" "$work/one/"
taken=0
for part in 1 2; do
  rm -f "$work/oneout/t00.png"
  run --shard "$part/2" --background "$bg" --templates "$work/one" --output "$work/oneout"
  if [ -e "$work/oneout/t00.png" ]; then
    taken=$((taken + 1))
    expect 0 "1 written, 0 failed" "the part that takes the template"
  else
    expect 0 "part $part/2 receives none of the 1 files in \"$work/one\"" "a part without templates"
  fi
done
[ "$taken" -eq 1 ] || fail "$taken parts took the one template"

[ "$failures" -eq 0 ] || exit 1
echo "quillaro-batch under system faults: ok"
