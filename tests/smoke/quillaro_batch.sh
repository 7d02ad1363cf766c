#!/usr/bin/env bash
# quillaro-batch as a user runs it, with no display: results against an
# independent colour-key reference, the same bytes for every --jobs, the exit
# statuses with their messages, and the progress line only on a terminal.
set -uo pipefail
batch=$QUILLARO_BUILD/quillaro-batch
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs quillaro-batch without a display; status in $status, stderr in $err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$batch" "$@" 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
}
expect() {  # expect STATUS TEXT-IN-STDERR DESCRIPTION
  [ "$status" -eq "$1" ] || fail "$3: exit status $status, expected $1 (stderr: $err)"
  grep -qF -- "$2" <<<"$err" || fail "$3: stderr lacks \"$2\": $err"
}

# Templates in several formats, a subfolder whose a.png comes before the top
# one in the listing (so the top one must remain), a thumbnail cache that is
# skipped, and a file that is no image.
"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
os.makedirs(f"{work}/ws/Templates/sub")
rng = np.random.default_rng(1)
Image.fromarray(rng.integers(0, 256, (30, 50, 3), dtype=np.uint8)).save(f"{work}/ws/background.png")
def template(w, h, seed):
    t = np.random.default_rng(seed).integers(30, 200, (h, w, 3), dtype=np.uint8)
    t[h // 4:h // 2, w // 4:w - 2] = (255, 0, 0)
    t[0, :] = (201, 19, 19)      # key at the threshold
    t[1, :] = (200, 0, 0)        # not key
    return Image.fromarray(t)
template(64, 48, 2).save(f"{work}/ws/Templates/a.png")
template(40, 20, 3).save(f"{work}/ws/Templates/sub/a.png")
template(70, 25, 4).save(f"{work}/ws/Templates/sub/b.bmp")
template(30, 60, 5).save(f"{work}/ws/Templates/c.gif")
template(45, 35, 6).save(f"{work}/ws/Templates/d.png")
open(f"{work}/ws/Templates/Thumbs.db", "wb").write(b"cache")
open(f"{work}/ws/Templates/notes.png", "w").write("not a picture\n")
PY
ws=$work/ws
mkdir "$work/out1" "$work/out4"

run --jobs 1 --background "$ws/background.png" --templates "$ws/Templates" --output "$work/out1"
expect 1 "quillaro-batch: $ws/Templates/notes.png: " "a template that does not load"
expect 1 "4 written, 1 replaced, 1 skipped (db), 1 failed" "the summary (a.png written once, the later remains)"
expect 1 "quillaro-batch: $work/out1/a.png: the result of $ws/Templates/a.png replaced that of $ws/Templates/sub/a.png" \
  "which result replaced which"
[ "$(grep -c . <<<"$err")" -eq 3 ] || fail "expected an error line, the replacement and the summary, got: $err"
[ "$(cd "$work/out1" && echo *)" = "a.png b.bmp c.gif d.png" ] ||
  fail "written files: $(cd "$work/out1" && echo *)"

run --jobs 4 --quiet --background "$ws/background.png" --templates "$ws/Templates" --output "$work/out4"
expect 1 "notes.png: " "--jobs 4"
grep -q written <<<"$err" && fail "--quiet still printed the summary: $err"
for f in "$work"/out1/*; do
  cmp -s "$f" "$work/out4/${f##*/}" || fail "${f##*/} differs between --jobs 1 and --jobs 4"
done

# The pixels against the colour key computed here, from the top-level a.png.
"$python" - "$ws" "$work/out1" "$QUILLARO_SOURCE/bench/peers" <<'PY' || fail "pixels differ from the reference"
import sys
import numpy as np
from PIL import Image
ws, out, peers = sys.argv[1:4]
sys.path.insert(0, peers)
from compose_pillow import compose
background = np.asarray(Image.open(f"{ws}/background.png").convert("RGB"))
for name, template in (("a.png", "a.png"), ("b.bmp", "sub/b.bmp"), ("d.png", "d.png")):
    expected = compose(background, np.asarray(Image.open(f"{ws}/Templates/{template}").convert("RGB")))
    actual = np.asarray(Image.open(f"{out}/{name}").convert("RGB"))
    if expected.shape != actual.shape or (expected != actual).any():
        sys.exit(f"{name} is not the colour-key composition of {template}")
gif = Image.open(f"{out}/c.gif")
if gif.format != "GIF" or gif.size != (30, 60):
    sys.exit("c.gif is not a 30 x 60 GIF")
PY

# Everything written: status 0 and the summary.
mkdir "$work/good" "$work/out0"
cp "$ws/Templates/a.png" "$ws/Templates/d.png" "$work/good/"
run --background "$ws/background.png" --templates "$work/good" --output "$work/out0"
expect 0 "2 written, 0 failed" "a clean run"

# Unusable input: status 2, nothing written.
run --background "$ws/background.png" --templates "$ws/Templates" --output "$work/missing"
expect 2 "the output folder \"$work/missing\" does not exist" "a missing output folder"
run --background "$ws/Templates/notes.png" --templates "$ws/Templates" --output "$work/out0"
expect 2 "cannot use the background \"$ws/Templates/notes.png\"" "a background that does not load"
run --background "$work/nothing.jpg" --templates "$ws/Templates" --output "$work/out0"
expect 2 "cannot use the background" "a background that does not exist"
run --background "$ws/background.png" --templates "$work/nowhere" --output "$work/out0"
expect 2 "the templates folder \"$work/nowhere\" does not exist" "a missing templates folder"
run --background "$ws/background.png" --templates "$ws/Templates"
expect 2 "--output is missing" "no --output"
run --jobs 0 --background "$ws/background.png" --templates "$ws/Templates" --output "$work/out0"
expect 2 "--jobs takes a number" "--jobs 0"
run --frobnicate
expect 2 "frobnicate" "an unknown option"
[ "$(cd "$work/out0" && echo *)" = "a.png d.png" ] || fail "a refused run wrote files: $(ls "$work/out0")"

# The templates folder as output: no template is written over.
before=$(cat "$work"/good/* | md5sum)
run --background "$ws/background.png" --templates "$work/good" --output "$work/good"
expect 1 "a.png\" is a template" "output into the templates folder"
[ "$(cat "$work"/good/* | md5sum)" = "$before" ] || fail "a template was written over"

# The background in the output folder under a template's name: kept as it is.
mkdir "$work/bgout"
cp "$ws/background.png" "$work/bgout/a.png"
run --background "$work/bgout/a.png" --templates "$work/good" --output "$work/bgout"
expect 1 "a.png\" is the background picture" "the background in the output folder"
cmp -s "$ws/background.png" "$work/bgout/a.png" || fail "the background was written over"
[ -f "$work/bgout/d.png" ] || fail "the other template was not written beside the background"

# Help and version on standard output.
env -u DISPLAY "$batch" --help | grep -q -- "--templates" || fail "--help does not list --templates"
env -u DISPLAY "$batch" --version | grep -q "^quillaro-batch [0-9]" || fail "--version"

# The progress line: redrawn in place on a terminal, absent otherwise.
script -qec "env -u DISPLAY $batch --background $ws/background.png --templates $work/good --output $work/out0" \
  "$work/typescript" >/dev/null
grep -qF $'\r\033[K[2/2] d.png' "$work/typescript" || fail "no progress line on a terminal"
run --background "$ws/background.png" --templates "$work/good" --output "$work/out0"
grep -qF '[1/2]' <<<"$err" && fail "progress line written to a non-terminal"

[ "$failures" -eq 0 ] && echo "quillaro-batch smoke: all passed"
exit $((failures > 0))
