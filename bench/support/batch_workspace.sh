# shellcheck shell=bash disable=SC2034,SC2154  # sets what its callers use; $top is theirs
# What the benchmarks of quillaro-batch alone share (bench/cover_sizes.sh,
# bench/memory.sh, bench/plan.sh), sourced with $top set to the repository:
# the program, the Python that makes their images, and a scratch folder.
# Environment:
#   QUILLARO_BUILD  build folder holding quillaro-batch (default: build)
batch=${QUILLARO_BUILD:-$top/build}/quillaro-batch
python=/usr/bin/python3
[ -x "$batch" ] || { echo "${0##*/}: no $batch: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the Python program on standard input with os, sys, numpy (np) and PIL's
# Image imported and `work` naming the scratch folder; the arguments follow
# in sys.argv[2:].
make_images() {
  { printf '%s\n' 'import os, sys' 'import numpy as np' 'from PIL import Image' 'work = sys.argv[1]'
    cat; } | "$python" - "$work" "$@"
}
