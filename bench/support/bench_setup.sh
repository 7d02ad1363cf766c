# shellcheck shell=bash disable=SC2034,SC2154  # sets what its callers use; $top is theirs
# What bench/peers.sh and bench/floor.sh share, sourced with $top set to the
# repository: where the tools are, the workload maker, the checks that the
# peers are installed, the workspace, and how a user spreads files over cores.
# Environment:
#   QUILLARO_BUILD            build folder holding quillaro-batch (default: build)
#   QUILLARO_WORKLOAD_SCRIPT  workload maker (default: ../shared/bench/make_workload.py
#                             beside the repository)
#   QUILLARO_BENCH_DIR        where the workspace goes (default: a temporary folder)
peers=$top/bench/peers
build=${QUILLARO_BUILD:-$top/build}
# Beside the repository; from a linked worktree, beside its main checkout.
main_checkout=$(cd "$(git -C "$top" rev-parse --git-common-dir 2>/dev/null || echo "$top/.git")/.." && pwd)
workload=${QUILLARO_WORKLOAD_SCRIPT:-$top/../shared/bench/make_workload.py}
[ -f "$workload" ] || [ -n "${QUILLARO_WORKLOAD_SCRIPT:-}" ] ||
  workload=$main_checkout/../shared/bench/make_workload.py
python=/usr/bin/python3
batch=$build/quillaro-batch
jobs=$(nproc)

die() { echo "${0##*/}: $*" >&2; exit 2; }
[ -f "$workload" ] || die "no workload maker at $workload (set QUILLARO_WORKLOAD_SCRIPT)"
[ -x "$batch" ] || die "no $batch: build first (cmake --build build)"
"$python" -c 'import PIL, numpy' 2>/dev/null || die "$python lacks PIL or numpy (apt-get install python3-pil python3-numpy)"
version=$(convert -version 2>/dev/null | head -n1) || die "convert is missing (apt-get install imagemagick)"
case $version in
  *"ImageMagick 6."*Q16*) ;;
  *) die "need ImageMagick 6 with the 16-bit quantum, found: $version" ;;
esac

if [ -n "${QUILLARO_BENCH_DIR:-}" ]; then
  work=$QUILLARO_BENCH_DIR; mkdir -p "$work"
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi

# The command line that hands the files in folder $1 (named like $2, any by
# default) to $jobs processes, as a user would with xargs -P: a few chunks each,
# so that one slow chunk does not leave a core idle, and no more processes than
# chunks.
spread() {
  local count
  count=$(find "$1" -type f -name "${2:-*}" | wc -l)
  echo "find $1 -type f -name '${2:-*}' -print0 | sort -z | xargs -0 -P$jobs -n$(( (count + 2 * jobs - 1) / (2 * jobs) ))"
}
