#!/usr/bin/env bash
# quillaro-batch writes only inside its output folder and touches no file it
# reads: list lines that lead elsewhere are refused in every mode, a link
# inside the output folder is never written through, and the cleanup of
# stale temporaries removes only the program's own, in every folder it writes.
source "$QUILLARO_SOURCE/tests/support/batch_smoke.sh"

"$python" - "$work" <<'PY' || exit 1
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
def template(path, seed):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    t = np.random.default_rng(seed).integers(30, 200, (16, 24, 3), dtype=np.uint8)
    t[4:10, 5:20] = (255, 0, 0)
    Image.fromarray(t).save(path)
for i, path in enumerate(["a/T/t.png", "a/T/p01/front.png", "a/O/mine.png", "a/victim/photo.png",
                          "elsewhere/photo.png", "victim_home/front.png"]):
    template(f"{work}/{path}", i)
Image.fromarray(np.random.default_rng(9).integers(0, 256, (20, 30, 3), dtype=np.uint8)).save(f"{work}/design.png")
PY
design=$work/design.png
sums() { (cd "$work" && md5sum a/O/mine.png a/victim/photo.png elsewhere/photo.png victim_home/front.png a/T/t.png); }
before=$(sums)

# A1: with --templates, a list line that leaves the folder (a ".." part, an
# absolute path elsewhere) is refused before anything is read or written, as
# --keep-folders refuses it without --templates.
cd "$work/a" || exit 1
while IFS='|' read -r line options description; do
  printf '%s\n' "$line" >"$work/list"
  # shellcheck disable=SC2086
  run $options --templates T --templates-from "$work/list" --background "$design" --output O
  expect 2 "is not one" "$description"
  [ "$(ls -A O)" = "mine.png" ] || fail "$description: the output folder holds $(ls -A O)"
done <<EOF_CASES
../O/mine.png||a listed template that is its own result
../../elsewhere/photo.png|--keep-folders|a result above the output folder
T/../victim/photo.png|--keep-folders|a path that starts with the folder, then leaves it
$work/elsewhere/photo.png|--keep-folders|an absolute path elsewhere
EOF_CASES
grep -qF "names a file below \"T\"" <<<"$err" || fail "the refusal does not say what it expects: $err"
[ "$(sums)" = "$before" ] || fail "a file outside the output folder changed: $(sums)"
# Lines below the folder, absolute or relative, still run.
printf '%s\n' "$work/a/T/t.png" ./p01/front.png >"$work/list"
run --keep-folders --templates T --templates-from "$work/list" --background "$design" --output O
expect 0 "2 written, 0 failed" "an absolute and a relative line below the folder"
[ -f O/p01/front.png ] && [ -f O/t.png ] || fail "lines below the folder: $(find O)"
rm -rf O/p01 O/t.png
cd "$work" || exit 1

# A2: a link inside the output folder, where a result folder goes, is not
# written through: that template fails with the reason, the others are
# written, and the file outside is untouched.
mkdir "$work/O2"
ln -s ../victim_home "$work/O2/p01"
run --keep-folders --background "$design" --templates "$work/a/T" --output "$work/O2"
expect 1 "\"$work/O2/p01\" is a symbolic link" "a result folder that is a link"
expect 1 "1 written, 1 failed" "the other result beside the link"
[ "$(sums)" = "$before" ] || fail "a file outside the output folder changed through a link"
[ -z "$(find "$work/victim_home" -name '.quillaro-*')" ] || fail "a temporary was made through the link"
# A design folder that is a link is refused the same way.
mkdir -p "$work/O3" "$work/designs"
cp "$design" "$work/designs/sky.png"
cp "$design" "$work/designs/sea.png"
ln -s ../victim_home "$work/O3/sky"
run --background "$work/designs" --templates "$work/a/T" --output "$work/O3"
expect 2 "\"$work/O3/sky\" is a symbolic link" "a design's folder that is a link"
[ "$(sums)" = "$before" ] || fail "a file outside the output folder changed through a design's link"

# A3: only temporaries of the exact form, whose writer is gone, go; never a
# file the run reads, nor a user's file of a like name; and those of every
# folder the run writes into go (a result folder of --keep-folders, each
# design's folder).
mkdir -p "$work/O4/p01" "$work/O4/sky/p01" "$work/O4/sea"
host=$(hostname)
stale=".quillaro-999999-0-$host.tmp"
for folder in O4 O4/p01 O4/sky O4/sky/p01 O4/sea; do
  head -c 3000 /dev/urandom >"$work/$folder/$stale"
  touch -d '1 hour ago' "$work/$folder/$stale"
done
cp "$design" "$work/O4/.quillaro-my-design.tmp"
cp "$design" "$work/O4/.quillaro-1-2-$host.tmp"  # a design of the exact form
echo notes >"$work/O4/.quillaro-notes.tmp"
touch -d '1 hour ago' "$work/O4"/.quillaro-*
run --keep-folders --background "$work/O4/.quillaro-1-2-$host.tmp" --templates "$work/a/T" \
  --output "$work/O4"
expect 0 "2 written" "a design named as a temporary"
[ -f "$work/O4/.quillaro-1-2-$host.tmp" ] || fail "the design of a temporary's name was removed"
[ -f "$work/O4/.quillaro-my-design.tmp" ] && [ -f "$work/O4/.quillaro-notes.tmp" ] ||
  fail "a user's file of a like name was removed: $(ls -A "$work/O4")"
left=$(find "$work/O4" -maxdepth 2 -path "$work/O4/s*" -prune -o -name "$stale" -print)
[ -z "$left" ] || fail "stale temporaries stayed in the folders written: $left"
run --background "$work/designs" --templates "$work/a/T" --output "$work/O4"
expect 0 "4 written" "two designs"
left=$(find "$work/O4/sky" "$work/O4/sea" -maxdepth 1 -name "$stale")
[ -z "$left" ] || fail "stale temporaries stayed in the designs' folders: $left"
[ -e "$work/O4/sky/p01/$stale" ] || fail "a folder no result goes into was cleaned"

[ "$failures" -eq 0 ] && echo "quillaro-batch confinement smoke: all passed"
exit $((failures > 0))
