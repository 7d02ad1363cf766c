#!/usr/bin/env bash
# The GNU parallel example of docs/scale-out.md, with ":" (this machine) as the
# ssh login: four parts written at once into one folder make what one run
# makes, byte for byte; a part killed half way and run again with
# --skip-existing ends the same.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
source "$QUILLARO_SOURCE/tests/support/skip.sh"
need_commands parallel
ws=$work/ws
"$python" - "$ws" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
ws = sys.argv[1]
rng = np.random.default_rng(8)
os.makedirs(f"{ws}/designs")
os.makedirs(f"{ws}/results")
for name in ("moon", "sun"):
    Image.fromarray(rng.integers(0, 256, (40, 60, 3), dtype=np.uint8)).save(f"{ws}/designs/{name}.png")
for i in range(20):
    os.makedirs(f"{ws}/Templates/sub{i % 4}", exist_ok=True)
    t = rng.integers(30, 200, (30 + i, 40, 3), dtype=np.uint8)
    t[5:20, 10:30] = (255, 0, 0)
    Image.fromarray(t).save(f"{ws}/Templates/sub{i % 4}/t{i % 13:02d}.png")
PY
cd "$ws" || exit 1
mkdir "$work/whole"
run --quiet --background designs --templates Templates --output "$work/whole"
[ "$status" -eq 0 ] || fail "the unsharded run: $err"

PATH=$QUILLARO_BUILD:$PATH parallel --sshlogin : --workdir . quillaro-batch --quiet --shard {}/4 \
  --background designs --templates Templates --output results ::: 1 2 3 4 2>"$work/stderr" ||
  fail "parallel: $(cat "$work/stderr")"
diff -r "$work/whole" results >/dev/null || fail "the parts differ from one run: $(diff -rq "$work/whole" results)"

# Part 3 lost some results, as a killed task would; run again, it resumes.
rm -f results/moon/t0[0-4].png
PATH=$QUILLARO_BUILD:$PATH parallel --sshlogin : --workdir . quillaro-batch --shard {}/4 --skip-existing \
  --background designs --templates Templates --output results ::: 1 2 3 4 2>"$work/stderr" ||
  fail "parallel, resumed: $(cat "$work/stderr")"
diff -r "$work/whole" results >/dev/null || fail "the resumed parts differ from one run"
grep -q "skipped (existing)" "$work/stderr" || fail "nothing was skipped on the second pass: $(cat "$work/stderr")"
cd / || exit 1
[ "$failures" -eq 0 ] && echo "quillaro-batch parallel smoke: all passed"
exit $((failures > 0))
