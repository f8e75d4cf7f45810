#!/bin/sh
# The preview behind the Controls dialog on a 6000 x 4000 photograph: how
# soon a change of a value shows, how many frames a held arrow key gives and
# how late the dialog answers each key, once with every core and once on one
# (taskset -c 0). The program runs on Qt's offscreen platform unless
# QT_QPA_PLATFORM says otherwise.
#
# usage: bench/preview_timing.sh [BUILD_DIR]     (default: build)
set -eu

build=${1:-build}
. "$(dirname "$0")/programs.sh"
bench_program timing "$build/tests/app/corvane_preview_timing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A shaded, grainy picture, saved as a plain 24-bit BMP with a 40-byte header.
"$convert" -size 6000x4000 -seed 7 gradient:'#f4c8a8-#6a4632' \
    -attenuate 0.4 +noise Gaussian -alpha off -type TrueColor "BMP3:$work/photo.bmp"

echo "== every core"
"$timing" "$work/photo.bmp" 2>/dev/null
echo "== one core (taskset -c 0)"
taskset -c 0 "$timing" "$work/photo.bmp" 2>/dev/null
