#!/usr/bin/env bash
# One template with one design gives one unit: its result and, with --matte,
# its matte. A unit is planned, budgeted, written, recorded, retried and
# resumed whole: never half in place, never outside the folders it belongs
# to, and a run stopped or starved part way then resumed or retried writes
# what one plain run writes. Each row of the table below injects one fault
# from outside (closed streams, limits on files, memory and threads, another
# user, a control group, the file system shim, a signal) and checks every
# --json line against docs/quillaro-batch-json.schema.json.
#
#   bash quillaro_batch_units.sh [ROW...]   (every row without arguments)
# shellcheck source=SCRIPTDIR/../support/batch_smoke.sh
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
# shellcheck source=SCRIPTDIR/../support/skip.sh
source "$QUILLARO_SOURCE/tests/support/skip.sh"
schema=$QUILLARO_SOURCE/docs/quillaro-batch-json.schema.json
"$python" -c "import jsonschema, numpy, PIL" 2>/dev/null ||
  skip "python3-jsonschema, python3-numpy or python3-pil is missing"
need_commands cc prlimit timeout
[ -x "$batch" ] || skip "$batch is not built"
host=$(hostname)
shim=$work/fs_faults.so
cc -shared -fPIC -O1 -o "$shim" "$QUILLARO_SOURCE/tests/support/fs_faults.c" -ldl ||
  { echo "FAIL: cannot build the file system shim"; exit 1; }
# Other users (uid 65534, a fresh one) read the fixtures and write where told.
chmod 755 "$work"
cd "$work" || exit 1

"$python" - "$work" <<'PY' || exit 1
import os, struct, sys, zlib
import numpy as np
from PIL import Image
work = sys.argv[1]
rng = np.random.default_rng(20)
def save(path, pixels):
    os.makedirs(os.path.dirname(f"{work}/{path}"), exist_ok=True)
    Image.fromarray(pixels).save(f"{work}/{path}")
def template(path, key=True):
    t = rng.integers(30, 200, (12, 16, 3), dtype=np.uint8)
    if key:
        t[3:9, 4:12] = (255, 0, 0)
    save(path, t)
def link(source, path):
    os.makedirs(os.path.dirname(f"{work}/{path}"), exist_ok=True)
    os.link(f"{work}/{source}", f"{work}/{path}")
save("design.png", rng.integers(0, 256, (10, 14, 3), dtype=np.uint8))
for name in ("ash", "birch", "cedar", "elm"):
    save(f"designs/{name}.png", rng.integers(0, 256, (10, 14, 3), dtype=np.uint8))
for name in ("ash", "birch"):
    link(f"designs/{name}.png", f"pair/{name}.png")
# 400 small templates: the first 200 are T, each also in a folder of its own.
for i in range(400):
    template(f"many/t{i:03d}.png")
    link(f"many/t{i:03d}.png", f"nested/p{i:03d}/t{i:03d}.png")
    if i < 200:
        link(f"many/t{i:03d}.png", f"T/t{i:03d}.png")
for i in range(8):
    link(f"many/t{i:03d}.png", f"S/s{i}.png")
# Two templates of one name, with different pixels.
template("same/a/x.png")
template("same/b/x.png")
template("same/c.png")
# A name of 255 bytes, the most a name may have: its matte's has 259.
for name in ("L" * 251 + ".png", "y.png", "z.png", "w.png"):
    template(f"names/{name}")
for i in range(3):
    link(f"many/t{i:03d}.png", f"inside/t{i}.png")
os.makedirs(f"{work}/inside/mattes")
template("keyless/plain.png", key=False)
# A damaged PNG of 60 bytes that declares 2147483647 x 1 pixels.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
damaged = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2147483647, 1, 8, 2, 0, 0, 0)) + \
    chunk(b"IDAT", b"\x78\x9c" + bytes(13))
assert len(damaged) == 60
for i in range(5):
    link(f"many/t{i:03d}.png", f"good/g{i}.png")
    link(f"many/t{i:03d}.png", f"damaged/g{i}.png")
    link(f"many/t{i:03d}.png", f"big/small{i}.png")
open(f"{work}/damaged/huge.png", "wb").write(damaged)
# 6000 x 6000: 108 MB of pixels, in a file of about 120 KB.
poster = np.full((6000, 6000, 3), (40, 90, 140), dtype=np.uint8)
poster[1000:5000, 1000:5000] = (255, 0, 0)
save("big/poster.png", poster)
for i in range(4):
    link(f"many/t{i:03d}.png", f"deep/d{i}.png")
for i in range(4, 7):
    link(f"many/t{i:03d}.png", f"deep/sub/d{i}.png")
PY

# The running row's findings, and the files its runs wrote.
problems=()
notes=()
jsonl=()
bad() { problems+=("$*"); }
note() { notes+=("$*"); }

# start NAME [COMMAND...] -- ARGS...: quillaro-batch --json ARGS in the
# background under COMMAND (prlimit, setpriv, env with the shim...), its lines
# into NAME.jsonl and its messages into NAME.err; its process in $pid.
start() {
  local wrapper=()
  last=$1
  shift
  while [ "$1" != -- ]; do
    wrapper+=("$1")
    shift
  done
  shift
  jsonl+=("$work/$last.jsonl")
  "${wrapper[@]}" env -u DISPLAY -u WAYLAND_DISPLAY "$batch" --json "$@" \
    >"$work/$last.jsonl" 2>"$work/$last.err" &
  pid=$!
}
# Waits for the run started last: its status in $status, its messages in $err.
finish() {
  wait "$pid" 2>/dev/null
  status=$?
  err=$(cat "$work/$last.err")
  local stray
  stray=$(grep -v '^quillaro-batch: ' "$work/$last.err" | head -1)
  [ -z "$stray" ] || bad "$last: a line on standard error lacks the program's name: $stray"
}
go() { start "$@" && finish; }
# A fresh empty folder, for any user to write into.
fresh() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  chmod 777 "$work/$1"
}
# NAME-out and NAME-mattes, fresh: an output folder and a matte folder.
fresh_pair() {
  fresh "$1-out"
  fresh "$1-mattes"
}
# Nothing when the two trees hold the same names, kinds and bytes, else how
# they differ.
differ() {
  local out
  out=$(diff -rq --no-dereference "$1" "$2" 2>&1 | sed "s|$work/||g")
  [ -z "$out" ] && return 0
  echo "$(wc -l <<<"$out") differences ($(head -2 <<<"$out" | paste -sd ';'))"
  return 1
}
same_tree() {  # same_tree EXPECTED ACTUAL DESCRIPTION
  local how
  how=$(differ "$1" "$2") || bad "$3 differs from a plain run's: $how"
}
# Names, kinds, modes and bytes of everything below a folder.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %s\n' | sort && find . -type f -exec md5sum {} + | sort)
}
files_in() { find "$1" -type f | wc -l; }
names_in() { find "$1" -mindepth 1 -printf '%P\n' | sort | head -4 | paste -sd ' '; }
# The result lines of FILE, a line each: status, code, retryable, template,
# design, output, matte, reason (tab-separated; "-" for a missing key).
results() {
  "$python" - "$1" <<'PY'
import json, sys
for line in open(sys.argv[1], "rb").read().decode(errors="replace").splitlines():
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if isinstance(o, dict) and o.get("type") == "result":
        keys = ("status", "code", "retryable", "template", "design", "output", "matte", "reason")
        print("\t".join("-" if o.get(k) is None else str(o.get(k)).lower()
                        if isinstance(o.get(k), bool) else str(o.get(k)) for k in keys))
PY
}
# unit FILE TEMPLATE [DESIGN]: "status code retryable" of that unit's lines.
unit() {
  results "$1" | awk -F'\t' -v t="$2" -v d="${3:-}" \
    '$4 == t && (d == "" || $5 == d) { print $1, $2, $3 }'
}
run_line() {  # run_line FILE KEY: that key of the run line
  "$python" - "$1" "$2" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    o = json.loads(line)
    if o.get("type") == "run":
        print(json.dumps(o.get(sys.argv[2])))
        break
PY
}
# Every line of every file is one JSON object that the schema takes.
validate() {
  [ $# -gt 0 ] || return 0
  "$python" - "$schema" "$@" <<'PY'
import json, os, sys
import jsonschema
from jsonschema.exceptions import best_match
schema = json.load(open(sys.argv[1]))
validator = jsonschema.Draft202012Validator(schema)
kinds = {kind: jsonschema.Draft202012Validator({"$defs": schema["$defs"], "$ref": f"#/$defs/{kind}"})
         for kind in schema["$defs"]}
for path in sys.argv[2:]:
    if not os.path.exists(path):
        continue
    name = os.path.basename(path)
    data = open(path, "rb").read().decode(errors="replace")
    if data and not data.endswith("\n"):
        print(f"{name}: ends in the middle of a line")
    said = 0
    for number, line in enumerate(data.splitlines(), 1):
        try:
            line_object = json.loads(line)
            error = best_match(validator.iter_errors(line_object))
            kind = line_object.get("type") if isinstance(line_object, dict) else None
            if error and kind in schema["$defs"]:
                # Say what its own kind of line lacks, not that no kind fits.
                error = best_match(kinds[kind].iter_errors(line_object)) or error
            message = error and "/".join(map(str, error.absolute_path)) + ": " + error.message[:80]
        except ValueError:
            message = "not JSON"
        if message and said < 2:
            said += 1
            print(f"{name} line {number} ({line[:60]}...): {message}")
PY
}
# ps -u cannot be trusted to see every task here; /proc can.
user_is_idle() {
  local uid=$1 status
  for status in /proc/[0-9]*/status; do
    awk -v u="$uid" '/^Uid:/ { exit !($2 == u) }' "$status" 2>/dev/null && return 1
  done
  return 0
}
fresh_user() {
  local uid=$((200000 + $$ % 50000))
  while ! user_is_idle "$uid"; do uid=$((uid + 1)); done
  echo "$uid"
}
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
rooted() { [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; }

# 1: the standard streams closed. A file the run opens takes the lowest free
# descriptor, so the program's own lines (progress, here every millisecond,
# and slow syncs keep temporaries open meanwhile) would land in a result.
row_1() {
  fresh r1-plain
  go r1-plain -- --progress-every 0.001 --background "$work/design.png" --templates "$work/T" \
    --output "$work/r1-plain"
  [ "$status" -eq 0 ] || { bad "the plain run: exit status $status: $err"; return; }
  fresh r1-closed
  QUILLARO_SLOW_FSYNC=10 LD_PRELOAD=$shim env -u DISPLAY -u WAYLAND_DISPLAY "$batch" \
    --progress-every 0.001 --background "$work/design.png" --templates "$work/T" \
    --output "$work/r1-closed" <&- >&- 2>&-
  status=$?
  [ "$status" -eq 0 ] || bad "<&- >&- 2>&-: exit status $status"
  same_tree "$work/r1-plain" "$work/r1-closed" "<&- >&- 2>&-: the tree"
  fresh r1-json
  QUILLARO_SLOW_FSYNC=10 LD_PRELOAD=$shim env -u DISPLAY -u WAYLAND_DISPLAY "$batch" --json \
    --progress-every 0.001 --background "$work/design.png" --templates "$work/T" \
    --output "$work/r1-json" >&- 2>&-
  status=$?
  [ "$status" -eq 0 ] || bad "--json >&- 2>&-: exit status $status"
  same_tree "$work/r1-plain" "$work/r1-json" "--json >&- 2>&-: the tree"
}

# The folder of the first design of the second turn, from the order of a
# run's result lines; nothing when all the designs went in one turn.
second_turn() {
  "$python" - "$1" <<'PY'
import json, os, sys
results = [o for o in map(json.loads, open(sys.argv[1])) if o["type"] == "result"]
first, last = {}, {}
for i, o in enumerate(results):
    first.setdefault(o["design"], i)
    last[o["design"]] = i
end = last[results[0]["design"]] if results else 0
later = [d for d in first if first[d] > end]
if later:
    d = min(later, key=first.get)
    print(os.path.dirname(next(o["output"] for o in results if o["design"] == d)))
PY
}

# Nothing when the results in place below a folder are those that FILE's
# lines call written, else how they differ.
recorded() {
  "$python" - "$1" "$2" <<'PY'
import json, os, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
said = {os.path.relpath(o["output"], sys.argv[2]) for o in lines
        if o["type"] == "result" and o["status"] == "written"}
placed = {os.path.relpath(os.path.join(d, f), sys.argv[2])
          for d, _, files in os.walk(sys.argv[2]) for f in files if not f.startswith(".")}
if placed - said:
    print(f"{len(placed - said)} of {len(placed)} results in place have no written line")
if said - placed:
    print(f"{len(said - placed)} written lines have no result in place")
PY
}

# 2: designs held in turns by a low limit on open files, a SIGTERM in the
# second turn, then --retry-failed: the tree of one plain run.
row_2() {
  local files turn2 limit=""
  for files in 48 44 52 40 56 36 60 34; do
    fresh "r2-plain-$files"
    go "r2-plain-$files" prlimit --nofile="$files" -- --background "$work/designs" \
      --templates "$work/T" --output "$work/r2-plain-$files"
    [ "$status" -eq 0 ] || continue
    turn2=$(second_turn "$work/r2-plain-$files.jsonl")
    [ -n "$turn2" ] && { limit=$files; break; }
  done
  [ -n "$limit" ] || { bad "no limit on open files from 34 to 60 made the 4 designs take turns"; return; }
  fresh r2
  local folder=${turn2/r2-plain-$limit/r2}
  # Slow syncs stretch each turn, so the signal lands inside the second.
  start r2-stopped env QUILLARO_SLOW_FSYNC=5 LD_PRELOAD="$shim" prlimit --nofile="$limit" -- \
    --background "$work/designs" --templates "$work/T" --output "$work/r2"
  for _ in $(seq 3000); do
    [ -n "$(find "$folder" -maxdepth 1 -type f -name '[!.]*' -print -quit 2>/dev/null)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -TERM "$pid" 2>/dev/null
  finish
  [ "$status" -eq 143 ] || { bad "--nofile=$limit: the run was not stopped by SIGTERM (exit status $status)"; return; }
  local done_there unrecorded
  done_there=$(find "$folder" -maxdepth 1 -type f -name '[!.]*' | wc -l)
  unrecorded=$(recorded "$work/r2-stopped.jsonl" "$work/r2")
  [ -z "$unrecorded" ] || bad "the stopped run: $unrecorded"
  [ "$done_there" -lt "$(files_in "$work/T")" ] ||
    bad "the signal came after the second turn ended: the test did not stop it in that turn"
  go r2-retry prlimit --nofile="$limit" -- --retry-failed "$work/r2-stopped.jsonl" \
    --background "$work/designs" --templates "$work/T" --output "$work/r2"
  [ "$status" -eq 0 ] || bad "--retry-failed: exit status $status: $(tail -1 <<<"$err")"
  same_tree "$work/r2-plain-$limit" "$work/r2" \
    "at --nofile=$limit, stopped in turn 2 ($done_there results in ${folder##*/}/) then retried, the tree"
}

# 3: two templates of one name: only the later is composed, the earlier
# is "replaced" without work, so a run stopped between them resumes to the
# tree of one run.
row_3() {
  local order earlier later mark=$work/r3-held
  fresh r3-plain
  go r3-plain -- --jobs 1 --background "$work/design.png" --templates "$work/same" --output "$work/r3-plain"
  [ "$status" -eq 0 ] || bad "the plain run: exit status $status: $err"
  # The scan's order, as the result lines follow it.
  order=$(results "$work/r3-plain.jsonl" | awk -F'\t' '$6 ~ /\/x\.png$/ { print $4 }')
  earlier=$(head -1 <<<"$order")
  later=$(tail -1 <<<"$order")
  [ "$(wc -l <<<"$order")" -eq 2 ] || { bad "the plain run does not say both x.png: $order"; return; }
  printf '%s\n' "$later" >"$work/r3-later.list"
  fresh r3-alone
  go r3-alone -- --background "$work/design.png" --templates-from "$work/r3-later.list" --output "$work/r3-alone"
  cmp -s "$work/r3-alone/x.png" "$work/r3-plain/x.png" ||
    bad "the plain run's x.png is not ${later#"$work"/} composed"
  [ "$(unit "$work/r3-plain.jsonl" "$earlier")" = "replaced replaced -" ] ||
    bad "the earlier ${earlier#"$work"/}: \"$(unit "$work/r3-plain.jsonl" "$earlier")\", not replaced"
  [ "$(unit "$work/r3-plain.jsonl" "$later" | cut -d' ' -f1)" = written ] ||
    bad "the later ${later#"$work"/}: \"$(unit "$work/r3-plain.jsonl" "$later")\", not written"
  # The later template's opens are held; the run is stopped at the one that
  # comes once the earlier unit is done with (or where x.png is in place).
  fresh r3
  rm -f "$mark"
  start r3-stopped env QUILLARO_HOLD_OPEN="$later" QUILLARO_HOLD_MARK="$mark" QUILLARO_HOLD_MS=20000 \
    LD_PRELOAD="$shim" -- --jobs 1 --background "$work/design.png" --templates "$work/same" --output "$work/r3"
  local holds=0
  for _ in $(seq 3000); do
    if [ -e "$mark" ]; then
      holds=$((holds + 1))
      if [ -e "$work/r3/x.png" ] || [ "$holds" -ge 2 ]; then
        kill -TERM "$pid"
        rm -f "$mark"
        break
      fi
      rm -f "$mark"
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  finish
  local stopped=$status
  case $stopped in
    143 | 0) ;;
    *) bad "the stopped run: exit status $stopped: $err" ;;
  esac
  go r3-resume -- --jobs 1 --skip-existing --background "$work/design.png" --templates "$work/same" \
    --output "$work/r3"
  [ "$status" -eq 0 ] || bad "--skip-existing: exit status $status: $err"
  same_tree "$work/r3-plain" "$work/r3" "stopped at hold $holds (exit status $stopped) then resumed, the tree"
}

# 4: a folder of the matte folder that is a link leads nowhere outside.
row_4() {
  local victim=$work/r4-victim template unit_line
  # (a) With two designs, MATTE/ash is a link to a folder outside that holds
  # a file of a matte's name: refused before the run, as a link in place of
  # a design's folder of the output folder is.
  fresh_pair r4-plain
  go r4-plain -- --matte design --matte-folder "$work/r4-plain-mattes" --background "$work/pair" \
    --templates "$work/S" --output "$work/r4-plain-out"
  rm -rf "$victim"
  mkdir -p "$victim"
  echo precious >"$victim/s1.png.png"
  local before
  before=$(snapshot "$victim")
  fresh_pair r4a
  ln -s "$victim" "$work/r4a-mattes/ash"
  go r4a -- --matte design --matte-folder "$work/r4a-mattes" --background "$work/pair" \
    --templates "$work/S" --output "$work/r4a-out"
  [ "$status" -eq 2 ] || bad "(a) exit status $status, not 2"
  grep -qF "is a symbolic link" <<<"$err" || bad "(a) the link is not said: $err"
  [ "$(snapshot "$victim")" = "$before" ] || bad "(a) the folder behind the link changed: $(names_in "$victim")"
  [ "$(files_in "$work/r4a-out")" -eq 0 ] || bad "(a) results written by a refused run: $(names_in "$work/r4a-out")"

  # (a') With --keep-folders, a link where a subfolder of the matte folder
  # goes fails the units whose mattes go there (ELOOP): neither their
  # results nor their mattes are in place; the others are written.
  rm -rf "$work/r4-kept"
  mkdir -p "$work/r4-kept/sub"
  cp "$work/S/s0.png" "$work/r4-kept/sub/"
  cp "$work/S/s2.png" "$work/r4-kept/"
  fresh_pair r4k
  ln -s "$victim" "$work/r4k-mattes/sub"
  go r4k -- --keep-folders --matte design --matte-folder "$work/r4k-mattes" \
    --background "$work/design.png" --templates "$work/r4-kept" --output "$work/r4k-out"
  [ "$status" -eq 1 ] || bad "(a') exit status $status, not 1"
  unit_line=$(unit "$work/r4k.jsonl" "$work/r4-kept/sub/s0.png")
  [ "$unit_line" = "failed ELOOP false" ] || bad "(a') sub/s0.png: \"$unit_line\", not failed ELOOP"
  [ "$(unit "$work/r4k.jsonl" "$work/r4-kept/s2.png" | cut -d' ' -f1)" = written ] ||
    bad "(a') s2.png beside it: $(unit "$work/r4k.jsonl" "$work/r4-kept/s2.png")"
  [ ! -e "$work/r4k-out/sub/s0.png" ] || bad "(a') the result of the unit whose matte failed is in place"
  [ "$(snapshot "$victim")" = "$before" ] || bad "(a') the folder behind the link changed: $(names_in "$victim")"

  # (b) The matte folder renamed while the run is held at the open of its
  # last template, and a link to the victim put in its place: the run goes
  # on in the folder it opened.
  local mark=$work/r4b-held held moved=0
  fresh r4b-out
  held=$(env -u DISPLAY "$batch" --dry-run --jobs 1 --background "$work/design.png" --templates "$work/S" \
    --output "$work/r4b-out" 2>/dev/null | tail -1 | cut -f1)
  rm -rf "$victim"
  mkdir -p "$victim"
  echo precious >"$victim/${held##*/}.png"
  before=$(snapshot "$victim")
  fresh_pair r4b-plain
  go r4b-plain -- --jobs 1 --matte design --matte-folder "$work/r4b-plain-mattes" \
    --background "$work/design.png" --templates "$work/S" --output "$work/r4b-plain-out"
  fresh_pair r4b
  rm -rf "$work/r4b-moved" "$mark"
  start r4b env QUILLARO_HOLD_OPEN="$held" QUILLARO_HOLD_MARK="$mark" QUILLARO_HOLD_MS=20000 \
    LD_PRELOAD="$shim" -- --jobs 1 --matte design --matte-folder "$work/r4b-mattes" \
    --background "$work/design.png" --templates "$work/S" --output "$work/r4b-out"
  for _ in $(seq 3000); do
    if [ -e "$mark" ]; then
      if [ "$moved" -eq 0 ]; then
        # An open before the run (its plan reads headers) finds no matte yet.
        for _ in $(seq 50); do
          [ -n "$(find "$work/r4b-mattes" -type f -name '[!.]*.png' -print -quit)" ] && break
          sleep 0.02
        done
        if [ -n "$(find "$work/r4b-mattes" -type f -name '[!.]*.png' -print -quit)" ]; then
          mv "$work/r4b-mattes" "$work/r4b-moved"
          ln -s "$victim" "$work/r4b-mattes"
          moved=1
        fi
      fi
      rm -f "$mark"
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  finish
  [ "$moved" -eq 1 ] || { bad "(b) no held open came once a matte was written: the folder was not moved"; return; }
  [ "$status" -eq 0 ] || bad "(b) exit status $status: $err"
  [ "$(snapshot "$victim")" = "$before" ] || bad "(b) the folder behind the link changed: $(names_in "$victim")"
  same_tree "$work/r4b-plain-mattes" "$work/r4b-moved" "(b) the renamed matte folder"
  same_tree "$work/r4b-plain-out" "$work/r4b-out" "(b) the results"
}

# 5: a unit whose result or matte cannot be written is in place neither.
row_5() {
  local long
  long=$(printf 'L%.0s' $(seq 251)).png
  fresh_pair r5-plain
  go r5-plain -- --matte design --matte-folder "$work/r5-plain-mattes" --background "$work/design.png" \
    --templates "$work/names" --output "$work/r5-plain-out"
  fresh_pair r5
  mkdir "$work/r5-mattes/y.png.png" "$work/r5-out/z.png"
  local again
  for again in "" --skip-existing; do
    local name=r5${again:+-again}
    # shellcheck disable=SC2086
    go "$name" -- $again --matte design --matte-folder "$work/r5-mattes" --background "$work/design.png" \
      --templates "$work/names" --output "$work/r5-out"
    local say="(a-c)${again:+ again with $again}"
    [ "$status" -eq 1 ] || bad "$say: exit status $status, not 1"
    local line
    line=$(unit "$work/$name.jsonl" "$work/names/$long")
    [ "$line" = "failed ENAMETOOLONG false" ] || bad "$say: the 255-byte name: \"$line\", not failed ENAMETOOLONG"
    [ ! -e "$work/r5-out/$long" ] || bad "$say: the 255-byte name's result is in place without its matte"
    line=$(unit "$work/$name.jsonl" "$work/names/y.png")
    [ "$line" = "failed EISDIR false" ] || bad "$say: y.png (its matte's place a folder): \"$line\", not failed EISDIR"
    [ ! -e "$work/r5-out/y.png" ] || bad "$say: y.png's result is in place without its matte"
    line=$(unit "$work/$name.jsonl" "$work/names/z.png")
    # Whether a folder in a result's place counts as a result for
    # --skip-existing is not ours to say; half a unit is never in place.
    [ -n "$again" ] || [ "${line%% *}" = failed ] ||
      bad "$say: z.png (its result's place a folder): \"$line\", not failed"
    [ ! -e "$work/r5-mattes/z.png.png" ] || bad "$say: z.png's matte is in place without its result"
    if ! cmp -s "$work/r5-plain-out/w.png" "$work/r5-out/w.png" ||
      ! cmp -s "$work/r5-plain-mattes/w.png.png" "$work/r5-mattes/w.png.png"; then
      bad "$say: w.png, beside them, differs from a plain run's"
    fi
  done
  # (d) A matte folder that is the templates folder or inside it.
  local folder before
  before=$(snapshot "$work/inside")
  for folder in inside inside/mattes; do
    fresh r5d-out
    go "r5d-${folder//\//-}" -- --matte mask --matte-folder "$work/$folder" --background "$work/design.png" \
      --templates "$work/inside" --output "$work/r5d-out"
    [ "$status" -eq 2 ] || bad "(d) --matte-folder $folder of --templates inside: exit status $status, not 2"
    [ -z "$(names_in "$work/r5d-out")" ] || bad "(d) --matte-folder $folder: the output folder holds $(names_in "$work/r5d-out")"
    [ "$(snapshot "$work/inside")" = "$before" ] || bad "(d) --matte-folder $folder: the templates folder changed"
    rm -rf "$work/inside"/*.png.png "$work/inside/mattes"/*
  done
}

# 6: a template without a key pixel needs no memory for a design: its result
# is the template, its matte empty, with every placement.
row_6() {
  local matte place checks=()
  for matte in design mask; do
    for place in stretch cover box perspective; do
      fresh "r6-$matte-$place-out"
      fresh "r6-$matte-$place-mattes"
      go "r6-$matte-$place" -- --matte "$matte" --matte-folder "$work/r6-$matte-$place-mattes" --place "$place" \
        --background "$work/design.png" --templates "$work/keyless" --output "$work/r6-$matte-$place-out"
      [ "$status" -eq 0 ] || bad "--matte $matte --place $place: exit status $status: $(tail -1 <<<"$err")"
      checks+=("$matte" "$place" "$work/r6-$matte-$place-out/plain.png" "$work/r6-$matte-$place-mattes/plain.png.png")
    done
  done
  local said
  said=$("$python" - "$work/keyless/plain.png" "${checks[@]}" <<'PY'
import os, sys
import numpy as np
from PIL import Image
template = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
rest = sys.argv[2:]
for matte, place, result, path in zip(rest[::4], rest[1::4], rest[2::4], rest[3::4]):
    say = f"--matte {matte} --place {place}"
    try:
        if not np.array_equal(np.asarray(Image.open(result).convert("RGB")), template):
            print(f"{say}: the result is not the template")
        image = Image.open(path)
        pixels = np.asarray(image)
        if matte == "design":
            if "A" not in image.getbands():
                print(f"{say}: the matte has no alpha ({image.mode})")
            elif np.asarray(image.getchannel("A")).any():
                print(f"{say}: the matte is not fully transparent")
        elif pixels.any():
            print(f"{say}: the mask is not all black")
    except OSError as error:
        print(f"{say}: {error.strerror or error}: {os.path.basename(error.filename or '')}")
PY
)
  [ -z "$said" ] || bad "$(paste -sd ';' <<<"$said")"
}

# 7: a --retry-failed file that is no record of a run is refused with one
# line before anything is written; one that names the templates folder
# another way still matches its templates.
row_7() {
  fresh r7-whole
  go r7-whole -- --background "$work/design.png" --templates "$work/S" --output "$work/r7-whole"
  go r7-dry -- --dry-run --background "$work/design.png" --templates "$work/S" --output "$work/r7-whole"
  rm -rf "$work/r7-folder" "$work/r7-fifo"
  mkdir "$work/r7-folder"
  mkfifo "$work/r7-fifo"
  echo '{}' >"$work/r7-private.jsonl"
  chmod 600 "$work/r7-private.jsonl"
  { head -1 "$work/r7-whole.jsonl"
    printf '%s\n' '{"type":"result","time":"2026-01-01T00:00:00.000Z","template":"\ufffd","template_hex":"zz","design":null,"output":"x","status":"failed","reason":"","code":"EIO","retryable":true,"bytes":0,"milliseconds":0}'
  } >"$work/r7-malformed.jsonl"
  local case from wrapper description lines
  while IFS='|' read -r case from wrapper description; do
    if [ "$case" = d ] && ! rooted; then
      note "(d) skipped: needs root to run as another user"
      continue
    fi
    fresh "r7$case-out"
    # shellcheck disable=SC2086
    go "r7$case" timeout 10 $wrapper -- --retry-failed "$from" --background "$work/design.png" \
      --templates "$work/S" --output "$work/r7$case-out"
    lines=$(wc -l <"$work/r7$case.err")
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] || ! grep -q '^quillaro-batch: ' "$work/r7$case.err"; then
      bad "($case) $description: exit status $status$([ "$status" -eq 124 ] && echo ' (stopped by timeout)'), $lines lines on standard error$([ "$lines" -gt 0 ] && echo ": $(head -1 "$work/r7$case.err" | cut -c1-100)")"
    fi
    [ -z "$(ls -A "$work/r7$case-out")" ] || bad "($case) $description: files were written"
  done <<EOF_CASES
a|$work/r7-dry.jsonl||the JSON of a --dry-run
b|$work/r7-folder||a folder
c|$work/r7-fifo||a FIFO without a writer
d|$work/r7-private.jsonl|${as_nobody[*]}|a file it may not read
e|$work/r7-malformed.jsonl||"template_hex":"zz"
f|/dev/zero|prlimit --as=$((4 << 30))|/dev/zero
EOF_CASES
  # (g) The templates folder named otherwise than in the first run.
  fresh r7g-out
  go r7g-first -- --background "$work/design.png" --templates S --output r7g-out
  [ "$status" -eq 0 ] || { bad "(g) the first run: exit status $status"; return; }
  local named before
  for named in ./S S/; do
    before=$(stat -c '%n %i %y' r7g-out/*)
    go "r7g-${named//[.\/]/_}" -- --retry-failed r7g-first.jsonl --background "$work/design.png" \
      --templates "$named" --output r7g-out
    [ "$status" -eq 0 ] || bad "(g) --templates $named: exit status $status"
    [ "$(stat -c '%n %i %y' r7g-out/*)" = "$before" ] || bad "(g) --templates $named: results were written again"
    ! grep -q '"status":"written"' "$work/r7g-${named//[.\/]/_}.jsonl" ||
      bad "(g) --templates $named: $(grep -c '"status":"written"' "$work/r7g-${named//[.\/]/_}.jsonl") written lines"
  done
}

# 8: the open-file budget counts every descriptor a unit holds, and a
# damaged header does not size the run.
row_8() {
  fresh r8a-plain
  go r8a-plain -- --keep-folders --background "$work/design.png" --templates "$work/nested" --output "$work/r8a-plain"
  fresh r8a
  go r8a prlimit --nofile=256 -- --keep-folders --background "$work/design.png" --templates "$work/nested" \
    --output "$work/r8a"
  [ "$status" -eq 0 ] || bad "(a) --keep-folders, 400 folders: exit status $status, $(grep -c '"status":"failed"' "$work/r8a.jsonl") failed ($(results "$work/r8a.jsonl" | cut -f2 | grep -v '^-$' | sort | uniq -c | paste -sd ' '))"
  same_tree "$work/r8a-plain" "$work/r8a" "(a) the tree"
  fresh_pair r8b-plain
  go r8b-plain -- --matte design --matte-folder "$work/r8b-plain-mattes" --background "$work/design.png" \
    --templates "$work/many" --output "$work/r8b-plain-out"
  fresh_pair r8b
  go r8b prlimit --nofile=256 -- --matte design --matte-folder "$work/r8b-mattes" --background "$work/design.png" \
    --templates "$work/many" --output "$work/r8b-out"
  [ "$status" -eq 0 ] || bad "(b) --matte, 400 templates: exit status $status, $(grep -c '"status":"failed"' "$work/r8b.jsonl") failed"
  same_tree "$work/r8b-plain-out" "$work/r8b-out" "(b) the results"
  same_tree "$work/r8b-plain-mattes" "$work/r8b-mattes" "(b) the mattes"
  fresh r8c-good
  go r8c-good prlimit --nofile=256 -- --background "$work/design.png" --templates "$work/good" --output "$work/r8c-good"
  fresh r8c
  go r8c prlimit --nofile=256 -- --background "$work/design.png" --templates "$work/damaged" --output "$work/r8c"
  [ "$status" -eq 1 ] || bad "(c) exit status $status, not 1"
  local workers good_workers line
  workers=$(run_line "$work/r8c.jsonl" workers)
  good_workers=$(run_line "$work/r8c-good.jsonl" workers)
  [ "$workers" = "$good_workers" ] || bad "(c) $workers workers with the damaged template, $good_workers without"
  local warning
  warning=$(grep "more than the" <<<"$err" | grep -vF "$work/damaged/huge.png" | head -1)
  [ -z "$warning" ] || bad "(c) a memory warning: $(cut -c1-120 <<<"$warning")"
  line=$(unit "$work/r8c.jsonl" "$work/damaged/huge.png")
  case $line in
    "failed damaged false" | "failed unsupported false") ;;
    *) bad "(c) the damaged template: \"$line\"" ;;
  esac
  same_tree "$work/r8c-good" "$work/r8c" "(c) the good templates' results"
}

# Makes a memory control group of our own below the process's, and says
# "v1 DIR" or "v2 DIR"; nothing when neither hierarchy lets us.
memory_group() {
  "$python" - "r9-$$" <<'PY'
import os, sys
mounts = []
for line in open("/proc/self/mountinfo"):
    left, right = line.split(" - ", 1)
    fields, kinds = left.split(), right.split()
    mounts.append((fields[3], fields[4], kinds[0], kinds[2].split(",")))
own = {}
for line in open("/proc/self/cgroup"):
    _, controllers, path = line.rstrip("\n").split(":", 2)
    for controller in controllers.split(",") if controllers else [""]:
        own[controller] = path
def below(root, mount, path):
    if path != root and not path.startswith(root.rstrip("/") + "/"):
        return None
    return mount + "/" + path[len(root):].lstrip("/")
for root, mount, kind, options in mounts:
    try:
        if kind == "cgroup" and "memory" in options and "memory" in own:
            folder = below(root, mount, own["memory"])
            version, limit = "v1", "memory.limit_in_bytes"
        elif kind == "cgroup2" and "" in own:
            folder = below(root, mount, own[""])
            version, limit = "v2", "memory.max"
            if folder and "memory" not in open(f"{folder}/cgroup.subtree_control").read().split():
                with open(f"{folder}/cgroup.subtree_control", "w") as control:
                    control.write("+memory")
        else:
            continue
        if not folder:
            continue
        group = f"{folder}/{sys.argv[1]}"
        os.mkdir(group)
        if os.path.exists(f"{group}/{limit}"):
            print(version, group)
            sys.exit(0)
        os.rmdir(group)
    except OSError:
        continue
PY
}
group=""
trap '[ -n "$group" ] && rmdir "$group" 2>/dev/null; rm -rf "$work"' EXIT

# r9_check NAME DESCRIPTION: the poster failed alone for want of memory, may
# pass, and says so; the small ones are written.
r9_check() {
  [ "$status" -eq 3 ] || bad "$2: exit status $status, not 3$([ "$status" -eq 137 ] && echo ' (killed)')"
  local line
  line=$(unit "$work/$1.jsonl" "$work/big/poster.png")
  [ "$line" = "failed ENOMEM true" ] || bad "$2: the 6000 x 6000 template: \"$line\", not failed ENOMEM retryable"
  results "$work/$1.jsonl" | awk -F'\t' -v t="$work/big/poster.png" '$4 == t' | grep -q "more than the" ||
    bad "$2: the 6000 x 6000 template's reason does not say \"more than the\": $(results "$work/$1.jsonl" | awk -F'\t' -v t="$work/big/poster.png" '$4 == t { print $8 }')"
  same_tree "$work/r9-small" "$work/$1" "$2: the small ones' results"
}

# 9: memory the process cannot have: the 6000 x 6000 template, first in the
# list, fails alone; the small ones are written.
row_9() {
  printf '%s\n' "$work/big/poster.png" "$work"/big/small*.png >"$work/r9.list"
  printf '%s\n' "$work"/big/small*.png >"$work/r9-small.list"
  local first
  fresh r9
  first=$(env -u DISPLAY "$batch" --dry-run --background "$work/design.png" --templates-from "$work/r9.list" \
    --output "$work/r9" 2>/dev/null | head -1 | cut -f1)
  [ "$first" = "$work/big/poster.png" ] || bad "--dry-run lists ${first#"$work"/} first, not the poster"
  fresh r9-small
  go r9-small -- --background "$work/design.png" --templates-from "$work/r9-small.list" --output "$work/r9-small"
  local found version
  found=$(memory_group)
  if [ -n "$found" ]; then
    version=${found%% *}
    group=${found#* }
    local limit=memory.max
    [ "$version" = v1 ] && limit=memory.limit_in_bytes
  fi
  # shellcheck disable=SC2016
  if [ -n "$found" ] && echo $((150 << 20)) 2>/dev/null >"$group/$limit" &&
    sh -c 'echo $$ >"$0/cgroup.procs"' "$group" 2>/dev/null; then
    fresh r9-cgroup
    # shellcheck disable=SC2016
    go r9-cgroup sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group" -- \
      --background "$work/design.png" --templates-from "$work/r9.list" --output "$work/r9-cgroup"
    r9_check r9-cgroup "a $version control group of 150 MB"
  else
    note "the control group variant skipped: no memory control group of ours with a limit can be made here (v1 or v2)"
  fi
  [ -n "$found" ] && rmdir "$group" 2>/dev/null
  group=""
  # The least address space in which the small ones are all written (to
  # 4 MiB), and 32 MiB more: far less than the poster's 108 MB of pixels.
  local low=0 high=1024 middle
  while [ $((high - low)) -gt 4 ]; do
    middle=$(((low + high) / 2))
    fresh r9-probe
    # A shell of its own, so that a crash at a low limit is not reported here.
    if bash -c '"$@" 2>/dev/null' probe prlimit --as=$((middle << 20)) env -u DISPLAY "$batch" --quiet \
      --background "$work/design.png" --templates-from "$work/r9-small.list" --output "$work/r9-probe" \
      2>/dev/null &&
      [ "$(files_in "$work/r9-probe")" -eq 5 ]; then
      high=$middle
    else
      low=$middle
    fi
  done
  [ "$high" -lt 1024 ] || { bad "even 1 GiB of address space is too little for five small templates"; return; }
  fresh r9-as
  go r9-as prlimit --as=$(((high + 32) << 20)) -- --background "$work/design.png" \
    --templates-from "$work/r9.list" --output "$work/r9-as"
  r9_check r9-as "prlimit --as=$((high + 32))MiB (the small ones alone need $high)"
}

# 10: an output folder the run may write into but not read is refused.
row_10() {
  rooted || { note "skipped: needs root to run as another user"; return; }
  fresh r10
  chmod 0333 "$work/r10"
  go r10 "${as_nobody[@]}" -- --background "$work/design.png" --templates "$work/S" --output "$work/r10"
  [ "$status" -eq 2 ] || bad "exit status $status, not 2: $(grep -c '"status":"failed"' "$work/r10.jsonl") failed lines, $(files_in "$work/r10") files in the folder ($(head -1 <<<"$err" | cut -c1-100))"
  [ -n "$err" ] || bad "nothing said on standard error"
  [ "$(files_in "$work/r10")" -eq 0 ] || bad "$(files_in "$work/r10") files written"
}

# 11: no thread to be had: the run on the main thread alone writes the same
# tree, each folder synced after its rename.
row_11() {
  rooted || { note "skipped: needs root to run as another user"; return; }
  local user
  user=$(fresh_user)
  fresh_pair r11-plain
  go r11-plain -- --matte design --matte-folder "$work/r11-plain-mattes" --background "$work/design.png" \
    --templates "$work/S" --output "$work/r11-plain-out"
  fresh_pair r11
  fresh r11-log
  go r11 env QUILLARO_SYNC_LOG="$work/r11-log/sync" LD_PRELOAD="$shim" prlimit --nproc=1 \
    setpriv --reuid="$user" --regid="$user" --clear-groups -- --matte design --matte-folder "$work/r11-mattes" \
    --background "$work/design.png" --templates "$work/S" --output "$work/r11-out"
  [ "$status" -eq 0 ] || bad "exit status $status: $(tail -1 <<<"$err")"
  same_tree "$work/r11-plain-out" "$work/r11-out" "the results"
  same_tree "$work/r11-plain-mattes" "$work/r11-mattes" "the mattes"
  local said
  said=$("$python" - "$work/r11-log/sync" <<'PY'
import os, sys
lines = open(sys.argv[1]).read().splitlines() if os.path.exists(sys.argv[1]) else []
renames = [(i, l.split(" ")[2]) for i, l in enumerate(lines) if l.startswith("rename ")]
if not renames:
    print("no rename was logged")
unsynced = [to for i, to in renames if f"fsync-dir {os.path.dirname(to)}" not in lines[i + 1:]]
if unsynced:
    print(f"{len(unsynced)} of {len(renames)} renames without a sync of the folder after, such as {os.path.basename(unsynced[0])}")
PY
)
  [ -z "$said" ] || bad "$said"
}

# 12: the matte folder is looked after as the output folder is.
row_12() {
  local stale=.quillaro-999999-0-$host.tmp folder
  fresh_pair r12-plain
  go r12-plain -- --matte mask --matte-folder "$work/r12-plain-mattes" --background "$work/design.png" \
    --templates "$work/S" --output "$work/r12-plain-out"
  # (a) Stale temporaries of a killed run.
  fresh_pair r12
  for folder in r12-out r12-mattes; do
    head -c 300 /dev/urandom >"$work/$folder/$stale"
    touch -d '1 hour ago' "$work/$folder/$stale"
  done
  go r12a -- --matte mask --matte-folder "$work/r12-mattes" --background "$work/design.png" \
    --templates "$work/S" --output "$work/r12-out"
  [ "$status" -eq 0 ] || bad "(a) exit status $status"
  same_tree "$work/r12-plain-out" "$work/r12-out" "(a) the output folder"
  same_tree "$work/r12-plain-mattes" "$work/r12-mattes" "(a) the matte folder"
  # (b) A matte folder the run may not write into.
  if rooted; then
    fresh_pair r12b
    chmod 0555 "$work/r12b-mattes"
    go r12b "${as_nobody[@]}" -- --matte mask --matte-folder "$work/r12b-mattes" --background "$work/design.png" \
      --templates "$work/S" --output "$work/r12b-out"
    [ "$status" -eq 2 ] || bad "(b) a read-only matte folder: exit status $status, not 2"
    grep -q "the matte folder" <<<"$err" || bad "(b) standard error does not name \"the matte folder\": $(head -1 <<<"$err" | cut -c1-120)"
    [ "$(files_in "$work/r12b-out")" -eq 0 ] || bad "(b) $(files_in "$work/r12b-out") results written"
  else
    note "(b) skipped: needs root to run as another user"
  fi
  # (c) A plan lists each matte beside its result.
  env -u DISPLAY "$batch" --dry-run --matte mask --matte-folder "$work/r12-mattes" --background "$work/design.png" \
    --templates "$work/S" --output "$work/r12-out" >"$work/r12c.txt" 2>/dev/null
  local wrong
  wrong=$(awk -F'\t' -v o="$work/r12-out/" -v m="$work/r12-mattes/" \
    'NF != 3 || index($2, o) != 1 || $3 != m substr($2, length(o) + 1) ".png"' "$work/r12c.txt" | head -1)
  if [ -n "$wrong" ] || [ ! -s "$work/r12c.txt" ]; then
    bad "(c) --dry-run: a line not \"template<TAB>result<TAB>matte\": $(cat -A <<<"$wrong" | cut -c1-120)"
  fi
  go r12c -- --dry-run --matte mask --matte-folder "$work/r12-mattes" --background "$work/design.png" \
    --templates "$work/S" --output "$work/r12-out"
  wrong=$(results "$work/r12c.jsonl" | awk -F'\t' -v o="$work/r12-out/" -v m="$work/r12-mattes/" \
    '$1 != "planned" || $7 != m substr($6, length(o) + 1) ".png"' | head -1)
  [ -z "$wrong" ] || bad "(c) --dry-run --json: a planned line without its \"matte\": $(cut -f1,6,7 <<<"$wrong")"
}

# 13: a folder of templates that could not be read may pass: its line has
# a code, the status is 3, and --retry-failed reads it again.
row_13() {
  fresh r13-plain
  go r13-plain -- --background "$work/design.png" --templates "$work/deep" --output "$work/r13-plain"
  fresh r13
  go r13 env QUILLARO_EIO_LIST="$work/deep/sub" LD_PRELOAD="$shim" -- --background "$work/design.png" \
    --templates "$work/deep" --output "$work/r13"
  [ "$status" -eq 3 ] || bad "exit status $status, not 3"
  grep '"type":"folder"' "$work/r13.jsonl" | grep -q '"code":"EIO"' ||
    bad "the folder line has no \"code\":\"EIO\": $(grep '"type":"folder"' "$work/r13.jsonl" | cut -c1-160)"
  go r13-retry -- --retry-failed "$work/r13.jsonl" --background "$work/design.png" --templates "$work/deep" \
    --output "$work/r13"
  [ "$status" -eq 0 ] || bad "--retry-failed: exit status $status"
  same_tree "$work/r13-plain" "$work/r13" "the tree after the retry"
}

rows=(
  "1|closed standard streams: the program's lines stay out of results"
  "2|a retry across design turns held by the open-file limit"
  "3|a resume over two templates of one name"
  "4|links in place of the matte folder's folders"
  "5|a unit whose result or matte cannot be written"
  "6|no false want of memory without key pixels"
  "7|--retry-failed files that are no record of a run"
  "8|the open-file budget, and a damaged header"
  "9|memory the process cannot have"
  "10|an output folder that cannot be read"
  "11|no thread to be had"
  "12|the matte folder's temporaries, permissions and plan"
  "13|a folder read error that may pass"
)
failed_rows=()
for row in "${rows[@]}"; do
  number=${row%%|*}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$number"; then
    continue
  fi
  problems=()
  notes=()
  jsonl=()
  "row_$number"
  while IFS= read -r said; do
    [ -n "$said" ] && bad "$said"
  done < <(validate "${jsonl[@]}")
  extra=""
  [ ${#notes[@]} -eq 0 ] || extra=" ($(printf '%s; ' "${notes[@]}" | sed 's/; $//'))"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "row $number: ok${extra}"
  else
    echo "row $number: FAIL: ${row#*|}: $(printf '%s; ' "${problems[@]}" | sed 's/; $//')${extra}"
    failed_rows+=("$number")
  fi
done
if [ ${#failed_rows[@]} -gt 0 ]; then
  echo "quillaro-batch units: rows ${failed_rows[*]} failed"
  exit 1
fi
echo "quillaro-batch units: every row passed"
