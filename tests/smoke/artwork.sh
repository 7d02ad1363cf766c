#!/usr/bin/env bash
# The committed artwork has the sizes the command strip is laid out for, and
# every BMP is plain 24-bit (no alpha, no palette), as the toolkit draws it.
set -euo pipefail
resources="${QUILLARO_SOURCE:?}/Resources"
fail=0

expect() {
    local file="$resources/$1" size="$2"
    if [[ ! -f "$file" ]]; then
        echo "missing: $1"; fail=1; return
    fi
    local got bits
    got=$(identify -format '%wx%h %[channels]' "$file")
    bits=$(od -An -tu2 -j28 -N2 "$file" | tr -d ' ')
    if [[ "$got" != "$size srgb" || "$bits" != 24 ]]; then
        echo "$1: got $got, $bits bits per pixel; expected $size srgb, 24 bits"; fail=1
    fi
}

expect bgButton.bmp 124x253
expect tempButton.bmp 124x253
expect putButton.bmp 124x253
expect goButton.bmp 99x73
expect arrowImage.bmp 97x99
expect viewButton.bmp 96x72
expect QuillaroSplash.bmp 400x250

sizes=$(identify -format '%wx%h ' "$resources/Quillaro.ico")
for size in 16x16 32x32 48x48; do
    [[ " $sizes" == *" $size "* ]] || { echo "Quillaro.ico lacks $size (has $sizes)"; fail=1; }
done
exit $fail
