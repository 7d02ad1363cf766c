#!/usr/bin/env bash
# Installs into a temporary prefix and starts Quillaro as its menu entry does
# for a new user, in an empty home folder: the desktop files validate, the
# window comes up with the installed artwork, the workspace is made with the
# sample templates, and a second start leaves the workspace as the user left it.
set -euo pipefail
source "$QUILLARO_SOURCE/tests/support/window_session.sh"
run_under_xvfb "$@"
need_commands desktop-file-validate appstreamcli identify xprop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$QUILLARO_BUILD" --prefix "$prefix" >/dev/null

entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] || fail "expected one desktop entry, found ${entries[*]}"
entry=${entries[0]}
id=$(basename "$entry" .desktop)
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon) is not the desktop id $id"
for size in 48 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] ||
    fail "no ${size} px icon at $icon"
done

# The strip's pictures side by side: the window is at least this wide when
# its artwork was found (without it, 234 px).
strip_width=0
for picture in bgButton tempButton putButton goButton; do
  strip_width=$((strip_width + $(identify -format '%w' \
    "$prefix/share/quillaro/Resources/$picture.bmp")))
done

home=$work/home
mkdir "$home"
workspace=$home/Quillaro
# The menu runs Exec (field codes dropped) from the home folder, finding the
# command on PATH.
read -ra command <<<"$(key Exec | sed 's/ %[a-zA-Z]//g')"

# Starts from the menu, checks the window and ends the program with Alt+X.
start_from_menu() {
  local label=$1 log=$work/$1.log
  (cd "$home" && HOME=$home PATH="$prefix/bin:$PATH" exec "${command[@]}") >"$log" 2>&1 &
  local pid=$! win
  # Whether an error window came up is known only when the program has ended.
  windows_while_running Error "$pid" >"$work/$label.errors" &
  local watcher=$!
  win=$(wait_window Quillaro 20) || { cat "$log" >&2; fail "$label: no window titled Quillaro"; }
  [ "$(readlink "/proc/$pid/cwd")" = "$workspace" ] ||
    fail "$label: the program runs in $(readlink "/proc/$pid/cwd"), not in $workspace"
  local size
  size=$(window_size "$win")
  [ "${size%x*}" -ge "$strip_width" ] ||
    fail "$label: window $size is narrower than the strip's $strip_width px: artwork missing"
  local class
  class=$(xprop -id "$win" WM_CLASS | sed 's/.*", "\(.*\)"/\1/')
  [ "$class" = "$(key StartupWMClass)" ] ||
    fail "$label: StartupWMClass=$(key StartupWMClass) but the window's class is $class"
  quit_with_alt_x "$label" "$win" "$pid" "$log"
  wait "$watcher"
  [ ! -s "$work/$label.errors" ] || fail "$label: an error window appeared: $(cat "$work/$label.errors")"
  echo "$label: window $size in $workspace"
}

# What a user sees of the workspace: names, sizes, contents and times.
snapshot() {
  (cd "$workspace" && find . -printf '%p %y %s %m %T@\n' -type f -exec md5sum {} + | sort)
}

start_from_menu first-start
diff -r "$QUILLARO_SOURCE/examples/Templates" "$workspace/Templates" ||
  fail "the workspace does not hold the sample templates"
! compgen -G "$workspace.*" >/dev/null || fail "left behind: $(compgen -G "$workspace.*")"

# The user makes the workspace their own; nothing of it may come back.
rm "$workspace/Templates/polaroid.jpg"
cp "$workspace/Templates/frame_on_wall.png" "$workspace/Templates/mine.png"
mkdir "$workspace/results"
before=$(snapshot)
start_from_menu second-start
[ "$(snapshot)" = "$before" ] || fail "the second start changed the workspace"
