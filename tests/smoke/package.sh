#!/usr/bin/env bash
# The Debian package: cpack makes it, it depends on the toolkit's runtime
# package, and lintian finds neither an error nor a warning in it, even when
# it is made under a strict umask.
set -euo pipefail
umask 077
: "${QUILLARO_BUILD:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$QUILLARO_SOURCE/tests/support/skip.sh"
# Without quillaro-batch's man page lintian would rightly complain.
[ "${QUILLARO_MAN_PAGES:-1}" = 1 ] || skip "the build has no man page for quillaro-batch (no help2man)"
need_commands cpack dpkg-deb dpkg-shlibdeps lintian

cpack -G DEB --config "$QUILLARO_BUILD/CPackConfig.cmake" -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/quillaro_*.deb)
[ -f "${debs[0]}" ] || fail "no quillaro_*.deb in $(ls "$work")"
depends=$(dpkg-deb -f "${debs[0]}" Depends)
echo "Depends: $depends"
[[ "$depends" == *libwxgtk3.2-* ]] || fail "the package does not depend on the toolkit's runtime"
# Root is warned about; what counts are the tags.
lintian --fail-on error,warning "${debs[0]}" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian"
