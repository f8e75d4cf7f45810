#!/usr/bin/env bash
# PNG writing beside libpng on one thread at the same zlib level: the
# example photograph resized by ImageMagick to SIZE, written by libpng with
# its default filter choice and by the program's writer on 1 to all usable
# threads, then with the clipboard's settings (bench/PngWriteBench.cpp).
# Then the size of every picture of the PNG suite, where it is there, as the
# writer writes it beside libpng's, summed: the figure the writer must keep
# within 1.05.
#
# usage: bench/png_write.sh [BUILD_DIR]     (default: build)
#   SIZE=6000x4000       picture size, WIDTHxHEIGHT
#   ROUNDS=3             timed rounds, median taken
#   LEVEL=6              zlib level
#   SUITE=DIR            the PNG suite (default: shared/pngsuite/pngsuite
#                        beside the tree, or CORVANE_SHARED_DIR's)
set -euo pipefail

build=${1:-build}
here=$(dirname "$0")
. "$here/programs.sh"
bench_program bench "$build/bench/corvane_png_write_bench"
bench_needs convert
size=${SIZE:-6000x4000}
bench_megapixels "$size" > /dev/null
rounds=${ROUNDS:-3}
level=${LEVEL:-6}
suite=${SUITE:-${CORVANE_SHARED_DIR:-$here/../../shared}/pngsuite/pngsuite}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$here/../examples/astronaut.bmp" -resize "$size!" -type TrueColor "BMP3:$work/photo.bmp"
"$bench" --level "$level" --rounds "$rounds" "$work/photo.bmp"

if [ -d "$suite" ]; then
    ours=0
    theirs=0
    files=0
    for png in "$suite"/*.png; do
        # The suite's pictures as 24-bit rows, as the program writes them.
        convert "$png" -background white -alpha remove -type TrueColor "BMP3:$work/suite.bmp" 2> /dev/null || continue
        read -r one two < <("$bench" --level "$level" --rounds 1 "$work/suite.bmp" 1 |
            awk '/^libpng/ { l = $(NF - 1) } /^writer, 1 thread / { w = $6 } END { print l, w }')
        theirs=$((theirs + one))
        ours=$((ours + two))
        files=$((files + 1))
    done
    awk -v f="$files" -v o="$ours" -v t="$theirs" \
        'BEGIN { printf "PNG suite, %d files: writer %d bytes, libpng %d bytes, size x libpng %.4f\n", f, o, t, o / t }'
else
    echo "PNG suite: no $suite, not measured"
fi
