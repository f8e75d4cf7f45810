#!/usr/bin/env bash
# The preview behind the Controls dialog on grainy photographs of several
# sizes: how soon a change of a value reaches the screen (from its key to
# the end of the view's drawing of that value's own frame), how many frames
# a held arrow key gives, how late the dialog answers each key, once with
# every core and once on one (taskset -c 0). The program runs in a private
# Xvfb under openbox, so that the frames go through the X server as the
# real program's do, or on Qt's offscreen platform (PLATFORM=offscreen,
# which needs no display). It prints each run, then the medians side by
# side.
#
# usage: bench/preview_timing.sh [BUILD_DIR]     (default: build)
#   SIZES="1000x1000 6000x4000 12000x8000"   picture sizes, WIDTHxHEIGHT
#   CHANGES=10                                single changes timed per run
#   PLATFORM=xcb                              or offscreen
#   PHOTO_TILE=6000x4000                      the largest picture ImageMagick
#                                             makes; larger ones are tiled
set -euo pipefail

build=${1:-build}
sizes=${SIZES:-"1000x1000 6000x4000 12000x8000"}
changes=${CHANGES:-10}
platform=${PLATFORM:-xcb}
. "$(dirname "$0")/programs.sh"
bench_program timing "$build/bench/soak/corvane_preview_timing"
for size in $sizes; do bench_megapixels "$size" > /dev/null; done
bench_needs convert taskset
[ "$platform" = xcb ] && bench_needs Xvfb openbox xprop

. "$(dirname "$0")/display.sh"
export QT_QPA_PLATFORM="$platform" XDG_CONFIG_HOME="$work/config" HOME="$work" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The preview is what is timed: a CORVANE_PREVIEW=0 of the caller's would
# leave nothing to time.
unset CORVANE_PREVIEW
if [ "$platform" = xcb ]; then
    start_private_display
fi

# run_timing LABEL PICTURE [taskset -c 0]: one run, printed, its figures kept
# in $work/summary.
run_timing() {
    local label=$1 picture=$2
    shift 2
    echo "== $label"
    if ! "$@" "$timing" "$picture" "$changes" > "$work/run" 2> "$work/errors"; then
        cat "$work/run" "$work/errors" >&2
        echo "preview_timing.sh: the timing failed on $picture ($label)" >&2
        exit 1
    fi
    cat "$work/run"
    local median periods
    median=$(sed -n 's/.*value change to painted frame: median \([0-9.]*\) ms.*/\1/p' "$work/run")
    periods=$(sed -n 's/.*a frame in \([0-9]* of [0-9]*\) repeat periods.*/\1/p' "$work/run")
    echo "$median|$periods" >> "$work/summary"
}

: > "$work/summary"
for size in $sizes; do
    picture="$work/$size.bmp"
    bench_grainy_photo "$size" "$picture"
    run_timing "$size, every core ($(nproc) usable)" "$picture"
    run_timing "$size, one core (taskset -c 0)" "$picture" taskset -c 0
    rm -f "$picture"
done

echo
echo "value change to painted frame, median ms (repeat periods of a held key with a frame)"
printf '  %-12s %24s %24s\n' size "every core" "one core"
line=0
for size in $sizes; do
    all=$(sed -n "$((line + 1))p" "$work/summary")
    one=$(sed -n "$((line + 2))p" "$work/summary")
    printf '  %-12s %10s ms (%8s) %10s ms (%8s)\n' "$size" "${all%|*}" "${all#*|}" "${one%|*}" "${one#*|}"
    line=$((line + 2))
done
