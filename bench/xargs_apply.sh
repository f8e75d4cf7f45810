#!/usr/bin/env bash
# Many small photographs through many processes at once: FILES files of
# SIZE pixels, one process per file (no shell between), spread over every usable processor by
# xargs -P, treated by corvane-apply (as it chooses its threads, and with
# --threads 1) and copied by the floor program (bench/FloorCopy.cpp), which
# only reads and writes. The commands run interleaved for ROUNDS rounds
# after a warm-up round; each figure is the median of its rounds, in files
# per second, beside the floor's.
#
# usage: bench/xargs_apply.sh [BUILD_DIR]     (default: build)
#   FILES=200  SIZE=1000x750  ROUNDS=7
#   BASE=DIR   also another build's corvane-apply (as base and base1), such
#              as one of the commit before a change, in the same rounds
set -euo pipefail

build=${1:-build}
. "$(dirname "$0")/programs.sh"
bench_program apply "$build/tools/corvane-apply"
bench_program floor "$build/bench/corvane_floor_copy"
bench_needs convert
files=${FILES:-200}
size=${SIZE:-1000x750}
rounds=${ROUNDS:-7}
processors=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$convert" -size "$size" -seed 3 plasma:fractal -type TrueColor "BMP3:$work/photo.bmp"
mkdir "$work/in" "$work/out"
for i in $(seq 1 "$files"); do
    ln "$work/photo.bmp" "$work/in/$i.bmp"
    echo "$work/in/$i.bmp $work/out/$i.bmp"
done >"$work/pairs"

names=(floor apply threads1)
base=${BASE:-}
if [ -n "$base" ]; then
    base=$(realpath "$base/tools/corvane-apply")
    names+=(base base1)
fi

# One pass of a command over the whole collection, in microseconds.
run_once() {
    local name=$1 start end
    rm -f "$work/out/"*
    start=$(date +%s%N)
    case $name in
    floor) xargs -P"$processors" -n 2 "$floor" <"$work/pairs" ;;
    apply) xargs -P"$processors" -n 2 "$apply" <"$work/pairs" ;;
    threads1) xargs -P"$processors" -n 2 "$apply" --threads 1 <"$work/pairs" ;;
    base) xargs -P"$processors" -n 2 "$base" <"$work/pairs" ;;
    base1) xargs -P"$processors" -n 2 "$base" --threads 1 <"$work/pairs" ;;
    esac
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

declare -A times=()
for round in $(seq 0 "$rounds"); do
    for k in "${!names[@]}"; do
        name=${names[$(((k + round) % ${#names[@]}))]}
        us=$(run_once "$name")
        [ "$round" = 0 ] || times[$name]+="$us "
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "$files files of $size through xargs -P$processors, $rounds rounds, medians; load average $(cut -d' ' -f1-3 /proc/loadavg)"
floor_us=$(echo "${times[floor]}" | median)
for name in "${names[@]}"; do
    us=$(echo "${times[$name]}" | median)
    awk -v n="$name" -v us="$us" -v f="$files" -v fu="$floor_us" \
        'BEGIN { printf "  %-9s %10.1f ms %8.0f files/s %6.2f x the floor'"'"'s files/s\n", n, us / 1000, f * 1e6 / us, fu / us }'
done
