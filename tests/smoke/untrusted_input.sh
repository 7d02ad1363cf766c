#!/usr/bin/env bash
# quillaro-batch given names and files nobody vetted: results stay inside the
# output folder, every written file is what it claims to be, extensions mean
# the same in every locale, and damaged files are refused with a reason.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

"$python" - "$work" <<'PY' || exit 1
import io, os, struct, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
def flat(w, h, colour):
    return Image.fromarray(np.full((h, w, 3), colour, np.uint8))
def template(w=6, h=6):
    t = np.full((h, w, 3), (90, 90, 90), np.uint8)
    t[h // 3:h - h // 3, w // 3:w - w // 3] = (255, 0, 0)
    return Image.fromarray(t)

# Design names whose folder would be the output folder or the one above it.
os.makedirs(f"{work}/names/designs")
os.makedirs(f"{work}/names/parent/out")
os.makedirs(f"{work}/names/Templates")
for name in ("...png", "..png", "moon.png"):
    flat(8, 8, (10, 200, 30)).save(f"{work}/names/designs/{name}", format="PNG")
template().save(f"{work}/names/Templates/t00.png")

# Results wider or taller than their format stores: PNG files named for GIF
# and JPEG (the content decides reading, the extension writing).
os.makedirs(f"{work}/sizes/Templates")
flat(8, 8, (10, 20, 230)).save(f"{work}/sizes/design.png")
for name, w, h in (("wide.gif", 70000, 1), ("tall.gif", 1, 65536), ("widest.gif", 65535, 1),
                   ("wide.jpg", 65501, 1)):
    flat(w, h, (255, 0, 0)).save(f"{work}/sizes/Templates/{name}", format="PNG")

# Upper-case extensions: a design of a folder and templates written as GIF and ICO.
os.makedirs(f"{work}/case/designs")
os.makedirs(f"{work}/case/Templates")
flat(8, 8, (10, 200, 30)).save(f"{work}/case/designs/x.GIF", format="GIF")
flat(8, 8, (10, 20, 230)).save(f"{work}/case/designs/y.png")
template().save(f"{work}/case/Templates/a.GIF", format="PNG")
template().save(f"{work}/case/Templates/b.ICO", format="PNG")

# JPEG designs: whole, and with the middle third of the picture data taken
# out (the end marker stays); libjpeg pads such a picture with grey.
os.makedirs(f"{work}/jpeg/Templates")
template().save(f"{work}/jpeg/Templates/t.png")
rng = np.random.default_rng(3)
picture = Image.fromarray(rng.integers(0, 256, (64, 96, 3), dtype=np.uint8))
for kind, progressive in (("sequential", False), ("progressive", True)):
    b = io.BytesIO()
    picture.save(b, format="JPEG", quality=90, progressive=progressive)
    whole = b.getvalue()
    start = whole.index(b"\xff\xda")
    third = (len(whole) - start) // 3
    open(f"{work}/jpeg/{kind}.jpg", "wb").write(whole)
    open(f"{work}/jpeg/{kind}_cut.jpg", "wb").write(whole[:start + third] + whole[start + 2 * third:])

def progressive_grey(width, height, bits):
    """A valid grey progressive JPEG whose coefficients are all zero: one DC
    scan, then each AC coefficient alone, first with point transform `bits`,
    then refined down to 0: 1 + 63 * (bits + 1) scans."""
    def seg(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = bytearray(b"\xff\xd8")
    out += seg(0xDB, b"\x00" + bytes([1] * 64))
    out += seg(0xC2, b"\x08" + struct.pack(">HH", height, width) + b"\x01\x01\x11\x00")
    # DC: the one code "0", a difference of 0. AC: 4-bit codes for the
    # end-of-band runs of 2^r blocks, r = 0..14.
    out += seg(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += seg(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
    def scan(ss, se, ah, al, codes):
        acc, n, data = 0, 0, bytearray()
        for value, length in codes + [((1 << 7) - 1, 7)]:  # padded with ones
            acc, n = (acc << length) | value, n + length
            while n >= 8:
                n -= 8
                byte = (acc >> n) & 0xFF
                data += b"\xff\x00" if byte == 0xFF else bytes([byte])
        return seg(0xDA, bytes([1, 1, 0, ss, se, ah << 4 | al])) + data
    eob, left = [], blocks
    while left:
        r = min(14, left.bit_length() - 1)
        eob += [(r, 4), (0, r)]
        left -= 1 << r
    out += scan(0, 0, 0, 0, [(0, 1)] * blocks)
    for k in range(1, 64):
        out += scan(k, k, 0, bits, eob)
        for al in range(bits - 1, -1, -1):
            out += scan(k, k, al + 1, al, eob)
    return bytes(out + b"\xff\xd9")
open(f"{work}/jpeg/scans_442.jpg", "wb").write(progressive_grey(64, 48, 6))
open(f"{work}/jpeg/scans_505.jpg", "wb").write(progressive_grey(64, 48, 7))

# Three designs of 6000 x 6000 (108 MB each decoded).
os.makedirs(f"{work}/memory/designs")
os.makedirs(f"{work}/memory/Templates")
for i in range(3):
    flat(6000, 6000, (i * 60, 100, 200)).save(f"{work}/memory/designs/d{i}.png")
template().save(f"{work}/memory/Templates/t.png")
open(f"{work}/memory/Templates/Thumbs.db", "wb").write(b"cache")
open(f"{work}/memory/Templates/notes.png", "w").write("not a picture\n")
PY

# A design named "...png" gives the folder "..": with two designs its results
# would go next to the output folder, over whatever is there.
names=$work/names
echo "my notes" >"$names/parent/t00.png"
for design in "...png" "..png"; do
  run --background "$names/designs/$design" --background "$names/designs/moon.png" \
    --templates "$names/Templates" --output "$names/parent/out"
  expect 2 "the design \"$names/designs/$design\" would write into" "a design named $design"
done
[ "$(head -c 8 "$names/parent/t00.png")" = "my notes" ] ||
  fail "a file beside the output folder was replaced"
[ -z "$(ls -A "$names/parent/out")" ] ||
  fail "a refused run wrote: $(ls -A "$names/parent/out")"

# Each writer's size limit is a reason, never a wrapped file.
sizes=$work/sizes
mkdir "$sizes/out"
run --background "$sizes/design.png" --templates "$sizes/Templates" --output "$sizes/out"
expect 1 "wide.gif: GIF images are at most 65,535 x 65,535 pixels; this image is 70,000 x 1" \
  "a GIF 70,000 pixels wide"
expect 1 "tall.gif: GIF images are at most 65,535 x 65,535 pixels; this image is 1 x 65,536" \
  "a GIF 65,536 pixels tall"
expect 1 "wide.jpg: JPEG images are at most 65,500 x 65,500 pixels; this image is 65,501 x 1" \
  "a JPEG 65,501 pixels wide"
expect 1 "1 written, 3 failed" "the summary of the sizes"
[ "$(cd "$sizes/out" && echo *)" = "widest.gif" ] ||
  fail "sizes written: $(cd "$sizes/out" && echo *)"
"$python" -c 'import sys; from PIL import Image; sys.exit(Image.open(sys.argv[1]).size != (65535, 1))' \
  "$sizes/out/widest.gif" || fail "widest.gif is not 65,535 x 1"

# Under a Turkish locale "I" lowers to a dotless i: extensions must still match.
case=$work/case
if localedef -i tr_TR -f UTF-8 "$work/tr_TR.UTF-8" 2>/dev/null; then
  mkdir "$case/out"
  # The locale is set for the program alone: this shell does not know it.
  printf '#!/bin/sh\nLOCPATH="%s" LC_ALL=tr_TR.UTF-8 exec "%s" "$@"\n' "$work" "$batch" >"$work/tr"
  chmod +x "$work/tr"
  real=$batch batch=$work/tr
  run --background "$case/designs" --templates "$case/Templates" --output "$case/out"
  batch=$real
  expect 0 "4 written, 0 failed" "upper-case extensions under tr_TR.UTF-8"
  [ "$(cd "$case/out" && echo */*)" = "x/a.GIF x/b.ICO y/a.GIF y/b.ICO" ] ||
    fail "written under tr_TR.UTF-8: $(cd "$case/out" && echo */*)"
else
  echo "untrusted_input: localedef cannot make tr_TR.UTF-8 (is the locales package there?):" \
    "the Turkish case is not run"
fi

# JPEG: picture data that ends early is damage, not a grey result; libjpeg's
# words come inside our own line (run checks every line's start); past 500
# scans a file is refused before it is decoded.
jpeg=$work/jpeg
mkdir "$jpeg/out"
for kind in sequential progressive; do
  run --background "$jpeg/${kind}_cut.jpg" --templates "$jpeg/Templates" --output "$jpeg/out"
  expect 2 "cannot use the background \"$jpeg/${kind}_cut.jpg\": the file is damaged" \
    "a $kind JPEG missing its middle"
  expect 2 "(Corrupt JPEG data: premature end of data segment)" "libjpeg's words, $kind"
done
for design in sequential.jpg progressive.jpg scans_442.jpg; do
  run --background "$jpeg/$design" --templates "$jpeg/Templates" --output "$jpeg/out"
  expect 0 "1 written, 0 failed" "the whole JPEG $design"
done
run --background "$jpeg/scans_505.jpg" --templates "$jpeg/Templates" --output "$jpeg/out"
expect 2 "\"$jpeg/scans_505.jpg\": it holds more than the 500 scans a JPEG image may have" \
  "a JPEG of 505 scans"

# Designs are held in turns that fit in the memory the process may take: with
# 290 MB of address space beside what the program takes before it reads a
# picture (one design held with its decoding and the workers need about 245,
# three designs 324), every result is written.
memory=$work/memory
vm_peak_kib() {  # the most address space a short run of the command took, in KiB
  "$python" - "$@" <<'PY'
import subprocess, sys
peak = 0
for _ in range(20):  # a run that ended before it was read is tried again
    if peak:
        break
    p = subprocess.Popen(sys.argv[1:], stderr=subprocess.DEVNULL)
    while p.poll() is None:
        try:
            with open(f"/proc/{p.pid}/status") as status:
                for line in status:
                    if line.startswith("VmPeak:"):
                        peak = max(peak, int(line.split()[1]))
        except (OSError, ValueError):
            pass
print(peak)
PY
}
mkdir "$memory/out"
base=$(vm_peak_kib "$batch" --background "$memory/missing.png" --templates "$memory/Templates" \
  --output "$memory/out")
limit=$((base + 290 * 1024))
printf '#!/bin/sh\nulimit -v %d\nexec "%s" "$@"\n' "$limit" "$batch" >"$work/limited"
chmod +x "$work/limited"
real=$batch batch=$work/limited
run --background "$memory/designs" --templates "$memory/Templates" --output "$memory/out"
batch=$real
# Counted as results, one for each design, as in JSON; told once.
expect 1 "3 written, 3 skipped (db), 3 failed" \
  "three designs of 108 MB within $((limit / 1024)) MB of address space"
[ "$(grep -c "notes.png: " <<<"$err")" -eq 1 ] ||
  fail "a template that does not load is told once, whatever the turns: $err"
[ "$(cd "$memory/out" && echo */*)" = "d0/t.png d1/t.png d2/t.png" ] ||
  fail "written within the limit: $(cd "$memory/out" && echo */*)"

[ "$failures" -eq 0 ] && echo "untrusted input smoke: all passed"
exit $((failures > 0))
