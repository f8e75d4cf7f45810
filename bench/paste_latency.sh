#!/usr/bin/env bash
# How long other programs wait for a pasted picture, and how quickly the
# window answers a key meanwhile: the real program in a private Xvfb under
# openbox, xclip as the pasting program, xdotool for the keys. For the
# 512 x 512 example picture and a grainy 6000 x 4000 one (SIZES) it prints,
# in milliseconds:
#   png-at-copy  a PNG paste asked for as soon as Ctrl+C has put the picture
#                on the clipboard, while its PNG is still being made;
#   ctrl+t       the time from Ctrl+T, pressed while that paste runs, until
#                the Controls dialog is the active window;
#   png-later    a second PNG paste of the same copy;
#   bmp          a BMP paste;
#   ctrl+t-idle  Ctrl+T with no paste running.
# The key times include xdotool's start and the polling (a few ms).
#
# usage: bench/paste_latency.sh [BUILD_DIR]     (default: build; RUNS=3,
#        SIZES="512x512 6000x4000": 512x512 is the example itself, any
#        other size the example resized with grain added)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-3}
sizes=${SIZES:-"512x512 6000x4000"}
. "$(dirname "$0")/programs.sh"
bench_program program "$build/app/corvane"
for size in $sizes; do bench_megapixels "$size" > /dev/null; done
bench_needs Xvfb openbox xprop xclip xdotool convert

. "$(dirname "$0")/display.sh"
start_private_display
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" HOME="$work"

source_dir=$(cd "$(dirname "$0")/.." && pwd)
for size in $sizes; do
    if [ "$size" = 512x512 ]; then
        cp "$source_dir/examples/astronaut.bmp" "$work/$size.bmp"
    else
        "$convert" "$source_dir/examples/astronaut.bmp" -resize "$size!" -seed 7 -attenuate 0.3 +noise Gaussian \
            -alpha off -type TrueColor "BMP3:$work/$size.bmp"
    fi
done

active_is() { [ "$(xdotool getactivewindow getwindowname 2> /dev/null)" = "$1" ]; }
offers_png() { xclip -selection clipboard -t TARGETS -o 2> /dev/null | grep -q image/png; }
elapsed_since() { echo $(($(now) - $1)); }

printf '%-10s %5s %12s %8s %10s %6s %12s\n' picture run png-at-copy ctrl+t png-later bmp ctrl+t-idle
for picture in $sizes; do
    "$program" "$work/$picture.bmp" > /dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_until 60 active_is "Corvane -- Skin Effects"
    for run in $(seq "$runs"); do
        # Something else on the clipboard first, so that the copy is seen.
        echo empty | xclip -selection clipboard -t text/plain -i
        wait_until 20 sh -c '! xclip -selection clipboard -t TARGETS -o 2> /dev/null | grep -q image/png'
        xdotool key --clearmodifiers ctrl+c
        wait_until 60 offers_png

        start=$(now)
        (xclip -selection clipboard -t image/png -o > "$work/paste.png" && now > "$work/paste.end") &
        paster=$!
        key_start=$(now)
        xdotool key --clearmodifiers ctrl+t
        wait_until 30 active_is "Corvane Controls"
        key=$(elapsed_since "$key_start")
        wait "$paster"
        png_at_copy=$(($(cat "$work/paste.end") - start))
        xdotool key --clearmodifiers Escape
        wait_until 30 active_is "Corvane -- Skin Effects"

        start=$(now)
        xclip -selection clipboard -t image/png -o > /dev/null
        png_later=$(elapsed_since "$start")
        start=$(now)
        xclip -selection clipboard -t image/bmp -o > /dev/null
        bmp=$(elapsed_since "$start")

        key_start=$(now)
        xdotool key --clearmodifiers ctrl+t
        wait_until 30 active_is "Corvane Controls"
        idle=$(elapsed_since "$key_start")
        xdotool key --clearmodifiers Escape
        wait_until 30 active_is "Corvane -- Skin Effects"
        printf '%-10s %5s %12s %8s %10s %6s %12s\n' "$picture" "$run" "$png_at_copy" "$key" "$png_later" "$bmp" "$idle"
    done
    kill "$pid"
    wait "$pid" 2> /dev/null || true
done
