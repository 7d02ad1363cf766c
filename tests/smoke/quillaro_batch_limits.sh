#!/usr/bin/env bash
# quillaro-batch within the limits the system sets: inputs without end, a
# file size limit, a CPU time limit and the signals that end a run, standard
# output that cannot be written, and summaries that count alike.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
os.makedirs(f"{work}/T")
os.makedirs(f"{work}/big")
for i in range(3):
    t = np.random.default_rng(i).integers(30, 200, (16, 24, 3), dtype=np.uint8)
    t[4:10, 5:20] = (255, 0, 0)
    Image.fromarray(t).save(f"{work}/T/t{i}.png")
# Noise does not compress: each result is about 1.4 MB and takes a while.
for i in range(12):
    t = np.random.default_rng(i).integers(0, 256, (700, 700, 3), dtype=np.uint8)
    t[100:300, 100:300] = (255, 0, 0)
    Image.fromarray(t).save(f"{work}/big/b{i:02d}.png")
Image.fromarray(np.random.default_rng(9).integers(0, 256, (20, 30, 3), dtype=np.uint8)).save(f"{work}/design.png")
# 24 Mpx: more than one worker may hold in 400 MB.
os.makedirs(f"{work}/huge")
Image.new("RGB", (6000, 4000)).save(f"{work}/huge/poster.png")
PY
design=$work/design.png
mkdir "$work/O"

# Inputs without end or writer, and a shard of many parts: a message, not
# an abort or a wait.
long=$(printf 'x%.0s' $(seq 300))
while IFS='|' read -r expected text description command; do
  timeout 120 bash -c "$command" >/dev/null 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
  expect "$expected" "$text" "$description"
done <<EOF_CASES
2|longer than the longest path the system takes|a list that is one endless line|"$batch" --templates-from /dev/zero --background "$design" --output "$work/O"
2|is a character device, not a regular file|a --retry-failed file without end|"$batch" --retry-failed /dev/zero --templates "$work/T" --background "$design" --output "$work/O"
2|is a pipe, not a regular file|a --retry-failed pipe that nobody writes into|mkfifo "$work/pipe" && "$batch" --retry-failed "$work/pipe" --templates "$work/T" --background "$design" --output "$work/O"
2|there is not enough memory for this run|an endless list on standard input|yes "$long" | prlimit --as=800000000 "$batch" --templates-from - --background "$design" --output "$work/O"
0|parts: no templates|a shard of 999999999 parts|prlimit --as=2000000000 "$batch" --dry-run --shard 1/999999999 --templates "$work/T" --background "$design" --output "$work/O"
0|--jobs 1024 lowered to|more jobs than the machine can run|"$batch" --dry-run -j 1024 --templates "$work/T" --background "$design" --output "$work/O"
0|more than the|a template too large for one worker, said before the run|prlimit --as=400000000 "$batch" --dry-run --templates "$work/huge" --background "$design" --output "$work/O"
EOF_CASES
[ "$(grep -c 'templates' <<<"$err")" -lt 10 ] || fail "--dry-run prints a line for every part"

# Standard output that cannot be written is a failure, with a message.
for options in "--json" "--dry-run" "--help"; do
  # shellcheck disable=SC2086
  run $options --templates "$work/T" --background "$design" --output "$work/O" >/dev/full
  [ "$status" -ne 0 ] || fail "$options > /dev/full: exit status 0"
  grep -qF "cannot write to standard output: No space left on device" <<<"$err" ||
    fail "$options > /dev/full: no message: $err"
done
# A reader that went away is none.
env -u DISPLAY "$batch" --json --templates "$work/T" --background "$design" --output "$work/O" 2>/dev/null |
  head -c 1 >/dev/null
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "--json into a closed pipe: exit status ${PIPESTATUS[0]}"

# Console and JSON summaries count failures alike: one for each template and
# design (two designs, two bad templates: 4).
printf 'no picture' >"$work/T/bad1.png"
printf 'no picture' >"$work/T/bad2.png"
mkdir "$work/two"
cp "$design" "$work/two/a.png"
cp "$design" "$work/two/b.png"
run --json --templates "$work/T" --background "$work/two" --output "$work/O" >"$work/stdout"
expect 1 "6 written, 4 failed" "the console's count of failures"
tail -1 "$work/stdout" | grep -qF '"failed":4' || fail "the JSON count of failures: $(tail -1 "$work/stdout")"
rm "$work/T/bad1.png" "$work/T/bad2.png"

# Every result that is in place has its JSON line before the summary, which
# says that the run was stopped and by which signal.
check_stopped() {  # check_stopped OUTPUT SIGNAL DESCRIPTION
  local name=$2
  grep -qF "the run was stopped by $name" <<<"$err" || fail "$3: stderr does not say why: $err"
  [ -z "$(find "$1" -name '.quillaro-*')" ] || fail "$3: temporaries left: $(ls -A "$1")"
  "$python" - "$work/stdout" "$1" "$name" <<'PY' || fail "$3: see above"
import json, os, sys
objects = [json.loads(line) for line in open(sys.argv[1])]
summary = objects[-1]
if not summary.get("summary") or summary.get("stopped") is not True or summary.get("signal") != sys.argv[3]:
    sys.exit(f"the last line: {summary}")
written = {o["output"] for o in objects[:-1] if o["type"] == "result" and o["status"] == "written"}
for root, _, files in os.walk(sys.argv[2]):
    for f in files:
        if os.path.join(root, f) not in written:
            sys.exit(f"{f} is in place without a JSON line")
PY
}
mkdir "$work/term"
env -u DISPLAY "$batch" -j 1 --json --templates "$work/big" --background "$design" \
  --output "$work/term" >"$work/stdout" 2>"$work/stderr" &
pid=$!
for _ in $(seq 200); do
  [ "$(find "$work/term" -name 'b*.png' | wc -l)" -ge 1 ] && break
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
status=$?
err=$(cat "$work/stderr")
[ "$status" -eq 143 ] || fail "SIGTERM: exit status $status"
check_stopped "$work/term" SIGTERM "SIGTERM"

if command -v prlimit >/dev/null; then
  # SIGXCPU at one second of CPU, SIGKILL only at four.
  mkdir "$work/cpu"
  prlimit --cpu=1:4 env -u DISPLAY "$batch" -j 1 --json --templates "$work/big" --background "$design" \
    --background "$work/big/b01.png" --background "$work/big/b02.png" --background "$work/big/b03.png" \
    --output "$work/cpu" >"$work/stdout" 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
  [ "$status" -eq 152 ] || fail "SIGXCPU: exit status $status, expected 152: $err"
  check_stopped "$work/cpu" SIGXCPU "SIGXCPU"

  # Past the file size limit each large result fails alone, the small ones
  # are written, and nothing is left half written.
  mkdir "$work/fsize"
  cp "$work/T/t0.png" "$work/big/"
  prlimit --fsize=300000 env -u DISPLAY "$batch" -j 1 --templates "$work/big" --background "$design" \
    --output "$work/fsize" 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
  expect 1 "1 written, 12 failed" "results past the file size limit"
  expect 1 "File too large (larger than the file size limit, ulimit -f)" "the reason of EFBIG"
  [ "$(ls -A "$work/fsize")" = "t0.png" ] || fail "past the file size limit: $(ls -A "$work/fsize")"
else
  echo "SKIP: the CPU time and file size limits (no prlimit)"
fi

# A PNG whose image stream goes on after its last row is refused once the
# stream passes what the rows need, not inflated to its end.
mkdir "$work/stream" "$work/stream-out"
cp "$QUILLARO_SOURCE/tests/data/hostile/png_stream_goes_on.png" "$work/T/t0.png" "$work/stream/"
run --templates "$work/stream" --background "$design" --output "$work/stream-out"
expect 1 "png_stream_goes_on.png: its image data goes on past the last row" "a PNG stream past its rows"
expect 1 "1 written, 1 failed" "the good template beside it"

[ "$failures" -eq 0 ] && echo "quillaro-batch limits smoke: all passed"
exit $((failures > 0))
