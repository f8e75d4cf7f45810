#!/usr/bin/env bash
# corvane-apply end to end (read, effect, write) beside what it cannot beat:
# cp of the same file, which copies inside the kernel, and the floor program
# corvane_floor_copy (bench/FloorCopy.cpp: one read, one write to a temporary
# name, a rename), and beside ImageMagick's Gaussian noise (-attenuate 1)
# with a 2-pixel blur, the usual way of adding grain. For each picture size
# the commands run interleaved, in a rotating order, for ROUNDS rounds after
# one warm-up round, once writing a new output (removed before each run,
# untimed) and once replacing the output of the run before; each figure is
# the median of its rounds. Then the minor page faults and the peak resident
# memory of one run of each (new output), and the ratios side by side.
#
# usage: bench/compare_apply.sh [BUILD_DIR]     (default: build)
#   SIZES="6000x4000 1000x1000 512x512"   picture sizes, WIDTHxHEIGHT
#   ROUNDS=11                             timed rounds per size
#   MAGICK=1                              0 leaves ImageMagick out (it takes
#                                         a few seconds a run at 6000 x 4000)
#   PHOTO=FILE.bmp                        a 24-bit BMP of one's own instead of
#                                         SIZES, such as one larger than
#                                         ImageMagick's limits let it make
# One core: taskset -c 0 bench/compare_apply.sh (every command inherits the
# mask).
set -euo pipefail

build=${1:-build}
. "$(dirname "$0")/programs.sh"
bench_program apply "$build/tools/corvane-apply"
bench_program floor "$build/bench/corvane_floor_copy"
bench_needs convert
time_program=/usr/bin/time
sizes=${SIZES:-"6000x4000 1000x1000 512x512"}
rounds=${ROUNDS:-11}
magick=${MAGICK:-1}
# The strength the README names; the same as bench/batch_apply.sh uses.
noise=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

names=(true help cp floor apply runs0 smooth9)
[ "$magick" = 1 ] && names+=(magick)

# The command line of one command of the comparison on the photograph, into
# its own output, in the array argv.
command_line() {
    local name=$1 photo=$2 out="$work/out-$1.bmp"
    case $name in
    true) argv=(/bin/true) ;;
    help) argv=("$apply" --help) ;;
    cp) argv=(cp "$photo" "$out") ;;
    floor) argv=("$floor" "$photo" "$out") ;;
    apply) argv=("$apply" "$photo" "$out") ;;
    runs0) argv=("$apply" --runs 0 "$photo" "$out") ;;
    smooth9) argv=("$apply" --smoothness 9 "$photo" "$out") ;;
    magick) argv=("$convert" "$photo" -attenuate "$noise" +noise Gaussian -blur 0x2 "BMP3:$out") ;;
    esac
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

measure_size() {
    local size=$1 photo="$work/photo-$1.bmp"
    if [ -n "${PHOTO:-}" ]; then
        cp "$PHOTO" "$photo"
    else
        # A shaded, grainy picture, saved as a plain 24-bit BMP with a
        # 40-byte header.
        "$convert" -size "$size" -seed 7 gradient:'#f4c8a8-#6a4632' \
            -attenuate 0.4 +noise Gaussian -alpha off -type TrueColor "BMP3:$photo"
    fi
    # Rewritten in the form corvane-apply writes.
    "$apply" --runs 0 "$photo" "$photo"
    local bytes
    bytes=$(stat -c %s "$photo")

    declare -A times=()
    local mode round i count=${#names[@]}
    for mode in new replaced; do
        for ((round = 0; round <= rounds; round++)); do
            for ((i = 0; i < count; i++)); do
                local name=${names[$(((i + round) % count))]}
                # Only files are replaced; ImageMagick takes seconds, and its
                # new outputs suffice.
                case $mode.$name in replaced.true | replaced.help | replaced.magick) continue ;; esac
                [ "$mode" = new ] && rm -f "$work/out-$name.bmp"
                local argv start end
                command_line "$name" "$photo"
                start=$(now_us)
                "${argv[@]}" >/dev/null
                end=$(now_us)
                # Round 0 warms the page cache and the programs up.
                [ "$round" -gt 0 ] && times[$name.$mode]+="$((end - start)) "
            done
        done
    done

    declare -A med=()
    local key
    for key in "${!times[@]}"; do
        med[$key]=$(tr ' ' '\n' <<<"${times[$key]}" | grep . | median)
    done

    declare -A faults=() peak=()
    if [ -x "$time_program" ]; then
        for name in "${names[@]}"; do
            rm -f "$work/out-$name.bmp"
            local figures argv
            command_line "$name" "$photo"
            figures=$("$time_program" -f "%R %M" "${argv[@]}" 2>&1 >/dev/null | tail -1)
            faults[$name]=${figures% *}
            peak[$name]=${figures#* }
        done
    fi

    echo
    echo "$size: $bytes bytes, $rounds rounds, medians in ms; $(nproc) processors usable of $(getconf _NPROCESSORS_ONLN)"
    printf '  %-8s %10s %8s %8s   %10s %8s %8s   %9s %9s\n' command new "x floor" "x cp" replaced "x floor" "x cp" faults "peak MB"
    for name in "${names[@]}"; do
        local n=${med[$name.new]} r=${med[$name.replaced]:-}
        awk -v name="$name" -v n="$n" -v r="$r" -v fn="${med[floor.new]}" -v cn="${med[cp.new]}" \
            -v fr="${med[floor.replaced]}" -v cr="${med[cp.replaced]}" -v f="${faults[$name]:-}" -v p="${peak[$name]:-}" \
            'BEGIN {
                printf "  %-8s %10.2f %8.2f %8.2f", name, n / 1000, n / fn, n / cn
                if (r != "") printf "   %10.2f %8.2f %8.2f", r / 1000, r / fr, r / cr
                else printf "   %10s %8s %8s", "-", "-", "-"
                printf "   %9s %9s\n", f, (p == "" ? "" : sprintf("%.1f", p / 1024))
            }'
    done
    awk -v a="${med[apply.new]}" -v z="${med[runs0.new]}" -v s="${med[smooth9.new]}" -v f="${med[floor.new]}" \
        -v h="${med[help.new]}" -v t="${med[true.new]}" -v m="${med[magick.new]:-}" -v bytes="$bytes" -v peak="${peak[apply]:-}" \
        'BEGIN {
            printf "  corvane-apply %.2f x the floor, --runs 0 %.2f x the floor, --smoothness 9 %.2f x --smoothness 2, --help %.2f x true", a / f, z / f, s / a, h / t
            if (peak != "") printf ", peak %.2f x the file", peak * 1024 / bytes
            if (m != "") printf ", ImageMagick %.1f x corvane-apply", m / a
            printf "\n"
        }'
}

if [ -n "${PHOTO:-}" ]; then
    measure_size "$(basename "$PHOTO" .bmp)"
else
    for size in $sizes; do
        measure_size "$size"
    done
fi
