#!/usr/bin/env bash
# quillaro-batch with --place perspective, --edges smooth and --jpeg-quality,
# as a user runs it: a tilted anti-aliased screen gets the design in
# perspective with no red fringe, a round key area falls back to cover and
# says so, JPEG quality changes only when asked, and bad values are refused
# with nothing written; the record of the placement is in --json, and mattes
# go into a folder of their own.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

# A tilted quad and a disc, anti-aliased in key red over a grey wall (8 x 8
# supersampled), as PNG and JPEG; a design with no red in it.
"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image, ImageDraw
work = sys.argv[1]
os.makedirs(f"{work}/T")
def anti_aliased(draw):
    mask = Image.new("L", (320 * 8, 240 * 8), 0)
    draw(ImageDraw.Draw(mask))
    a = np.asarray(mask.resize((320, 240), Image.BOX), np.float32)[..., None] / 255
    wall = np.array((150, 160, 170), np.float32)
    return Image.fromarray((a * (255, 0, 0) + (1 - a) * wall + 0.5).astype(np.uint8))
quad = [(60.3, 40.6), (270.2, 62.4), (250.7, 210.1), (40.4, 190.8)]
anti_aliased(lambda d: d.polygon([(x * 8, y * 8) for x, y in quad], fill=255)).save(f"{work}/T/screen.png")
anti_aliased(lambda d: d.polygon([(x * 8, y * 8) for x, y in quad], fill=255)).save(f"{work}/T/photo.jpg", quality=98)
anti_aliased(lambda d: d.ellipse((80 * 8, 40 * 8, 240 * 8, 200 * 8), fill=255)).save(f"{work}/T/disc.png")
y, x = np.mgrid[0:90, 0:120]
Image.fromarray(np.stack([x * 0 + 20, 60 + x, 80 + y], -1).astype(np.uint8)).save(f"{work}/design.png")
PY
# Pixels near the key area, not key, whose red exceeds green and blue by more than 50.
fringe() {
  "$python" - "$1" "$2" <<'PY'
import sys
import numpy as np
from PIL import Image
t = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
o = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
key = (t[..., 0] > 200) & (t[..., 1] < 20) & (t[..., 2] < 20)
near = key.copy()
for _ in range(3):
    grown = near.copy()
    grown[1:] |= near[:-1]; grown[:-1] |= near[1:]; grown[:, 1:] |= near[:, :-1]; grown[:, :-1] |= near[:, 1:]
    near = grown
print(int((near & ~key & (o[..., 0] - np.maximum(o[..., 1], o[..., 2]) > 50)).sum()))
PY
}

mkdir "$work/exact" "$work/smooth" "$work/plain"
run --place perspective --background "$work/design.png" --templates "$work/T" --output "$work/exact"
expect 0 "3 written, 0 failed" "perspective with exact edges"
expect 0 "quillaro-batch: $work/T/disc.png: the red area is no quadrilateral (a side shows only" "the disc falls back to cover"
[ "$(grep -c "no quadrilateral" <<<"$err")" -eq 1 ] || fail "only the disc falls back: $err"
run --place perspective --edges smooth --background "$work/design.png" --templates "$work/T" --output "$work/smooth"
expect 0 "3 written, 0 failed" "perspective with smooth edges"
[ "$(fringe "$work/T/screen.png" "$work/exact/screen.png")" -gt 100 ] || fail "the exact rule leaves no fringe to remove"
for f in screen.png disc.png; do
  n=$(fringe "$work/T/$f" "$work/smooth/$f")
  [ "$n" -eq 0 ] || fail "$n red fringe pixels around $f with --edges smooth"
done
# The quad shows the design's corners at its own: the design's top-left is
# dark green-blue, its bottom-right light.
"$python" - "$work/smooth/screen.png" <<'PY' || fail "the design is not on the quad's corners"
import sys
from PIL import Image
o = Image.open(sys.argv[1]).convert("RGB")
near_tl, near_br = o.getpixel((63, 44)), o.getpixel((247, 206))
if not (near_tl[1] < 75 and near_tl[2] < 95 and near_br[1] > 165 and near_br[2] > 155):
    sys.exit(f"corners show {near_tl} and {near_br}")
PY

# --jpeg-quality changes JPEG results only; without it the bytes stay.
mkdir "$work/q90" "$work/q100"
run --background "$work/design.png" --templates "$work/T" --output "$work/plain"
run --jpeg-quality 90 --background "$work/design.png" --templates "$work/T" --output "$work/q90"
expect 0 "3 written" "--jpeg-quality 90"
run --jpeg-quality 100 --background "$work/design.png" --templates "$work/T" --output "$work/q100"
cmp -s "$work/plain/screen.png" "$work/q90/screen.png" || fail "--jpeg-quality changed a PNG result"
if ! [ "$(stat -c %s "$work/q100/photo.jpg")" -gt "$(stat -c %s "$work/q90/photo.jpg")" ] ||
   ! [ "$(stat -c %s "$work/q90/photo.jpg")" -gt "$(stat -c %s "$work/plain/photo.jpg")" ]; then
  fail "JPEG sizes do not grow with the quality: $(stat -c %s "$work"/{plain,q90,q100}/photo.jpg)"
fi

mkdir "$work/refused"
for bad in 0 101 abc 9x "" -5 " 50"; do
  run --jpeg-quality "$bad" --background "$work/design.png" --templates "$work/T" --output "$work/refused"
  expect 2 "quillaro-batch: --jpeg-quality takes a whole number from 1 to 100, not \"$bad\"" "--jpeg-quality \"$bad\""
done
run --edges soft --background "$work/design.png" --templates "$work/T" --output "$work/refused"
expect 2 "quillaro-batch: --edges takes \"exact\" or \"smooth\", not \"soft\"" "an unknown edge rule"
[ -z "$(ls -A "$work/refused")" ] || fail "a refused run wrote: $(ls -A "$work/refused")"

# --json keeps the record, even with --quiet: the fallback and its reason, the
# screen's corners.
mkdir "$work/json"
"$batch" --quiet --json --place perspective --background "$work/design.png" --templates "$work/T" --output "$work/json" >"$work/lines.json" 2>/dev/null
"$python" - "$work/lines.json" <<'PY' || fail "the placement record is not in --json"
import json, sys
lines = {l["template"].rsplit("/", 1)[-1]: l for l in map(json.loads, open(sys.argv[1])) if "template" in l}
disc, screen = lines["disc.png"]["placement"], lines["screen.png"]["placement"]
assert disc["used"] == "cover" and "shows only" in disc["fallback"], disc
assert "no quadrilateral" in lines["disc.png"]["note"]
assert screen["used"] == "perspective" and screen["fallback"] is None, screen
corners = screen["screens"][0]["corners"]
want = [(60.3, 40.6), (270.2, 62.4), (250.7, 210.1), (40.4, 190.8)]
assert all(abs(c[0] - w[0]) < 1 and abs(c[1] - w[1]) < 1 for c, w in zip(corners, want)), corners
PY

# Mattes: the placed design with alpha beside each result, in a folder of
# their own named after the results; never inside the output folder.
mkdir "$work/matted" "$work/mattes"
run --place perspective --edges smooth --matte design --matte-folder "$work/mattes" --background "$work/design.png" --templates "$work/T" --output "$work/matted"
expect 0 "3 written, 0 failed" "perspective with mattes"
[ "$(cd "$work/mattes" && echo *)" = "disc.png.png photo.jpg.png screen.png.png" ] || fail "mattes: $(ls "$work/mattes")"
cmp -s "$work/matted/screen.png" "$work/smooth/screen.png" || fail "a matte changed its result"
"$python" - "$work/mattes/screen.png.png" "$work/T/screen.png" <<'PY' || fail "the matte's alpha is not the red area"
import sys
import numpy as np
from PIL import Image
m = Image.open(sys.argv[1]); assert m.mode == "RGBA", m.mode
a = np.asarray(m)[..., 3].astype(int)
t = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
key = (t[..., 0] > 200) & (t[..., 1] < 20) & (t[..., 2] < 20)
assert (a[key] == 255).all() and (a[0:20, 0:20] == 0).all()
assert ((a > 0) & (a < 255)).sum() > 100  # the anti-aliased border, partly
PY
mkdir "$work/matted/in"
run --place perspective --matte mask --matte-folder "$work/matted/in" --background "$work/design.png" --templates "$work/T" --output "$work/matted"
expect 2 "must lie apart from the output folder" "a matte folder inside the output folder"
run --matte mask --background "$work/design.png" --templates "$work/T" --output "$work/refused"
expect 2 "quillaro-batch: --matte and --matte-folder go together" "--matte without its folder"
run --fit fill --background "$work/design.png" --templates "$work/T" --output "$work/refused"
expect 2 "quillaro-batch: --fit takes \"stretch\", \"cover\" or \"contain\", not \"fill\"" "an unknown fit"

help=$(env -u DISPLAY "$batch" --help)
for text in "perspective" "--edges" "--jpeg-quality" "--fit" "--up" "--light" "--matte"; do
  grep -qF -- "$text" <<<"$help" || fail "--help lacks $text"
done

[ "$failures" -eq 0 ] && echo "quillaro-batch perspective smoke: all passed"
exit $((failures > 0))
