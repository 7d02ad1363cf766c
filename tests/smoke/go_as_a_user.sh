#!/usr/bin/env bash
# The whole job as a user does it, in the real program under Xvfb: choose the
# background in the GTK file chooser, tick every template, choose the results
# folder in the GTK folder chooser, press Go, and check the written files
# against results computed here from the colour-key rule.
set -euo pipefail
: "${QUILLARO_BUILD:?}"
py=/usr/bin/python3
source "$QUILLARO_SOURCE/tests/support/window_session.sh"
need_commands Xvfb xdotool xwd convert

tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

work=$tmp/work
mkdir -p "$work/Resources" "$work/Templates/sub" "$work/out"
# Strip pictures of known solid colours, so that each button can be found on
# the screen by its colour, whatever the layout.
declare -A colours=([bgButton]="#0000ff" [tempButton]="#00ff00" [putButton]="#ff00ff"
                    [goButton]="#00ffff" [viewButton]="#ffff00" [arrowImage]="#808080")
for name in "${!colours[@]}"; do
    convert -size 64x48 "xc:${colours[$name]}" "BMP3:$work/Resources/$name.bmp"
done
convert -size 200x100 xc:#402020 "BMP3:$work/Resources/QuillaroSplash.bmp"
convert -size 32x32 xc:#204020 "$work/Resources/Quillaro.ico"

$py - "$work" <<'PY'
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
h, w = 90, 160
yy, xx = np.mgrid[0:h, 0:w]
bg = np.stack([xx * 3 % 256, yy * 5 % 256, (xx ^ yy) % 256], -1).astype(np.uint8)
# Outside the working directory, where the chooser opens: the typed path must count.
os.makedirs(f"{work}/pictures")
Image.fromarray(bg[:60, :120]).save(f"{work}/pictures/background.png")  # smaller: stretched
for i, name in enumerate(["a.png", "b.bmp", "sub/c.png"]):
    t = np.zeros((h, w, 3), np.uint8)
    t[...] = (40 * i, 100, 150)
    t[10 + i * 5:60, 20:100 + i * 10] = (255, 0, 0)
    t[0, 0:5] = [(201, 19, 19), (200, 0, 0), (201, 20, 0), (201, 0, 20), (255, 10, 10)]
    Image.fromarray(t).save(f"{work}/Templates/{name}")
PY

# The folder chooser opens in the working directory, where a typed path is taken.
export HOME=$tmp/home GSETTINGS_BACKEND=keyfile
mkdir -p "$HOME/.config/glib-2.0/settings"
printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" > "$HOME/.config/glib-2.0/settings/keyfile"

exec 3>"$tmp/display"
# -noreset: a server that resets when its last client (an xdotool poll) leaves
# drops the program if it connects in that moment.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
wait_until 10 test -s "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$tmp/display")

wait_for_window() {  # title -> window id
    wait_until 30 visible_window "$1" || { echo "no window \"$1\"" >&2; return 1; }
}

# Waits until no visible window's title matches $1.
wait_window_gone() {
    wait_until 30 no_window "$1" || fail "the window \"$1\" stayed"
}

# Sets x and y to the centre of the area of the screen painted in colour $1
# (r,g,b); fails while there is none.
find_colour() {
    xwd -root -silent | convert xwd:- "$tmp/screen.png"
    read -r x y < <($py - "$tmp/screen.png" "$1" <<'PY'
import sys
import numpy as np
from PIL import Image
s = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
r, g, b = map(int, sys.argv[2].split(","))
ys, xs = np.nonzero((s[..., 0] == r) & (s[..., 1] == g) & (s[..., 2] == b))
print(int(xs.mean()), int(ys.mean())) if len(xs) else print("-1 -1")
PY
)
    [ "$x" -ge 0 ]
}

# Clicks the centre of the button painted in colour $1 (r,g,b), once it is
# on the screen.
click_colour() {
    if ! wait_until 10 find_colour "$1"; then
        cp "$tmp/screen.png" "$QUILLARO_BUILD/go_as_a_user-failure.png"
        echo "no button of colour $1 on the screen (see go_as_a_user-failure.png)" >&2
        return 1
    fi
    xdotool mousemove "$x" "$y" click 1
}

# What a window manager's close box sends: WM_DELETE_WINDOW (there is no
# window manager under Xvfb, and the template window has no Cancel button).
close_window() {
    $py - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
dpy = x.XOpenDisplay(None)
win = int(sys.argv[1])
ev = ClientMessage(type=33, window=win, format=32,
                   message_type=x.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
ev.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
x.XFlush(dpy)
PY
}

type_into() {  # window id, text
    xdotool windowfocus --sync "$1"
    sleep 0.5
    xdotool key ctrl+l
    sleep 0.3
    xdotool type --delay 20 "$2"
    xdotool key Return
}

cd "$work"
"$QUILLARO_BUILD/quillaro" >"$tmp/log" 2>&1 &
app_pid=$!
frame=$(wait_for_window '^Quillaro$')
xdotool windowfocus --sync "$frame"

click_colour 0,0,255
type_into "$(wait_for_window 'Choose Background Image file')" "$work/pictures/background.png"
wait_window_gone 'Choose Background Image file'

click_colour 0,255,0
dialog=$(wait_for_window 'Template Selection Panel')
xdotool windowfocus --sync "$dialog"
sleep 0.5
# The Check All button is the dialog's first control.
xdotool key space
sleep 0.3
close_window "$dialog"
wait_window_gone 'Template Selection Panel'

click_colour 255,0,255
type_into "$(wait_for_window 'Choose a directory to put results')" "$work/out"
wait_window_gone 'Choose a directory to put results'

click_colour 0,255,255
# A result is renamed into place whole: the run is over when the folder holds
# the three results and nothing else.
results_written() { [ "$(ls -A "$work/out" | tr '\n' ' ')" = "a.png b.bmp c.png " ]; }
wait_until 30 results_written || fail "the results folder holds: $(ls -A "$work/out")"

$py - "$work" <<'PY'
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
bg = np.asarray(Image.open(f"{work}/pictures/background.png").convert("RGB"))
names = sorted(os.listdir(f"{work}/out"))
assert names == ["a.png", "b.bmp", "c.png"], names
for name, src in [("a.png", "a.png"), ("b.bmp", "b.bmp"), ("c.png", "sub/c.png")]:
    t = np.asarray(Image.open(f"{work}/Templates/{src}").convert("RGB")).astype(int)
    h, w = t.shape[:2]
    bh, bw = bg.shape[:2]
    W, H = max(w, bw), max(h, bh)
    dx, dy = (bw << 16) // W, (bh << 16) // H
    cols = (np.arange(W) * dx) >> 16
    rows = (np.arange(H) * dy) >> 16
    stretched = bg[rows][:, cols]
    key = (t[..., 0] > 200) & (t[..., 1] < 20) & (t[..., 2] < 20)
    expected = np.where(key[..., None], stretched[:h, :w], t)
    got = np.asarray(Image.open(f"{work}/out/{name}").convert("RGB")).astype(int)
    assert got.shape == expected.shape, (name, got.shape)
    bad = np.argwhere((got != expected).any(-1))
    assert len(bad) == 0, f"{name}: first difference at {bad[0][::-1]}"
print("written files match the colour-key rule")
PY
