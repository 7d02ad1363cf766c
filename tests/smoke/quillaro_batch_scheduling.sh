#!/usr/bin/env bash
# quillaro-batch as a batch scheduler's task runs it: lists of templates in
# (--templates-from, --null), results kept in their subfolders, resumed runs
# (--skip-existing), plans (--dry-run), JSON lines out (--json), and the
# workers of a process pinned to one CPU.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

# A catalogue: four product folders, each with front.png and back.png; a
# top-level front.png; a Latin-1 name; and a design folder with one design.
"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = os.fsencode(sys.argv[1])
rng = np.random.default_rng(3)
for p in range(4):
    os.makedirs(work + b"/T/product%03d" % p)
os.makedirs(work + b"/designs")
Image.fromarray(rng.integers(0, 256, (20, 30, 3), dtype=np.uint8)).save(work + b"/designs/sky.png", format="PNG")
def template(path, seed):
    t = np.random.default_rng(seed).integers(30, 200, (16, 24, 3), dtype=np.uint8)
    t[4:10, 5:20] = (255, 0, 0)
    Image.fromarray(t).save(work + b"/T/" + path, format="PNG")
seed = 0
for p in range(4):
    for side in (b"front", b"back"):
        template(b"product%03d/%s.png" % (p, side), seed); seed += 1
template(b"front.png", 99)
template(b"caf\xe9.png", 98)
PY
T=$work/T
design=$work/designs/sky.png
files() { (cd "$1" && find . -type f | LC_ALL=C sort | tr '\n' ' '); }

# --dry-run: the paths, the parts, nothing written and no folder made.
mkdir "$work/plan"
env -u DISPLAY "$batch" --dry-run --shard 2/3 --keep-folders --background "$work/designs" \
  --templates "$T" --output "$work/plan" >"$work/stdout" 2>"$work/stderr"
status=$?
err=$(cat "$work/stderr")
expect 0 "part 2/3: " "--dry-run"
grep -qF "(this run)" <<<"$err" || fail "--dry-run does not mark its own part: $err"
[ -z "$(ls -A "$work/plan")" ] || fail "--dry-run wrote or made something: $(ls -R "$work/plan")"
total=0
for k in 1 2 3; do
  n=$(sed -n "s|^quillaro-batch: part $k/3: \([0-9]*\) templates.*|\1|p" <<<"$err")
  total=$((total + n))
done
[ "$total" -eq 10 ] || fail "the parts of --dry-run hold $total templates, not 10: $err"
grep -qF "$work/plan/sky/" "$work/stdout" || fail "--dry-run does not print where the results go: $(cat "$work/stdout")"

# One design from a folder writes into OUTPUT/<its name>/, as several do.
mkdir "$work/flat"
run --background "$work/designs" --templates "$T" --output "$work/flat"
expect 0 "3 written, 7 replaced, 0 failed" "a flat run (back.png and front.png repeat)"
[ "$(files "$work/flat")" = "./sky/back.png ./sky/caf"$'\xe9'".png ./sky/front.png " ] ||
  fail "one design from a folder: $(files "$work/flat")"

# --keep-folders: every template its own result, the folders made; the parts
# of a shard together write what one run writes, byte for byte.
mkdir "$work/kept" "$work/parts"
run --keep-folders --background "$design" --templates "$T" --output "$work/kept"
expect 0 "10 written, 0 failed" "--keep-folders"
[ -f "$work/kept/product002/back.png" ] || fail "--keep-folders: $(files "$work/kept")"
for k in 1 2 3 4; do
  run --quiet --keep-folders --shard $k/4 --background "$design" --templates "$T" --output "$work/parts"
  expect 0 "" "--keep-folders --shard $k/4"
done
diff -r "$work/kept" "$work/parts" >/dev/null || fail "the parts of --keep-folders differ from one run"

# --skip-existing: a run stopped half way resumes; what is there stays untouched.
rm "$work/parts/product001/front.png" "$work/parts/front.png"
touch -d 2001-01-01 "$work/parts/product003/back.png"
run --skip-existing --keep-folders --background "$design" --templates "$T" --output "$work/parts"
expect 0 "2 written, 8 skipped (existing), 0 failed" "--skip-existing"
diff -r "$work/kept" "$work/parts" >/dev/null || fail "a resumed run differs from one run"
[ "$(stat -c %Y "$work/parts/product003/back.png")" = "$(date -d 2001-01-01 +%s)" ] ||
  fail "--skip-existing wrote a result that was there"

# --templates-from: the list's order decides which of two results of one
# name remains; names are bytes; "-" is standard input; --null.
mkdir "$work/l1" "$work/l2" "$work/one"
printf '%s\n' "$T/product000/front.png" "$T/front.png" >"$work/list"
run --templates-from "$work/list" --background "$design" --output "$work/l1"
expect 0 "1 written, 1 replaced, 0 failed" "--templates-from"
run --quiet --background "$design" --templates-from - --output "$work/l2" < <(printf '%s\0' "$T/front.png" "$T/product000/front.png" "$T/caf"$'\xe9'.png)
expect 1 "" "a NUL-separated list read as lines"
run --null --background "$design" --templates-from - --output "$work/l2" < <(printf '%s\0' "$T/front.png" "$T/product000/front.png" "$T/caf"$'\xe9'.png)
expect 0 "2 written, 1 replaced, 0 failed" "--null from standard input"
mkdir "$work/single"
cp "$T/front.png" "$work/single/"
run --background "$design" --templates "$work/single" --output "$work/one"
cmp -s "$work/one/front.png" "$work/l1/front.png" || fail "the list's later front.png did not remain"
cmp -s "$work/one/front.png" "$work/l2/front.png" && fail "with the list reversed the other front.png should remain"
[ -f "$work/l2/caf"$'\xe9'.png ] || fail "a Latin-1 name from the list: $(files "$work/l2")"
# With --templates too, lines are below the folder and the folder's order holds.
mkdir "$work/l3"
printf 'front.png\n./product000/front.png\n' >"$work/rel"
run --templates "$T" --templates-from "$work/rel" --background "$design" --output "$work/l3"
expect 0 "1 written, 1 replaced, 0 failed" "--templates with --templates-from"
cmp -s "$work/one/front.png" "$work/l3/front.png" || fail "the folder's order did not hold (its top front.png comes last)"
# The listed templates and their folders are protected; a list cannot lead
# --keep-folders out of the output folder.
before=$(md5sum <"$T/front.png")
run --templates-from "$work/list" --background "$design" --output "$T"
expect 1 "is a template" "the list's folder as output"
[ "$(md5sum <"$T/front.png")" = "$before" ] || fail "a listed template was written over"
printf '../escape.png\n' >"$work/bad"
run --keep-folders --templates-from "$work/bad" --background "$design" --output "$work/l3"
expect 2 "would leave the output folder" "a list leading out of OUTPUT"
run --templates-from "$work/missing" --background "$design" --output "$work/l3"
expect 2 "cannot read the list \"$work/missing\"" "a missing list"
run --null --templates "$T" --background "$design" --output "$work/l3"
expect 2 "--null is for the list of --templates-from" "--null without a list"

# Lists made elsewhere: one list, and --shard over it. Templates of one name
# fall into one part, so the parts, run in either order, write what one run
# over the list writes, byte for byte (T holds five front.png and four back.png).
mkdir "$work/listed" "$work/forward" "$work/backward"
(cd "$work" && find T -type f | LC_ALL=C sort >"$work/templates.list")
cd "$work" || exit 1
run --templates-from templates.list --background "$design" --output "$work/listed"
expect 0 "replaced" "one run over the list"
for k in 1 2 3 4; do
  run --quiet --templates-from templates.list --shard $k/4 --background "$design" --output "$work/forward"
  run --quiet --templates-from templates.list --shard $((5 - k))/4 --background "$design" --output "$work/backward"
done
cd / || exit 1
diff -r "$work/listed" "$work/forward" >/dev/null || fail "the list's parts, 1 to 4, differ from one run"
diff -r "$work/listed" "$work/backward" >/dev/null || fail "the list's parts, 4 to 1, differ from one run"

# --json: one valid object a line, every status, a name that is not UTF-8
# with its bytes, and the summary last.
mkdir "$work/js"
cp "$work/kept/front.png" "$work/js/front.png"
printf 'no picture' >"$work/single/broken.png"
cp "$T/caf"$'\xe9'.png "$work/single/"
cp "$T/product000/front.png" "$work/single/front2.png"
env -u DISPLAY "$batch" --json --skip-existing --background "$design" --templates "$work/single" \
  --output "$work/js" >"$work/stdout" 2>"$work/stderr"
status=$?
"$python" - "$work/stdout" "$work/single" <<'PY' || fail "--json: see above"
import json, os, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
objects = [json.loads(line) for line in lines]
summary = objects.pop()
if objects.pop(0)["type"] != "run" or summary["type"] != "summary":
    sys.exit(f"the first line is not the run, or the last not the summary: {lines}")
if not summary.get("summary") or summary["written"] != 2 or summary["skipped"] != 1 or summary["failed"] != 1:
    sys.exit(f"summary: {summary}")
by = {os.path.basename(o["template"]): o for o in objects}
for key in ("template", "design", "output", "status", "reason", "bytes", "milliseconds"):
    if any(key not in o for o in objects):
        sys.exit(f"a line lacks {key}: {objects}")
if by["front.png"]["status"] != "skipped" or by["broken.png"]["status"] != "failed":
    sys.exit(f"statuses: {objects}")
latin = [o for o in objects if "template_hex" in o]
if len(latin) != 1 or bytes.fromhex(latin[0]["template_hex"]) != os.fsencode(sys.argv[2]) + b"/caf\xe9.png":
    sys.exit(f"the Latin-1 name: {latin}")
if latin[0]["status"] != "written" or latin[0]["bytes"] != os.path.getsize(bytes.fromhex(latin[0]["output_hex"])):
    sys.exit(f"the Latin-1 result: {latin}")
PY
[ "$status" -eq 1 ] || fail "--json with a failed template: exit status $status"

# A process pinned to one CPU runs one worker.
if command -v taskset >/dev/null && [ "$(nproc --all)" -gt 1 ]; then
  taskset -c 0 env -u DISPLAY "$batch" --dry-run --background "$design" --templates "$T" \
    --output "$work/plan" >/dev/null 2>"$work/stderr"
  grep -qF "with 1 worker;" "$work/stderr" || fail "pinned to one CPU: $(cat "$work/stderr")"
  taskset -c 0,1 env -u DISPLAY "$batch" --dry-run --background "$design" --templates "$T" \
    --output "$work/plan" >/dev/null 2>"$work/stderr"
  grep -qF "with 2 workers" "$work/stderr" || fail "on two CPUs: $(cat "$work/stderr")"
else
  echo "SKIP: one worker on one CPU (no taskset, or one CPU)"
fi

[ "$failures" -eq 0 ] && echo "quillaro-batch scheduling smoke: all passed"
exit $((failures > 0))
