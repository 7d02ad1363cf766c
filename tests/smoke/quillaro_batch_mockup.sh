#!/usr/bin/env bash
# quillaro-batch with several designs, --place and --shard, as a user runs it:
# every design in every template in a folder of its own, refused input with
# nothing written, and shards that together write what one run writes.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"
listing() { (cd "$1" && find . -type f | sort | tr '\n' ' '); }

# Four templates; twelve more, two of them a.png (the one in sub/ first), for
# the shards; three designs and a note in the designs folder.
"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
for d in ("T4", "T12/sub", "designs", "other", "empty", "broken"):
    os.makedirs(f"{work}/{d}")
def template(w, h, seed):
    t = np.random.default_rng(seed).integers(30, 200, (h, w, 3), dtype=np.uint8)
    t[h // 5:h // 2, w // 3:w - 3] = (255, 0, 0)
    return Image.fromarray(t)
for i, name in enumerate(("a.png", "b.bmp", "c.png", "d.jpg")):
    template(40 + 9 * i, 50 - 6 * i, i).save(f"{work}/T4/{name}")
template(30, 30, 20).save(f"{work}/T12/sub/a.png")
for i in range(11):
    template(36 + i, 28 + 2 * i, 30 + i).save(f"{work}/T12/{'a' if i == 7 else f't{i:02d}'}.png")
rng = np.random.default_rng(9)
Image.fromarray(rng.integers(0, 256, (30, 60, 3), dtype=np.uint8)).save(f"{work}/designs/moon.png")
Image.fromarray(rng.integers(0, 256, (70, 20, 3), dtype=np.uint8)).save(f"{work}/designs/sun.jpg")
Image.fromarray(rng.integers(0, 256, (9, 9, 3), dtype=np.uint8)).save(f"{work}/designs/star.bmp")
Image.fromarray(rng.integers(0, 256, (9, 9, 3), dtype=np.uint8)).save(f"{work}/other/moon.bmp")
open(f"{work}/designs/notes.txt", "w").write("not a design\n")
open(f"{work}/empty/notes.txt", "w").write("not a design\n")
open(f"{work}/broken/moon.png", "w").write("not a picture\n")
PY

# Three designs x four templates: twelve results in three folders.
mkdir "$work/out"
run --place cover --background "$work/designs" --templates "$work/T4" --output "$work/out"
expect 0 "12 written, 0 failed" "three designs from a folder"
want="./moon/a.png ./moon/b.bmp ./moon/c.png ./moon/d.jpg ./star/a.png ./star/b.bmp ./star/c.png ./star/d.jpg ./sun/a.png ./sun/b.bmp ./sun/c.png ./sun/d.jpg "
[ "$(listing "$work/out")" = "$want" ] || fail "results of three designs: $(listing "$work/out")"

# One design's result that cannot be written: the line names the design, and
# the other results are written.
mkdir -p "$work/partial/sun/b.bmp/in-the-way"
run --place box --background "$work/designs" --templates "$work/T4" --output "$work/partial"
expect 1 "quillaro-batch: $work/T4/b.bmp: with $work/designs/sun.jpg: cannot write the file" "one result not written"
expect 1 "11 written, 1 failed" "the summary of one result not written"

# --background twice; one design alone writes as before, and --place stretch
# is the default.
mkdir "$work/two" "$work/one" "$work/stretch"
run --background "$work/designs/moon.png" --background "$work/designs/sun.jpg" --templates "$work/T4" --output "$work/two"
expect 0 "8 written" "--background twice"
[ "$(cd "$work/two" && echo *)" = "moon sun" ] || fail "folders of two designs: $(ls "$work/two")"
run --background "$work/designs/moon.png" --templates "$work/T4" --output "$work/one"
run --place stretch --background "$work/designs/moon.png" --templates "$work/T4" --output "$work/stretch"
for f in a.png b.bmp c.png d.jpg; do
  cmp -s "$work/one/$f" "$work/two/moon/$f" || fail "$f of moon differs between one design and two"
  cmp -s "$work/one/$f" "$work/stretch/$f" || fail "$f differs between --place stretch and the default"
done

# Refused before anything is written.
mkdir "$work/refused"
run --background "$work/designs" --background "$work/other/moon.bmp" --templates "$work/T4" --output "$work/refused"
expect 2 "quillaro-batch: the designs \"$work/designs/moon.png\" and \"$work/other/moon.bmp\" would both write into \"$work/refused/moon\"" "two designs with one name"
run --background "$work/designs" --background "$work/empty" --templates "$work/T4" --output "$work/refused"
expect 2 "quillaro-batch: the folder \"$work/empty\" holds no image file" "a folder without designs"
run --background "$work/designs/sun.jpg" --background "$work/broken" --templates "$work/T4" --output "$work/refused"
expect 2 "quillaro-batch: cannot use the background \"$work/broken/moon.png\"" "a design that does not load"
run --place fit --background "$work/designs" --templates "$work/T4" --output "$work/refused"
expect 2 "quillaro-batch: --place takes \"stretch\", \"cover\", \"box\" or \"perspective\", not \"fit\"" "an unknown placement"
run --shard 4/3 --background "$work/designs" --templates "$work/T4" --output "$work/refused"
expect 2 "quillaro-batch: --shard takes K/N" "a shard beyond the count"
[ -z "$(ls -A "$work/refused")" ] || fail "a refused run wrote: $(listing "$work/refused")"

# Three shards, each alone and all at once into one folder, against one run.
for d in plain s1 s2 s3 shared; do mkdir "$work/$d"; done
common=(--quiet --place cover --background "$work/designs/moon.png" --background "$work/designs/star.bmp" --templates "$work/T12")
run "${common[@]}" --output "$work/plain"
for k in 1 2 3; do run "${common[@]}" --shard $k/3 --output "$work/s$k"; done
for k in 1 2 3; do env -u DISPLAY "$batch" "${common[@]}" --shard $k/3 --output "$work/shared" 2>/dev/null & done
wait
[ "$(listing "$work/plain" | wc -w)" -eq 22 ] || fail "the plain run wrote $(listing "$work/plain")"
both=$(cat <(listing "$work/s1") <(listing "$work/s2") <(listing "$work/s3") | tr ' ' '\n' | grep . | sort)
[ -z "$(uniq -d <<<"$both")" ] || fail "files written by two shards: $(uniq -d <<<"$both" | tr '\n' ' ')"
[ "$(tr '\n' ' ' <<<"$both")" = "$(listing "$work/plain")" ] || fail "the shards together wrote $(tr '\n' ' ' <<<"$both")"
for s in s1 s2 s3; do [ -n "$(listing "$work/$s")" ] || fail "shard $s wrote nothing"; done
[ "$(listing "$work/shared")" = "$(listing "$work/plain")" ] || fail "shards into one folder wrote $(listing "$work/shared")"
while read -r f; do
  cmp -s "$work/plain/$f" "$work/shared/$f" || fail "$f differs between the shards and one run"
  for s in s1 s2 s3; do [ ! -f "$work/$s/$f" ] || cmp -s "$work/plain/$f" "$work/$s/$f" || fail "$f of $s differs"; done
done < <(cd "$work/plain" && find . -type f)
# The later a.png (top level) remains in every shard arrangement.
"$python" - "$work" <<'PY' || fail "a.png is not the later template's result"
import sys
from PIL import Image
work = sys.argv[1]
size = Image.open(f"{work}/T12/a.png").size
for d in ("plain", "shared"):
    if Image.open(f"{work}/{d}/moon/a.png").size != size:
        sys.exit(f"{d}/moon/a.png is not the top-level a.png's result")
PY

help=$(env -u DISPLAY "$batch" --help)
for text in "--place" "--shard" "FNV-1a" "parallel quillaro-batch"; do
  grep -qF -- "$text" <<<"$help" || fail "--help lacks $text"
done

[ "$failures" -eq 0 ] && echo "quillaro-batch mockup smoke: all passed"
exit $((failures > 0))
