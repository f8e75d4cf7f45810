#!/bin/sh
# corvane-apply end to end (read, effect, write) on a 6000 x 4000 photograph,
# beside cp of the same file and ImageMagick's Gaussian noise with a blur at
# its default thread count. Prints each mean time and the two ratios.
#
# usage: bench/compare_apply.sh [BUILD_DIR]     (default: build)
set -eu

build=${1:-build}
apply="$build/tools/corvane-apply"
if [ ! -x "$apply" ]; then
    echo "compare_apply.sh: no $apply; build first" >&2
    exit 1
fi
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert)
runs=${RUNS:-10}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# A shaded, grainy picture, saved as a plain 24-bit BMP with a 40-byte header.
"$convert" -size 6000x4000 -seed 7 gradient:'#f4c8a8-#6a4632' \
    -attenuate 0.4 +noise Gaussian -alpha off -type TrueColor "BMP3:$work/photo.bmp"
"$apply" --runs 0 "$work/photo.bmp" "$work/photo.bmp"

copy="cp $work/photo.bmp $work/copy.bmp"
effect="$apply $work/photo.bmp $work/effect.bmp"
magick="$convert $work/photo.bmp -attenuate 1 +noise Gaussian -blur 0x2 $work/magick.bmp"

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 2 --runs "$runs" --export-csv "$work/times.csv" "$copy" "$effect" "$magick" >&2
    means=$(awk -F, 'NR > 1 { printf "%s ", $2 }' "$work/times.csv")
else
    # Without hyperfine: the mean of plain wall-clock runs after one warm-up.
    means=""
    for command in "$copy" "$effect" "$magick"; do
        sh -c "$command"
        start=$(date +%s.%N)
        i=0
        while [ "$i" -lt "$runs" ]; do
            sh -c "$command"
            i=$((i + 1))
        done
        end=$(date +%s.%N)
        means="$means $(echo "$start $end $runs" | awk '{ printf "%.6f", ($2 - $1) / $3 }')"
    done
fi

set -- $means
echo "$1 $2 $3 $(nproc)" | awk '{
    printf "cp:            %8.1f ms\n", $1 * 1000
    printf "corvane-apply: %8.1f ms  (%.2f x cp)\n", $2 * 1000, $2 / $1
    printf "ImageMagick:   %8.1f ms  (corvane-apply is %.1f x faster)\n", $3 * 1000, $3 / $2
    printf "cores: %d\n", $4
}'
