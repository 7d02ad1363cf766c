#!/usr/bin/env bash
# Installs the Debian packages of the sets named: "program" (building and
# running quillaro and quillaro-batch, scripts/packages-program.txt) and
# "test" (the tests and benchmarks besides, scripts/packages-test.txt).
# Both without arguments. Does nothing when they are all present already.
#   bash scripts/install-deps.sh [program] [test]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- program test
packages=()
for set in "$@"; do
  case $set in
    program | test) ;;
    *) echo "install-deps.sh: no package set \"$set\" (program, test)" >&2; exit 2 ;;
  esac
  mapfile -t -O "${#packages[@]}" packages < <(grep -v '^#' "$here/packages-$set.txt" | grep -v '^$')
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
