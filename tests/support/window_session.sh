# shellcheck shell=bash
# Shell helpers for the smoke tests that drive the real program under Xvfb;
# sourced, not run.

source "${BASH_SOURCE[0]%/*}/skip.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the calling script again inside its own Xvfb, unless it already is.
# -noreset: a server that resets when its last client (an xdotool poll) leaves
# drops the program if it connects in that moment.
run_under_xvfb() {
  [ -z "${QUILLARO_UNDER_XVFB:-}" ] || return 0
  need_commands xvfb-run Xvfb xdotool xwininfo
  export QUILLARO_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
}

# Runs the command $2... until it succeeds or $1 seconds have passed: the
# state a test waits for, not a time it guesses. Fails at the deadline.
wait_until() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Prints the id of a visible window whose title matches the pattern $1; fails
# when there is none.
visible_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .
}

# Whether no visible window's title matches the pattern $1.
no_window() { [ -z "$(visible_window "$1")" ]; }

# Waits up to $2 seconds for a visible window titled exactly $1; prints its id.
wait_window() { wait_until "$2" visible_window "^$1\$"; }

# Whether the program of pid $1 has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }

# Prints the geometry (WxH) of window $1; fails while it cannot be read.
window_geometry() {
  xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p' | grep .
}

# Prints the size (WxH) of window $1. X errors from windows that vanish
# meanwhile (the splash) are retried.
window_size() { wait_until 2 window_geometry "$1" || true; }

# Prints, once the program of pid $2 has ended, the titles of the visible
# windows matching $1 that it showed meanwhile: the program's end is what
# proves an absence, not a pause. Run it in the background.
windows_while_running() {
  local pattern=$1 pid=$2
  until ended "$pid"; do
    xdotool search --onlyvisible --name "$pattern" getwindowname %@ 2>/dev/null || true
    sleep 0.05
  done | sort -u
}

# Releases keys that a key press to a vanished window left down on the server.
release_keys() { xdotool keyup "$@" 2>/dev/null || true; }

# Presses Alt+X in window $2 of the program $3 (a pid) and checks that it
# ends with status 0; $1 names the case, $4 is the program's output.
quit_with_alt_x() {
  local label=$1 win=$2 pid=$3 log=$4 status=0
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.5
  # The program may end and take its window before the keys are released,
  # which xdotool reports as an X error: what counts is how the program ends.
  xdotool key --window "$win" alt+x 2>/dev/null || true
  wait_until 10 ended "$pid" || true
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
