#!/usr/bin/env bash
# Starts the real program under Xvfb, with and without its artwork: the window
# comes up after the start-up wait, fitted to the strip, and Alt+X ends it
# with status 0.
set -euo pipefail
source "$QUILLARO_SOURCE/tests/support/window_session.sh"
run_under_xvfb "$@"
need_commands identify
app="$QUILLARO_BUILD/quillaro"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lists the sizes (WxH) of the mapped top-level windows.
mapped_sizes() {
  xwininfo -root -children 2>/dev/null | grep -E '^\s+0x' | grep -oE '[0-9]+x[0-9]+\+' | tr -d '+'
}

# Whether the splash of size $1 or the main window is up.
splash_or_window() { mapped_sizes | grep -qx "$1" || visible_window '^Quillaro$' >/dev/null; }

run_case() {
  local label=$1 with_resources=$2
  local dir="$work/$label"
  mkdir -p "$dir"
  [ "$with_resources" = yes ] && cp -r "$QUILLARO_SOURCE/Resources" "$dir/"
  (cd "$dir" && exec "$app") >"$dir/out.log" 2>&1 &
  local pid=$! started=$SECONDS

  if [ "$with_resources" = yes ]; then
    # The splash comes first: whichever shows first is looked at.
    local want
    want=$(identify -format '%wx%h' "$dir/Resources/QuillaroSplash.bmp")
    wait_until 20 splash_or_window "$want" || fail "$label: neither splash nor window came up"
    [ -z "$(visible_window '^Quillaro$')" ] ||
      fail "$label: the window was shown before the splash"
  fi

  local win
  win=$(wait_window Quillaro 20) || fail "$label: no window titled Quillaro"
  local waited=$((SECONDS - started))
  [ "$waited" -ge 4 ] || fail "$label: the window came after ${waited}s, before the 5 s wait"

  local size
  size=$(window_size "$win")
  [ "$size" != "500x300" ] || fail "$label: window kept 500x300 instead of fitting the strip"
  echo "$label: window $size after ${waited}s"

  if [ "$with_resources" = no ]; then
    # The missing pictures are reported in the toolkit's log window.
    local log
    log=$(wait_window "Quillaro Error" 5) || fail "$label: missing pictures were not reported"
    xdotool windowfocus --sync "$log" 2>/dev/null || true
    sleep 0.5
    # The window may be gone before the key's release arrives: its X error is no failure.
    xdotool key --window "$log" Return 2>/dev/null || true
    release_keys Return
    wait_until 5 no_window '^Quillaro Error$' || fail "$label: Return did not close the error window"
  fi
  quit_with_alt_x "$label" "$win" "$pid" "$dir/out.log"
}

[ -d "$QUILLARO_SOURCE/Resources" ] && ls "$QUILLARO_SOURCE"/Resources/*.bmp >/dev/null 2>&1 && run_case with-artwork yes
run_case without-artwork no

# Standard streams closed by whoever started it: /dev/null takes their
# numbers before the toolkit opens its display, so no file opened later can
# receive the toolkit's messages.
(cd "$work" && exec "$app" <&- >&- 2>&-) &
pid=$!
real_app=$(realpath "$app")
has_started() { [ "$(readlink "/proc/$pid/exe")" = "$real_app" ] && [ -e "/proc/$pid/fd/2" ]; }
wait_until 20 has_started || fail "closed streams: descriptor 2 stayed closed"
for fd in 0 1 2; do
  target=$(readlink "/proc/$pid/fd/$fd")
  [ "$target" = /dev/null ] || fail "closed streams: descriptor $fd is $target, not /dev/null"
done
kill "$pid"
wait "$pid" 2>/dev/null || true
