# shellcheck shell=bash
# Shell helpers for the smoke tests that drive the real program under Xvfb;
# sourced, not run.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the calling script again inside its own Xvfb, unless it already is.
# -noreset: a server that resets when its last client (an xdotool poll) leaves
# drops the program if it connects in that moment.
run_under_xvfb() {
  [ -z "${QUILLARO_UNDER_XVFB:-}" ] || return 0
  export QUILLARO_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
}

# Waits up to $2 seconds for a visible window titled exactly $1; prints its id.
wait_window() {
  local i id
  for ((i = 0; i < $2 * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Prints the size (WxH) of window $1. X errors from windows that vanish
# meanwhile (the splash) are retried.
window_size() {
  local size="" i
  for ((i = 0; i < 10; i++)); do
    size=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p' || true)
    [ -n "$size" ] && break
    sleep 0.2
  done
  echo "$size"
}

# Releases keys that a key press to a vanished window left down on the server.
release_keys() { xdotool keyup "$@" 2>/dev/null || true; }

# Presses Alt+X in window $2 of the program $3 (a pid) and checks that it
# ends with status 0; $1 names the case, $4 is the program's output.
quit_with_alt_x() {
  local label=$1 win=$2 pid=$3 log=$4 i status=0
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.5
  # The program may end and take its window before the keys are released,
  # which xdotool reports as an X error: what counts is how the program ends.
  xdotool key --window "$win" alt+x 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # xdotool presses Alt on the server itself and dies on the X error before
  # releasing it; the next program under this server would see it held.
  release_keys alt x
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "$label: Alt+X did not end the program"
  fi
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$label: exit status $status"; }
}
