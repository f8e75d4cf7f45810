#!/usr/bin/env bash
# The first Apply after the program starts against the later ones, on a
# grainy photograph (6000 x 4000 unless SIZE says otherwise), from the Enter
# that confirms the Controls dialog to the end of the view's repaint. Every
# run comes PAUSE_MS after the picture (or the last result) is on screen, a
# quick user's pace, so that what the program gets ready while a user looks
# counts as it does for a user; PAUSE_MS=0 presses as fast as the program
# takes the keys. Each round is a fresh process of corvane_apply_timing (the
# program's own application, frame, view and document, driven through its
# keys) in a private Xvfb under openbox, so that the paint goes through the X
# server as the real program's does. It prints every round, then the medians
# of the first runs and of the later ones and their ratio.
#
# usage: bench/first_apply.sh [BUILD_DIR]   (default: build; ROUNDS=7, RUNS=4
#        Applies per round, PAUSE_MS=300, PLATFORM=xcb or offscreen,
#        SIZE=6000x4000)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${ROUNDS:-7}
runs=${RUNS:-4}
pause=${PAUSE_MS:-300}
platform=${PLATFORM:-xcb}
size=${SIZE:-6000x4000}
. "$(dirname "$0")/programs.sh"
bench_program timing "$build/bench/soak/corvane_apply_timing"
[ "$runs" -ge 2 ] || { echo "first_apply.sh: RUNS must be at least 2" >&2; exit 1; }
bench_megapixels "$size" > /dev/null
bench_needs convert
[ "$platform" = xcb ] && bench_needs Xvfb openbox xprop

. "$(dirname "$0")/display.sh"

export XDG_CONFIG_HOME="$work/config" HOME="$work" QT_QPA_PLATFORM="$platform"
if [ "$platform" = xcb ]; then
    start_private_display
fi

source_dir=$(cd "$(dirname "$0")/.." && pwd)
picture="$work/$size.bmp"
"$convert" "$source_dir/examples/astronaut.bmp" -resize "$size!" -seed 7 -attenuate 0.3 +noise Gaussian \
    -alpha off -type TrueColor "BMP3:$picture"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/first"
: > "$work/later"
echo "press to repaint, ms ($platform, $rounds rounds of $runs Applies $pause ms apart, each round a fresh process)"
for round in $(seq "$rounds"); do
    "$timing" "$picture" "$runs" "$pause" 2> /dev/null > "$work/round"
    times=$(sed -n 's/.* ms to the end of the pass, \([0-9.]*\) ms to the end of the repaint/\1/p' "$work/round")
    [ "$(echo "$times" | wc -l)" -eq "$runs" ] || { echo "first_apply.sh: round $round gave no times" >&2; cat "$work/round" >&2; exit 1; }
    echo "$times" | head -n 1 >> "$work/first"
    echo "$times" | tail -n +2 >> "$work/later"
    echo "  round $round:" $times
done
first=$(median < "$work/first")
later=$(median < "$work/later")
echo "first Apply, median:  $first"
echo "later Applies, median: $later"
awk -v f="$first" -v l="$later" 'BEGIN { printf "first / later:         %.2f (goal: at most 1.20)\n", f / l }'
