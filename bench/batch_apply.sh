#!/usr/bin/env bash
# A collection of photographs of 12 megapixels (4000 x 3000) treated four
# ways, side by side in one run: corvane-apply -o over all of them, a shell
# loop of single corvane-apply calls, the same single calls spread over every
# core by xargs -P, and ImageMagick's mogrify with Gaussian noise and a blur,
# which stands for the usual way of adding grain to a folder. First the
# collection as JPEG, then as BMP. Prints, for each, the wall-clock time, the
# files and megapixels per second, and how many times corvane-apply -o is as
# fast.
#
# usage: bench/batch_apply.sh [BUILD_DIR]     (default: build)
#   FILES=200      photographs in the JPEG collection
#   BMP_FILES=200  photographs in the BMP collection (36 MB each)
#   SIZE=4000x3000 the photographs' size
#   METHODS="batch loop xargs mogrify"   the ways to time
set -euo pipefail

build=${1:-build}
. "$(dirname "$0")/programs.sh"
bench_program apply "$build/tools/corvane-apply"
files=${FILES:-200}
bmp_files=${BMP_FILES:-200}
methods=${METHODS:-"batch loop xargs mogrify"}
size=${SIZE:-4000x3000}
megapixels=$(bench_megapixels "$size")
cores=$(nproc)
bench_needs convert
mogrify=/usr/bin/mogrify
if [[ " $methods " == *" mogrify "* ]]; then
    bench_needs mogrify
    [ -x "$mogrify" ] || mogrify=$(command -v mogrify)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One shaded, grainy photograph; the collection holds links to it, so that
# the disk holds one copy while every program reads a file of its own name.
"$convert" -size "$size" -seed 7 gradient:'#f4c8a8-#6a4632' \
    -attenuate 0.4 +noise Gaussian -alpha off -type TrueColor -quality 92 "$work/photo.jpg"
"$apply" --runs 0 "$work/photo.jpg" "$work/photo.bmp"

now() { date +%s.%N; }

# time_method NAME FORMAT COUNT: runs one way over the collection in
# $work/in.FORMAT and prints its line.
time_method() {
    method=$1
    format=$2
    count=$3
    out="$work/out"
    rm -rf "$out"
    mkdir "$out"
    start=$(now)
    case $method in
    batch)
        "$apply" -o "$out" "$work/in.$format"/* 2>/dev/null
        ;;
    loop)
        for file in "$work/in.$format"/*; do
            "$apply" "$file" "$out/${file##*/}"
        done
        ;;
    xargs)
        printf '%s\n' "$work/in.$format"/* |
            xargs -P"$cores" -I{} sh -c '"$1" "$2" "$3/${2##*/}"' sh "$apply" {} "$out"
        ;;
    mogrify)
        "$mogrify" -path "$out" -attenuate 1 +noise Gaussian -blur 0x2 "$work/in.$format"/*
        ;;
    esac
    end=$(now)
    done_count=$(find "$out" -type f | wc -l)
    if [ "$done_count" -ne "$count" ]; then
        echo "batch_apply.sh: $method wrote $done_count of $count files" >&2
        exit 1
    fi
    echo "$method $format $count $start $end $megapixels" | awk '{
        seconds = $5 - $4
        printf "%-4s %-8s %4d files  %8.2f s  %7.2f files/s  %8.1f MP/s\n", $2, $1, $3, seconds, $3 / seconds,
               $3 * $6 / seconds
        print $2, $1, seconds > "/dev/stderr"
    }' 2>>"$work/seconds.txt"
}

echo "cores: $cores; ${size/x/ x } photographs; corvane-apply defaults, JPEG quality 92"
for format in jpg bmp; do
    count=$files
    [ "$format" = bmp ] && count=$bmp_files
    mkdir -p "$work/in.$format"
    i=1
    while [ "$i" -le "$count" ]; do
        ln "$work/photo.$format" "$work/in.$format/photo-$i.$format"
        i=$((i + 1))
    done
    for method in $methods; do
        time_method "$method" "$format" "$count"
    done
    rm -rf "$work/in.$format" "$work/out"
done

# Each way against corvane-apply -o on the same collection.
awk '$2 == "batch" { batch[$1] = $3 } { seconds[$1 " " $2] = $3; order[NR] = $1 " " $2 }
     END {
         for (i = 1; i <= NR; i++) {
             split(order[i], key, " ")
             if (key[2] != "batch" && batch[key[1]] > 0)
                 printf "%-4s corvane-apply -o is %.2f x as fast as %s\n", key[1], seconds[order[i]] / batch[key[1]], key[2]
         }
     }' "$work/seconds.txt"
