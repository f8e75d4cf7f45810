#!/usr/bin/env bash
# What each hostile file of the codec tests costs corvane-apply, read as a
# file and through a pipe: its size, the exit status, the peak resident
# memory and the time, as GNU time measures them, and the first words of the
# refusal. With RUNS=0 (the default) the picture is read and written back as
# BMP, so that the reading is what is measured; RUNS=1 applies the effect as
# well. The files are written by tests/codecs' corvane_write_hostile_files.
#
# usage: bench/hostile_inputs.sh [BUILD_DIR]   (default: build; RUNS=0)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-0}
. "$(dirname "$0")/programs.sh"
bench_program apply "$build/tools/corvane-apply"
bench_program writer "$build/tests/codecs/corvane_write_hostile_files"
[ -x /usr/bin/time ] || { echo "hostile_inputs.sh: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/in"
"$writer" "$dir/in"
printf '%-40s %10s %-5s %6s %10s %7s  %s\n' file bytes how status "peak kB" seconds reason
for file in "$dir"/in/*; do
    name=$(basename "$file")
    size=$(stat -c %s "$file")
    for how in file pipe; do
        if [ "$how" = file ]; then
            command=("$apply" --runs "$runs" "$file" "$dir/out.bmp")
        else
            # A pipe, which has no length to ask for.
            command=(sh -c 'cat "$3" | "$0" --runs "$1" - "$2"' "$apply" "$runs" "$dir/out.bmp" "$file")
        fi
        status=0
        /usr/bin/time -q -f '%M %e' -o "$dir/time" "${command[@]}" 2> "$dir/err" || status=$?
        read -r peak seconds < "$dir/time"
        reason=$(sed -e 's/^corvane-apply: cannot read [^:]*: //' "$dir/err" | head -c 90)
        printf '%-40s %10s %-5s %6s %10s %7s  %s\n' "$name" "$size" "$how" "$status" "$peak" "$seconds" "$reason"
    done
done
