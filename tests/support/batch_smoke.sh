# shellcheck shell=bash
# What the smoke tests of quillaro-batch share, sourced by them: a scratch
# folder, failures counted, and running the real executable without a display.
set -uo pipefail
batch=$QUILLARO_BUILD/quillaro-batch
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs quillaro-batch without a display; status in $status, stderr in $err.
# Every line on standard error must start with the program's name.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$batch" "$@" 2>"$work/stderr"
  status=$?
  err=$(cat "$work/stderr")
  if grep -qv '^quillaro-batch: ' "$work/stderr"; then
    fail "a line on standard error lacks the program's name: $err"
  fi
}
expect() {  # expect STATUS TEXT-IN-STDERR DESCRIPTION
  [ "$status" -eq "$1" ] || fail "$3: exit status $status, expected $1 (stderr: $err)"
  grep -qF -- "$2" <<<"$err" || fail "$3: stderr lacks \"$2\": $err"
}
