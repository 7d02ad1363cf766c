#!/usr/bin/env bash
# What a pipeline reads of quillaro-batch: every --json line of every kind
# validates against docs/quillaro-batch-json.schema.json; --retry-failed runs
# again what failed for a reason that may pass (a full disk, a run killed
# part way) and not a damaged template; the exit status says which kind of
# failure remains (3: only such as may pass; 1: some for good).
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
schema=$QUILLARO_SOURCE/docs/quillaro-batch-json.schema.json
"$python" -c "import jsonschema" 2>/dev/null || { echo "SKIP: python3-jsonschema is missing"; exit 77; }

"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
rng = np.random.default_rng(8)
for d in ("T/a", "T/b", "T/unreadable", "Big", "designs"):
    os.makedirs(f"{work}/{d}")
Image.fromarray(rng.integers(0, 256, (20, 30, 3), dtype=np.uint8)).save(f"{work}/designs/sky.png")
def template(path, h, w):
    t = rng.integers(30, 200, (h, w, 3), dtype=np.uint8)
    t[2:10, 3:20] = (255, 0, 0)
    Image.fromarray(t).save(f"{work}/{path}")
template("T/a/front.png", 16, 24)   # replaced by T/b/front.png
template("T/b/front.png", 16, 24)
template("T/back.png", 16, 24)
template("T/kept.png", 16, 24)      # its result exists: skipped
template("T/unreadable/x.png", 16, 24)
open(f"{work}/T/broken.png", "wb").write(b"no picture")
# Cut short: a PNG that stops in its pixel data.
template("T/cut.png", 64, 64)
data = open(f"{work}/T/cut.png", "rb").read()
open(f"{work}/T/cut.png", "wb").write(data[: len(data) // 2])
# Noise does not compress: each result takes about 120 KB.
for i in range(6):
    template(f"Big/n{i}.png", 200, 200)
PY
design=$work/designs/sky.png
validate() {  # validate FILE KINDS...: every line valid, each kind present
  "$python" - "$schema" "$@" <<'PY'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
validator = jsonschema.Draft202012Validator(schema)
lines = [json.loads(l) for l in open(sys.argv[2], "rb").read().decode().splitlines()]
for line in lines:
    errors = sorted(validator.iter_errors(line), key=str)
    if errors:
        sys.exit(f"invalid line {line}: {errors[0].message}")
seen = {l["type"] for l in lines} | {l["status"] for l in lines if l["type"] == "result"} | \
       {l.get("code") for l in lines if l["type"] == "result"}
missing = set(sys.argv[3:]) - seen
if missing or lines[0]["type"] != "run" or lines[-1]["type"] != "summary":
    sys.exit(f"lines lack {missing}: {lines}")
PY
}

# Every kind of line: the run, results written, replaced, skipped (exists),
# failed (unsupported, damaged), a folder not read, the summary.
mkdir "$work/out"
cp "$work/T/kept.png" "$work/out/kept.png"
shim=$work/fs_faults.so
cc -shared -fPIC -O1 -o "$shim" "$QUILLARO_SOURCE/tests/support/fs_faults.c" -ldl ||
  { echo "FAIL: cannot build the file system shim"; exit 1; }
mv "$work/T/unreadable" "$work/unreadable"
env -u DISPLAY "$batch" --json --skip-existing --background "$design" --templates "$work/T" \
  --output "$work/out" >"$work/all.jsonl" 2>"$work/stderr"
status=$?
[ "$status" -eq 1 ] || fail "a run with damaged templates: exit status $status: $(cat "$work/stderr")"
validate "$work/all.jsonl" run result summary written replaced skipped failed exists \
  unsupported damaged || fail "--json: see above"
# A folder that an I/O error kept from being listed: its line has the code,
# which may pass, so the status is 3; the retry's scan finds its template,
# which has no line, and writes it.
mkdir "$work/U" "$work/fromU"
mv "$work/unreadable" "$work/U/"
QUILLARO_EIO_LIST=$work/U/unreadable LD_PRELOAD=$shim env -u DISPLAY "$batch" --json \
  --background "$design" --templates "$work/U" --output "$work/fromU" >"$work/folder.jsonl" 2>"$work/stderr"
status=$?
[ "$status" -eq 3 ] || fail "a folder not read for EIO: exit status $status, not 3: $(cat "$work/stderr")"
validate "$work/folder.jsonl" run folder summary || fail "--json with a folder not read: see above"
grep -q '"type":"folder",.*"code":"EIO","retryable":true' "$work/folder.jsonl" ||
  fail "the folder's line lacks its code: $(cat "$work/folder.jsonl")"
env -u DISPLAY "$batch" --json --retry-failed "$work/folder.jsonl" --background "$design" \
  --templates "$work/U" --output "$work/fromU" >"$work/refolder.jsonl" 2>"$work/stderr"
status=$?
[ "$status" -eq 0 ] || fail "the retry of a folder not read: exit status $status: $(cat "$work/stderr")"
[ -f "$work/fromU/x.png" ] || fail "the retry did not write the template of the folder not read"
env -u DISPLAY "$batch" --json --dry-run --shard 2/3 --background "$design" --templates "$work/T" \
  --output "$work/out" >"$work/plan.jsonl" 2>/dev/null
validate "$work/plan.jsonl" run summary planned || fail "--json --dry-run: see above"
grep -q '"shard":{"index":2,"count":3}' "$work/plan.jsonl" || fail "the shard is not said: $(cat "$work/plan.jsonl")"

# A full disk: results that do not fit fail with ENOSPC, which may pass, so
# the status is 3; once there is room, --retry-failed makes just those.
mkdir "$work/whole" "$work/small"
run --background "$design" --templates "$work/Big" --output "$work/whole"
if mount -t tmpfs -o size=300k quillaro-test "$work/small" 2>/dev/null; then
  trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
  # Slow syncs keep the first results gathering when the disk refuses one:
  # the refusal must still stop the run before the next template.
  QUILLARO_SLOW_FSYNC=300 LD_PRELOAD=$shim env -u DISPLAY "$batch" --json --jobs 1 \
    --background "$design" --templates "$work/Big" --output "$work/small" \
    >"$work/full.jsonl" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 3 ] || fail "a full disk: exit status $status, not 3: $(cat "$work/stderr")"
  validate "$work/full.jsonl" ENOSPC written || fail "--json on a full disk: see above"
  # Once the disk refuses, no template is begun only to fail the same way:
  # those not tried are named, and run again by the retry.
  grep -q "the output folder's file system refused a file (ENOSPC)" "$work/stderr" ||
    fail "a full disk: the templates not tried are not said: $(cat "$work/stderr")"
  [ "$(grep -c '"reason":"not tried' "$work/full.jsonl")" -ge 1 ] ||
    fail "a full disk: every template was still begun: $(cat "$work/full.jsonl")"
  failed=$(grep -c '"code":"ENOSPC"' "$work/full.jsonl")
  mount -o remount,size=4m "$work/small"
  env -u DISPLAY "$batch" --json --jobs 1 --retry-failed "$work/full.jsonl" --background "$design" \
    --templates "$work/Big" --output "$work/small" >"$work/retry.jsonl" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 0 ] || fail "the retry: exit status $status: $(cat "$work/stderr")"
  validate "$work/retry.jsonl" run written summary || fail "--retry-failed's --json: see above"
  [ "$(grep -c '"type":"result"' "$work/retry.jsonl")" -eq "$failed" ] ||
    fail "the retry made $(grep -c '"type":"result"' "$work/retry.jsonl") results, not the $failed that failed"
  diff -r "$work/whole" "$work/small" >/dev/null || fail "a full disk, then the retry, differ from one run"
  umount "$work/small"
else
  echo "SKIP: a full disk (no tmpfs can be mounted here)"
fi

# A run killed part way: its JSON stops in the middle of a line. The retry,
# with the folder spelled another way, runs what it never finished and
# leaves alone what it finished, written or damaged; a damaged template's
# failure remains: exit status 1.
mkdir "$work/killed"
head -c "$(($(head -n 4 "$work/all.jsonl" | wc -c) + 20))" "$work/all.jsonl" >"$work/killed.jsonl"
env -u DISPLAY "$batch" --json --retry-failed "$work/killed.jsonl" --skip-existing --background "$design" \
  --templates "$work/./T/" --output "$work/killed" >"$work/after.jsonl" 2>"$work/stderr"
status=$?
"$python" - "$work/all.jsonl" "$work/killed.jsonl" "$work/after.jsonl" <<'PY' || fail "--retry-failed after a kill: see above"
import json, sys
def results(path, whole=True):
    out = []
    for line in open(path, "rb").read().decode().split("\n"):
        try:
            o = json.loads(line)
        except ValueError:
            continue
        if o["type"] == "result":
            out.append(o)
    return out
unit = lambda o: (o["template_name"], o["design_name"])
everything = {unit(o) for o in results(sys.argv[1])}
finished = {unit(o) for o in results(sys.argv[2])}
retried = {unit(o) for o in results(sys.argv[3])}
# What the killed run finished, written or failed for good, is left out; so
# is a template whose result a later one replaces: it has none of its own.
replaced = {o["output"] for o in results(sys.argv[1]) if o["status"] == "replaced"}
earlier = {unit(o) for o in results(sys.argv[1])
           if o["output"] in replaced and o["status"] != "replaced"}
expected = everything - finished - earlier
if retried != expected:
    sys.exit(f"retried {sorted(retried)}, expected {sorted(expected)}")
PY
[ "$status" -eq 1 ] || fail "a retry that leaves damaged templates: exit status $status, not 1"
run --retry-failed "$work/plan.jsonl" --shard 2/3 --background "$design" --templates "$work/T" --output "$work/killed"
expect 2 "is the plan of a dry run (--dry-run): nothing in it was tried" "--retry-failed with a plan"
sed 's/"dry_run":true/"dry_run":false/' "$work/plan.jsonl" >"$work/part.jsonl"
run --retry-failed "$work/part.jsonl" --shard 1/3 --background "$design" --templates "$work/T" --output "$work/killed"
expect 2 "is the run of part 2/3, not of 1/3" "--retry-failed with another part's JSON"
printf 'not json\n{"type":"run"}\n' >"$work/junk.jsonl"
run --retry-failed "$work/junk.jsonl" --background "$design" --templates "$work/T" --output "$work/killed"
expect 2 "line 1: not a line of quillaro-batch --json" "--retry-failed with a file that is no JSON"

[ "$failures" -eq 0 ] && echo "quillaro-batch JSON and retry smoke: all passed"
exit $((failures > 0))
