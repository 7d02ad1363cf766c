#!/usr/bin/env bash
# quillaro-batch as a user runs it, with no display: results against an
# independent colour-key reference, the same bytes for every --jobs, the exit
# statuses with their messages, and the progress line only on a terminal.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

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
expect 1 "quillaro-batch: $work/out1/a.png: the result of $ws/Templates/a.png replaces that of $ws/Templates/sub/a.png, which is not made" \
  "which result replaces which"
[ "$(grep -c . <<<"$err")" -eq 3 ] || fail "expected an error line, the replacement and the summary, got: $err"
[ "$(cd "$work/out1" && echo *)" = "a.png b.bmp c.gif d.png" ] ||
  fail "written files: $(cd "$work/out1" && echo *)"

run --jobs 4 --quiet --background "$ws/background.png" --templates "$ws/Templates" --output "$work/out4"
expect 1 "notes.png: " "--jobs 4"
grep -q written <<<"$err" && fail "--quiet still printed the summary: $err"
for f in "$work"/out1/*; do
  cmp -s "$f" "$work/out4/${f##*/}" || fail "${f##*/} differs between --jobs 1 and --jobs 4"
done

# Thin, tall and large PNG results, some with no key pixel at all: the same
# bytes on one job and on two, for a run of them and for one alone (a worker
# to spare), with --png default and --png fast; fast gives the default's
# pixels.
"$python" - "$work/shapes" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
os.makedirs(f"{out}/Templates")
os.makedirs(f"{out}/One")
rng = np.random.default_rng(9)
def noisy_ramp(h, w, key):
    y, x = np.mgrid[0:h, 0:w]
    t = np.stack([(x + y) % 200, (x + y) // 2 % 200 + rng.integers(0, 8, (h, w)),
                  rng.integers(0, 200, (h, w))], -1).astype(np.uint8)
    if key:
        t[h // 4:h // 2 + 1, w // 4:w // 2 + 1] = (255, 0, 0)
    return Image.fromarray(t)
for name, h, w, key in (("one", 1, 1, False), ("column", 5000, 1, True), ("row", 1, 5000, True),
                        ("two-wide", 600, 2, True), ("two-tall", 2, 600, True),
                        ("no-key", 2611, 100, False), ("photo", 2000, 3000, True)):
    noisy_ramp(h, w, key).save(f"{out}/Templates/{name}.png", compress_level=1)
os.link(f"{out}/Templates/no-key.png", f"{out}/One/no-key.png")
PY
for png in default fast; do
  for jobs in 1 2; do
    for set in Templates One; do
      mkdir -p "$work/shapes/$png-$jobs/$set"
      run --quiet --jobs $jobs --png $png --background "$ws/background.png" \
        --templates "$work/shapes/$set" --output "$work/shapes/$png-$jobs/$set"
      [ "$status" -eq 0 ] || fail "--png $png --jobs $jobs over $set: $err"
    done
  done
  diff -r "$work/shapes/$png-1" "$work/shapes/$png-2" >/dev/null ||
    fail "--png $png: --jobs 1 and --jobs 2 differ: $(diff -rq "$work/shapes/$png-1" "$work/shapes/$png-2")"
done
"$python" - "$work/shapes" <<'PY' || fail "--png fast gave other pixels than --png default"
import os, sys
import numpy as np
from PIL import Image
shapes = sys.argv[1]
names = sorted(os.listdir(f"{shapes}/default-1/Templates"))
if len(names) != 7:
    sys.exit(f"written: {names}")
for name in names:
    default = np.asarray(Image.open(f"{shapes}/default-1/Templates/{name}"))
    fast = np.asarray(Image.open(f"{shapes}/fast-1/Templates/{name}"))
    if default.shape != fast.shape or (default != fast).any():
        sys.exit(f"{name}: other pixels")
PY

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
# Standard streams closed by the caller: /dev/null takes their numbers, so no
# result receives a line and no line fails to be written.
mkdir "$work/closed"
env -u DISPLAY "$batch" --json --background "$ws/background.png" --templates "$work/good" \
  --output "$work/closed" <&- >&- 2>&-
status=$?
[ "$status" -eq 0 ] || fail "closed standard streams: exit status $status, not 0"
for f in "$work"/out0/*; do
  cmp -s "$f" "$work/closed/${f##*/}" || fail "closed standard streams: ${f##*/} differs from a plain run's"
done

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
run --png slow --background "$ws/background.png" --templates "$ws/Templates" --output "$work/out0"
expect 2 "quillaro-batch: --png takes \"default\" or \"fast\", not \"slow\"" "an unknown PNG setting"
run --frobnicate
expect 2 "frobnicate" "an unknown option"
run --background
expect 2 "quillaro-batch: Option 'background' requires a value" "an option without its value"
touch "$work/plain"
run --background "$ws/background.png" --templates "$work/plain" --output "$work/plain/"
expect 2 "the templates folder \"$work/plain\" is a file, not a folder" "a file as templates"
expect 2 "the output folder \"$work/plain/\" is a file, not a folder" "a file as output"
[ "$(cd "$work/out0" && echo *)" = "a.png d.png" ] || fail "a refused run wrote files: $(ls "$work/out0")"

# The templates folder as output: no template is written over.
before=$(cat "$work"/good/* | md5sum)
run --background "$ws/background.png" --templates "$work/good" --output "$work/good"
expect 1 "a.png\" is a template" "output into the templates folder"
[ "$(cat "$work"/good/* | md5sum)" = "$before" ] || fail "a template was written over"
# A folder given with a separator at the end is shown without a second one.
run --background "$ws/background.png" --templates "$work/good" --output "$work/good/"
expect 1 "\"$work/good/a.png\" is a template" "output into \"$work/good/\""
grep -qF "good//" <<<"$err" && fail "a doubled separator is shown: $err"

# The background in the output folder under a template's name: kept as it is.
mkdir "$work/bgout"
cp "$ws/background.png" "$work/bgout/a.png"
run --background "$work/bgout/a.png" --templates "$work/good" --output "$work/bgout"
expect 1 "a.png\" is the background picture" "the background in the output folder"
cmp -s "$ws/background.png" "$work/bgout/a.png" || fail "the background was written over"
[ -f "$work/bgout/d.png" ] || fail "the other template was not written beside the background"

# A subfolder that cannot be listed: said, counted, and exit status 1. Root
# reads any folder, so the run is made as nobody where that is possible.
mkdir -p "$work/locked/Templates/secret" "$work/lockedout"
cp "$ws/Templates/a.png" "$work/locked/Templates/"
cp "$ws/Templates/d.png" "$work/locked/Templates/secret/"
chmod 000 "$work/locked/Templates/secret"
chmod 777 "$work/lockedout"
chmod 755 "$work"
as=()
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" -ne 0 ] || [ ${#as[@]} -gt 0 ]; then
  "${as[@]}" env -u DISPLAY "$batch" --background "$ws/background.png" \
    --templates "$work/locked/Templates" --output "$work/lockedout" 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
  expect 1 "quillaro-batch: $work/locked/Templates/secret: the folder cannot be read" "an unlistable folder"
  expect 1 "1 written, 0 failed, 1 folder not read" "the summary counts the unlistable folder"
else
  echo "SKIP: an unlistable folder (no setpriv to drop root)"
fi
chmod 755 "$work/locked/Templates/secret"

# Files that once crashed the run or made it hang, among a good template: a
# sparse 64 GB file, a FIFO, links back up the tree. Each is refused with its
# reason, the run ends, the good one is written.
hostile=$work/hostile/Templates
mkdir -p "$hostile" "$work/hostileout"
cp "$ws/Templates/a.png" "$hostile/"
printf '\x89PNG\r\n\x1a\n' >"$hostile/huge.png"
truncate -s 64G "$hostile/huge.png"
mkfifo "$hostile/pipe.png"
ln -s . "$hostile/again"
ln -s .. "$hostile/up"
timeout 60 env -u DISPLAY "$batch" --background "$ws/background.png" --templates "$hostile" \
  --output "$work/hostileout" 2>"$work/stderr"
status=$?
err=$(cat "$work/stderr")
expect 1 "huge.png: the file is 68.7 GB, larger than a PNG image" "a 64 GB template"
expect 1 "pipe.png: it is not a regular file" "a FIFO as template"
expect 1 "1 written, 2 failed" "the good template beside them"
timeout 60 env -u DISPLAY "$batch" --background "$hostile/huge.png" --templates "$work/good" \
  --output "$work/hostileout" 2>"$work/stderr"
status=$?
err=$(cat "$work/stderr")
expect 2 "cannot use the background \"$hostile/huge.png\": the file is 68.7 GB" "a 64 GB background"
rm -rf "$work/hostile"

# Help and version on standard output.
help=$(env -u DISPLAY "$batch" --help)
for option in --templates --templates-from --null --keep-folders --skip-existing --dry-run --json; do
  grep -q -- "  $option" <<<"$help" || fail "--help does not list $option"
done
# --help gives each option one short line, after a tab; the man page's
# OPTIONS IN DETAIL, made from desktop/quillaro-batch.h2m, says the rest.
detail=$(sed -n '/^\[OPTIONS IN DETAIL\]/,/^\[/p' "$QUILLARO_SOURCE/desktop/quillaro-batch.h2m")
options=0
while IFS=$'\t' read -r names line; do
  option=$(grep -o -- '--[a-z-]*' <<<"$names")
  options=$((options + 1))
  [ -n "$line" ] && [ ${#line} -le 100 ] ||
    fail "--help's line for $option is not one short line: \"$line\""
  grep -qF -- "\\fB${option//-/\\-}\\fR" <<<"$detail" ||
    fail "the man page's OPTIONS IN DETAIL says nothing of $option"
done < <(grep -- '^  -' <<<"$help")
[ "$options" -gt 0 ] || fail "no option lines in --help: $help"
env -u DISPLAY "$batch" --version | grep -q "^quillaro-batch [0-9]" || fail "--version"

# The progress line: redrawn in place on a terminal, absent otherwise.
script -qec "env -u DISPLAY $batch --background $ws/background.png --templates $work/good --output $work/out0" \
  "$work/typescript" >/dev/null
grep -qF $'\r\033[K[2/2] d.png' "$work/typescript" || fail "no progress line on a terminal"
run --background "$ws/background.png" --templates "$work/good" --output "$work/out0"
grep -qF '[1/2]' <<<"$err" && fail "progress line written to a non-terminal"

# Names in any encoding under LC_ALL=C: a Latin-1 and a UTF-8 spelling of one
# name side by side are two templates, each composed once and written under
# its own bytes; the background and the folders have such names too.
names=$work/names
"$python" - "$names" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
names = os.fsencode(sys.argv[1])
templates = names + b"/Mod\xc3\xa8les"
os.makedirs(templates + b"/d\xe9j\xe0")
os.makedirs(names + b"/R\xe9sultats")
rng = np.random.default_rng(11)
Image.fromarray(rng.integers(0, 256, (20, 30, 3), dtype=np.uint8)).save(names + b"/fond-\xe9.png", format="PNG")
for seed, name in enumerate([b"caf\xe9.png", b"caf\xc3\xa9.png", b"d\xe9j\xe0/caf\xe9.png"]):
    t = np.random.default_rng(seed).integers(30, 200, (16 + seed, 24, 3), dtype=np.uint8)
    t[4:10, 5:20] = (255, 0, 0)
    Image.fromarray(t).save(templates + b"/" + name, format="PNG")
PY
LC_ALL=C LANG=C run --background "$names/fond-"$'\xe9'.png --templates "$names/Mod"$'\xc3\xa8'les \
  --output "$names/R"$'\xe9'sultats
expect 0 "2 written, 1 replaced, 0 failed" "Latin-1 and UTF-8 names under LC_ALL=C"
"$python" - "$names" "$QUILLARO_SOURCE/bench/peers" <<'PY' || fail "names under LC_ALL=C: see above"
import os, sys
import numpy as np
from PIL import Image
names = os.fsencode(sys.argv[1])
sys.path.insert(0, sys.argv[2])
from compose_pillow import compose
out = names + b"/R\xe9sultats"
written = sorted(os.listdir(out))
if written != [b"caf\xc3\xa9.png", b"caf\xe9.png"]:
    sys.exit(f"written: {written}")
background = np.asarray(Image.open(names + b"/fond-\xe9.png").convert("RGB"))
# The one in the subfolder comes first in the listing, so the top one remains.
for name in (b"caf\xe9.png", b"caf\xc3\xa9.png"):
    template = np.asarray(Image.open(names + b"/Mod\xc3\xa8les/" + name).convert("RGB"))
    result = np.asarray(Image.open(out + b"/" + name).convert("RGB"))
    if result.shape != template.shape or (result != compose(background, template)).any():
        sys.exit(f"{name} is not the composition of its own template")
PY

# Names are printed escaped: a newline or a terminal control in a name cannot
# break the line or drive the terminal, and a byte that is no UTF-8 shows as
# \xe9, so each line is one line of text.
mkdir "$work/odd" "$work/odd-out"
printf 'x' >"$work/odd/"$'bad\nname\e[31m.png'
printf 'x' >"$work/odd/"$'caf\xe9.png'
run --background "$ws/background.png" --templates "$work/odd" --output "$work/odd-out"
expect 1 "quillaro-batch: $work/odd/bad\\nname\\x1b[31m.png: " "a name with control characters"
expect 1 "quillaro-batch: $work/odd/caf\\xe9.png: " "a name that is not UTF-8"
[ "$(grep -c . <<<"$err")" -eq 3 ] || fail "expected two error lines and the summary: $err"
iconv -f UTF-8 -t UTF-8 "$work/stderr" >/dev/null || fail "standard error is not UTF-8 text: $err"

[ "$failures" -eq 0 ] && echo "quillaro-batch smoke: all passed"
exit $((failures > 0))
