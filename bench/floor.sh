#!/usr/bin/env bash
# How far quillaro-batch is from the floor, for three shapes of work: twelve
# 1920 x 1080 templates (w12), many small templates of 96 x 64 (small) and one
# big template (big). Beside quillaro-batch (default PNG, all cores), in one
# paired run (bench/support/paired_times.py):
#   - zlib alone compressing the very filtered rows of its results, with
#     libpng's settings (bench/floor/png_floor.c checks that the streams are
#     the same bytes);
#   - a minimal C program calling libpng at its defaults on the composed
#     pixels (its files must be the same bytes as quillaro-batch's);
#   - Pillow + numpy and (on w12, whose sizes its stretch matches) the
#     ImageMagick 6 loop of bench/peers.sh, each over xargs -P with as many
#     processes as there are cores.
# The floor programs get the same files spread the same way.
#
#   bench/floor.sh [RUNS] [all|w12|small|big]
# Environment: see bench/support/bench_setup.sh, and
#   QUILLARO_SMALL_COUNT  small templates (default 5000)
#   QUILLARO_BIG_SIZE     side of the big template (default 8000, which takes
#                         two minutes a round and about 3 GB to make; 4000 is
#                         quicker)
#   QUILLARO_BEFORE       another quillaro-batch (an earlier build, say) to time
#                         in the same rounds; its files must be the same bytes
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
part=${2:-all}
# shellcheck source=support/bench_setup.sh source-path=SCRIPTDIR
source "$top/bench/support/bench_setup.sh"
small_count=${QUILLARO_SMALL_COUNT:-5000}
big=${QUILLARO_BIG_SIZE:-8000}
cc -O2 -o "$work/png_floor" "$top/bench/floor/png_floor.c" -lpng -lz ||
  die "cannot build bench/floor/png_floor.c (apt-get install gcc libpng-dev)"

# measure NAME COUNT WIDTH HEIGHT
measure() {
  local name=$1 ws=$work/$1
  echo
  echo "== $name: $2 templates of $3 x $4 (PNG), background of 3/4 x 2/3 their size (JPEG)"
  "$python" "$workload" "$ws" "$2" "$3" "$4" >/dev/null
  local tool
  for tool in batch before zlib libpng pil im split; do rm -rf "${ws:?}/out-$tool"; mkdir "$ws/out-$tool"; done
  local background=$ws/background.jpg templates=$ws/Templates
  local cmd_batch="$batch --quiet --background $background --templates $templates --output $ws/out-batch"
  bash -c "$cmd_batch"
  # The floor programs' input, from quillaro-batch's own results.
  bash -c "$(spread "$ws/out-batch") $python $top/bench/floor/split_png.py $ws/out-split"
  local cmd_zlib cmd_libpng cmd_pil cmd_im
  cmd_zlib="$(spread "$ws/out-split" '*.rows') $work/png_floor deflate"
  cmd_libpng="$(spread "$ws/out-split" '*.rgb') $work/png_floor libpng $ws/out-libpng"
  cmd_pil="$(spread "$templates") $python $peers/compose_pillow.py $background $ws/out-pil"
  cmd_im="$(spread "$templates") bash $peers/compose_imagemagick.sh $background $ws/out-im"
  local with_im=1
  # Its stretch hits quillaro-batch's pixels only at the sizes of w12.
  [ "$name" = w12 ] || with_im=0

  echo "Checking the bytes and the pixels..."
  bash -c "$cmd_zlib" || die "$name: zlib alone does not make the streams of quillaro-batch"
  bash -c "$cmd_libpng"
  diff -r -q "$ws/out-batch" "$ws/out-libpng" >/dev/null ||
    die "$name: the minimal libpng program wrote other bytes than quillaro-batch"
  bash -c "$cmd_pil"
  local compared=("$ws/out-batch" "$ws/out-pil")
  if [ "$with_im" = 1 ]; then
    bash -c "$cmd_im"
    compared+=("$ws/out-im")
  fi
  "$python" "$peers/same_pixels.py" "${compared[@]}" || die "$name: the tools disagree on the pixels"
  local cmd_before=${QUILLARO_BEFORE:+$QUILLARO_BEFORE --quiet --background $background --templates $templates --output $ws/out-before}
  if [ -n "$cmd_before" ]; then
    bash -c "$cmd_before"
    diff -r -q "$ws/out-batch" "$ws/out-before" >/dev/null || die "$name: $QUILLARO_BEFORE wrote other bytes"
  fi

  local clear="rm -rf $ws/out-X && mkdir $ws/out-X"
  local timed=(
    "quillaro-batch ($jobs jobs)" "${clear//X/batch}" "$cmd_batch"
    "zlib alone, xargs -P$jobs" : "$cmd_zlib"
    "libpng minimal, xargs -P$jobs" "${clear//X/libpng}" "$cmd_libpng"
    "Pillow + numpy, xargs -P$jobs" "${clear//X/pil}" "$cmd_pil")
  [ -z "$cmd_before" ] || timed+=("quillaro-batch before" "${clear//X/before}" "$cmd_before")
  if [ "$with_im" = 1 ]; then
    timed+=("ImageMagick 6, xargs -P$jobs" "${clear//X/im}" "$cmd_im")
  else
    echo "(the ImageMagick loop is left out here: its stretch writes the same pixels only for w12)"
  fi
  "$python" "$top/bench/support/paired_times.py" "$runs" "$ws/times.json" "${timed[@]}"
  "$python" - "$ws/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
ours = r[0]["name"]
print()
print(f"{ours} takes {1 / r[1]['ratio']:.2f}x the time of zlib alone on its rows, "
      f"{1 / r[2]['ratio']:.2f}x that of the minimal libpng program")
for peer in r[3:]:
    if peer["name"] == "quillaro-batch before":
        print(f"{ours} before took {peer['ratio']:.2f}x the time it takes now")
        continue
    verdict = "faster" if peer["ratio"] >= 1 else "SLOWER"
    print(f"{peer['name']} takes {peer['ratio']:.2f}x the time of {ours} ({ours} is {verdict})")
PY
}

echo "Workspace: $work"
case $part in all|w12) measure w12 12 1920 1080 ;; esac
case $part in all|small) measure small "$small_count" 96 64 ;; esac
case $part in all|big) measure big 1 "$big" "$big" ;; esac
