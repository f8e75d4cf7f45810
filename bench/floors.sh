#!/usr/bin/env bash
# corvane-apply on BMP, JPEG and PNG beside each format's floor, the least
# its file can cost without overlapping reading, treating and writing:
# corvane_floor_thp (bench/FloorCopy.cpp in huge pages: one read, one write
# to a temporary name, a rename), corvane_jpegfloor (bench/JpegFloor.cpp: a
# whole decode and encode with libjpeg-turbo at corvane-apply's settings) and
# corvane_pngfloor (bench/PngFloor.cpp: the same with libpng at zlib level
# 6); beside cp of the same file, libvips's copy (a decode and an encode that
# treat nothing, overlapped) and its Gaussian blur of 2 pixels, where vips is
# installed, and ImageMagick's Gaussian noise (-attenuate 1) with a 2-pixel
# blur; and corvane-apply on one core. For each size and format the commands
# run interleaved, in a rotating order, for ROUNDS rounds after one warm-up
# round, each into a new output (removed before each run, untimed); each
# figure is the median of its rounds. Then the minor page faults and the
# peak resident memory of one run of each, the ratios, and a batch:
# corvane-apply -o on FILES JPEGs against jpegfloor through xargs -P, one
# process a file, on every processor. A command that fails in the warm-up
# round (ImageMagick beyond its pixel cache, say) reads "-".
#
# usage: bench/floors.sh [BUILD_DIR]     (default: build)
#   SIZES="6000x4000 12000x8000 1000x1000"   picture sizes, WIDTHxHEIGHT
#   FORMATS="bmp jpg png"                     formats measured
#   ROUNDS=5                                  timed rounds
#   MAGICK=1                                  0 leaves ImageMagick out
#   SAMPLE=0                                  1 resizes the example
#                                             photograph (SHARED_DIR/samples/
#                                             astronaut.bmp) instead of noise
#   FILES=200 SIZE=4000x3000                  the batch; FILES=0 leaves it out
#   VIPS=PATH                                 the vips program; empty leaves
#                                             it out
# Every picture is made as a BMP and written as JPEG (quality 92) and PNG by
# corvane-apply --runs 0, so each input is in the form corvane-apply writes.
set -euo pipefail

build=${1:-build}
. "$(dirname "$0")/programs.sh"
bench_program apply "$build/tools/corvane-apply"
bench_program floor_bmp "$build/bench/corvane_floor_thp"
bench_program floor_jpg "$build/bench/corvane_jpegfloor"
bench_program floor_png "$build/bench/corvane_pngfloor"
bench_needs convert taskset
time_program=/usr/bin/time
[ -x "$time_program" ] || time_program=
vips=${VIPS-$(command -v vips || true)}
sizes=${SIZES:-"6000x4000 12000x8000 1000x1000"}
formats=${FORMATS:-"bmp jpg png"}
rounds=${ROUNDS:-5}
magick=${MAGICK:-1}
sample=${SAMPLE:-0}
files=${FILES:-200}
batch_size=${SIZE:-4000x3000}
shared=${SHARED_DIR:-$(dirname "$0")/../../shared}
# The strength the README names, as bench/compare_apply.sh has it.
noise=1
for size in $sizes; do bench_megapixels "$size" >/dev/null; done
bench_megapixels "$batch_size" >/dev/null
if [ "$sample" = 1 ] && [ ! -r "$shared/samples/astronaut.bmp" ]; then
    echo "SKIPPED: $(basename "$0"): SAMPLE=1 needs $shared/samples/astronaut.bmp"
    exit 77
fi
# The first processor this process may run on, for the one-core runs.
one_core=$(awk '/^Cpus_allowed_list/ { split($2, a, "[,-]"); print a[1] }' /proc/self/status)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# make_photo WIDTHxHEIGHT FILE.bmp
make_photo() {
    if [ "$sample" = 1 ]; then
        "$convert" "$shared/samples/astronaut.bmp" -resize "$1!" -alpha off -type TrueColor "BMP3:$2"
    else
        bench_grainy_photo "$1" "$2"
        # A picture larger than the tile repeats it, which deflate finds
        # within a row: corvane-apply's grain, laid once, makes every
        # pixel its own, as in a photograph.
        local width=${1%x*} height=${1#*x} tile_size=${PHOTO_TILE:-6000x4000}
        if [ "$width" -gt "${tile_size%x*}" ] || [ "$height" -gt "${tile_size#*x}" ]; then
            "$apply" --seed 7 "$2" "$2"
        fi
    fi
    "$apply" --runs 0 "$2" "$2"
}

# The command line of one command on the photograph of a format, into its
# own output, in the array argv.
command_line() {
    local name=$1 format=$2 photo=$3 out="$work/out-$1.$2" vips_options=
    case $format in
    jpg) vips_options="[Q=92,subsample-mode=off]" ;;
    png) vips_options="[compression=6]" ;;
    esac
    case $name.$format in
    apply.*) argv=("$apply" "$photo" "$out") ;;
    apply1.*) argv=(taskset -c "$one_core" "$apply" "$photo" "$out") ;;
    floor.bmp) argv=("$floor_bmp" "$photo" "$out") ;;
    floor.jpg) argv=("$floor_jpg" "$photo" "$out") ;;
    floor.png) argv=("$floor_png" "$photo" "$out") ;;
    cp.*) argv=(cp "$photo" "$out") ;;
    vcopy.*) argv=("$vips" copy "$photo" "$out$vips_options") ;;
    vblur.*) argv=("$vips" gaussblur "$photo" "$out$vips_options" 2) ;;
    magick.bmp) argv=("$convert" "$photo" -attenuate "$noise" +noise Gaussian -blur 0x2 "BMP3:$out") ;;
    magick.jpg) argv=("$convert" "$photo" -attenuate "$noise" +noise Gaussian -blur 0x2 -quality 92 "$out") ;;
    magick.png) argv=("$convert" "$photo" -attenuate "$noise" +noise Gaussian -blur 0x2 -quality 65 "$out") ;;
    esac
}

# What the summary at the end prints, one line each.
summary=()
peaks=()

# measure FORMAT WIDTHxHEIGHT PHOTO
measure() {
    local format=$1 size=$2 photo=$3 width=${2%x*} height=${2#*x}
    local raw=$((width * height * 3)) bytes
    bytes=$(stat -c %s "$photo")
    local names=(apply floor cp)
    [ "$format" != png ] && names+=(apply1)
    names+=(vcopy vblur)
    [ "$magick" = 1 ] && names+=(magick)

    # Without vips its rows read "-".
    declare -A times=() dropped=()
    [ -z "$vips" ] && dropped=([vcopy]=1 [vblur]=1)
    local round i count=${#names[@]} name argv start end
    for ((round = 0; round <= rounds; round++)); do
        for ((i = 0; i < count; i++)); do
            name=${names[$(((i + round) % count))]}
            [ -n "${dropped[$name]:-}" ] && continue
            rm -f "$work/out-$name.$format"
            command_line "$name" "$format" "$photo"
            start=$(now_us)
            if ! "${argv[@]}" >/dev/null 2>"$work/stderr"; then
                if [ "$round" -gt 0 ]; then
                    echo "$(basename "$0"): ${argv[*]} failed:" >&2
                    cat "$work/stderr" >&2
                    exit 1
                fi
                dropped[$name]=1
                continue
            fi
            end=$(now_us)
            # Round 0 warms the page cache and the programs up.
            [ "$round" -gt 0 ] && times[$name]+="$((end - start)) "
        done
    done

    declare -A med=() faults=() peak=() out_bytes=()
    for name in "${names[@]}"; do
        [ -n "${dropped[$name]:-}" ] && continue
        med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
        if [ -n "$time_program" ]; then
            rm -f "$work/out-$name.$format"
            command_line "$name" "$format" "$photo"
            local figures
            figures=$("$time_program" -f "%R %M" "${argv[@]}" 2>&1 >/dev/null | tail -1)
            faults[$name]=${figures% *}
            peak[$name]=${figures#* }
        fi
        out_bytes[$name]=$(stat -c %s "$work/out-$name.$format")
    done
    # Whether the floor writes what corvane-apply writes when it treats
    # nothing, the check that it uses corvane-apply's settings: the same
    # bytes, or at least the same pixels (a stream cut otherwise, in restart
    # intervals or deflate blocks, decodes to the same), compared as BMPs.
    local same=no same_pixels=no runs0_bytes
    "$apply" --runs 0 "$photo" "$work/runs0.$format"
    runs0_bytes=$(stat -c %s "$work/runs0.$format")
    if cmp -s "$work/runs0.$format" "$work/out-floor.$format"; then
        same=yes
        same_pixels=yes
    else
        "$apply" --runs 0 "$work/runs0.$format" "$work/runs0-pixels.bmp"
        "$apply" --runs 0 "$work/out-floor.$format" "$work/floor-pixels.bmp"
        cmp -s "$work/runs0-pixels.bmp" "$work/floor-pixels.bmp" && same_pixels=yes
    fi

    echo
    echo "$format $size: $bytes bytes, $rounds rounds, medians in ms; $(nproc) processors usable of $(getconf _NPROCESSORS_ONLN); load average $(load)"
    printf '  %-8s %10s %8s %8s %9s %9s %9s %12s\n' command ms "x floor" "x cp" faults "peak MB" "x raw" "output bytes"
    for name in "${names[@]}"; do
        awk -v name="$name" -v n="${med[$name]:-}" -v fl="${med[floor]}" -v c="${med[cp]}" -v f="${faults[$name]:-}" \
            -v p="${peak[$name]:-}" -v raw="$raw" -v o="${out_bytes[$name]:-}" \
            'BEGIN {
                if (n == "") { printf "  %-8s %10s %8s %8s %9s %9s %9s %12s\n", name, "-", "-", "-", "-", "-", "-", "-"; exit }
                printf "  %-8s %10.2f %8.2f %8.2f", name, n / 1000, n / fl, n / c
                if (p == "") printf " %9s %9s %9s", "-", "-", "-"
                else printf " %9s %9.1f %9.2f", f, p / 1024, p * 1024 / raw
                printf " %12s\n", o
            }'
    done
    local ratios
    ratios=$(awk -v a="${med[apply]}" -v fl="${med[floor]}" -v c="${med[cp]}" -v v="${med[vcopy]:-}" \
        -v one="${med[apply1]:-}" -v ao="$runs0_bytes" -v fo="${out_bytes[floor]}" -v p="${peak[apply]:-}" \
        -v raw="$raw" -v same="$same" -v same_pixels="$same_pixels" \
        'BEGIN {
            printf "corvane-apply %.2f x the floor, %.2f x cp, ", a / fl, a / c
            printf "%s x vips copy, ", (v == "" ? "-" : sprintf("%.2f", a / v))
            printf "%s x as fast on all cores as on one, ", (one == "" ? "-" : sprintf("%.2f", one / a))
            printf "--runs 0 output %.3f x the floor'"'"'s, ", ao / fo
            printf "peak %s x the raw picture; ", (p == "" ? "-" : sprintf("%.2f", p * 1024 / raw))
            printf "the floor writes corvane-apply --runs 0'"'"'s bytes: %s, its pixels: %s\n", same, same_pixels
        }')
    echo "  $ratios"
    local pixels=$((width * height)) floor_name
    case $format in
    bmp) floor_name=floor_thp ;;
    jpg) floor_name=jpegfloor ;;
    png) floor_name=pngfloor ;;
    esac
    summary+=("$(awk -v format="$format" -v size="$size" -v large=$((pixels >= 24000000)) -v a="${med[apply]}" \
        -v fl="${med[floor]}" -v c="${med[cp]}" -v v="${med[vcopy]:-}" -v one="${med[apply1]:-}" \
        -v ao="$runs0_bytes" -v fo="${out_bytes[floor]}" -v floor_name="$floor_name" \
        'BEGIN {
            printf "  %s %s: corvane-apply %.2f x %s", format, size, a / fl, floor_name
            if (format == "bmp" && large) printf ", %.2f x cp (goal: at most 1.0)", a / c
            if (format == "bmp" && !large) printf " (goal: at most 1.5), %.2f x cp", a / c
            if (format == "jpg") {
                printf " (goal: at most 0.7), %s x vips copy (goal: below 1)", (v == "" ? "-" : sprintf("%.2f", a / v))
                printf ", %s x as fast on all cores as on one (goal: at least 3)", (one == "" ? "-" : sprintf("%.2f", one / a))
            }
            if (format == "png") printf " (goal: at most 0.3), --runs 0 output %.3f x %s'"'"'s (goal: at most 1.05)", ao / fo, floor_name
            printf "\n"
        }')")
    [ -n "${peak[apply]:-}" ] && peaks+=("$format $(awk -v p="${peak[apply]}" -v raw="$raw" 'BEGIN { printf "%.2f", p * 1024 / raw }')")
    rm -f "$work"/out-* "$work"/runs0* "$work"/*-pixels.bmp
    return 0
}

for size in $sizes; do
    make_photo "$size" "$work/photo.bmp"
    for format in $formats; do
        [ "$format" = bmp ] || "$apply" --runs 0 "$work/photo.bmp" "$work/photo.$format"
    done
    for format in $formats; do
        measure "$format" "$size" "$work/photo.$format"
    done
    rm -f "$work"/photo.*
done

# The batch: the same photograph under FILES names, as bench/batch_apply.sh
# has it; corvane-apply -o takes them all in one process, the floor one
# process a file on every processor.
batch_line=
if [ "$files" -gt 0 ]; then
    make_photo "$batch_size" "$work/batch.bmp"
    "$apply" --runs 0 "$work/batch.bmp" "$work/batch.jpg"
    mkdir "$work/in"
    for ((i = 1; i <= files; i++)); do
        ln "$work/batch.jpg" "$work/in/photo-$i.jpg"
    done
    cores=$(nproc)
    declare -A batch_times=() batch_cpu=()
    for ((round = 0; round <= rounds; round++)); do
        for ((i = 0; i < 2; i++)); do
            method=$(((i + round) % 2))
            rm -rf "$work/out"
            mkdir "$work/out"
            if [ "$method" = 0 ]; then
                argv=("$apply" -o "$work/out" "$work/in"/*)
            else
                argv=(sh -c 'for f in "$1"/*; do printf "%s\n%s\n" "$f" "$2/${f##*/}"; done | xargs -d "\n" -P"$3" -n 2 "$4"' \
                    sh "$work/in" "$work/out" "$cores" "$floor_jpg")
            fi
            [ -n "$time_program" ] && argv=("$time_program" -o "$work/cpu" -f "%U %S" "${argv[@]}")
            start=$(now_us)
            "${argv[@]}" >/dev/null
            end=$(now_us)
            written=$(find "$work/out" -type f -name '*.jpg' | wc -l)
            if [ "$written" -ne "$files" ]; then
                echo "$(basename "$0"): the batch wrote $written of $files files" >&2
                exit 1
            fi
            if [ "$round" -gt 0 ]; then
                batch_times[$method]+="$((end - start)) "
                [ -n "$time_program" ] && batch_cpu[$method]+="$(awk '{ print ($1 + $2) * 1000 }' "$work/cpu") "
            fi
        done
    done
    echo
    echo "batch: $files JPEGs of $batch_size, $rounds rounds, medians; xargs -P$cores; load average $(load)"
    declare -A batch_med=() cpu_med=()
    for method in 0 1; do
        batch_med[$method]=$(tr ' ' '\n' <<<"${batch_times[$method]}" | grep . | median)
        cpu_med[$method]=$(tr ' ' '\n' <<<"${batch_cpu[$method]:-}" | grep . | median)
        awk -v label="$([ "$method" = 0 ] && echo "corvane-apply -o" || echo "jpegfloor xargs")" \
            -v t="${batch_med[$method]}" -v c="${cpu_med[$method]}" -v files="$files" \
            'BEGIN {
                printf "  %-16s %8.2f s %8.1f files/s", label, t / 1e6, files * 1e6 / t
                if (c == "") printf "   CPU -\n"
                else printf "   CPU %.1f ms a file\n", c / files
            }'
    done
    batch_line=$(awk -v a="${batch_med[0]}" -v f="${batch_med[1]}" -v ac="${cpu_med[0]}" -v fc="${cpu_med[1]}" \
        -v files="$files" \
        'BEGIN {
            printf "  batch: corvane-apply -o gives %.2f x the files/s of jpegfloor through xargs (goal: at least 0.9)", f / a
            if (ac != "" && fc != "") printf ", CPU a file %.1f ms against %.1f ms", ac / files, fc / files
            printf "\n"
        }')
fi

echo
echo "goals, side by side:"
printf '%s\n' "${summary[@]}"
if [ ${#peaks[@]} -eq 0 ]; then
    echo "  peak memory / raw picture: - (no /usr/bin/time) (goal: at most 1.3)"
else
    printf '%s\n' "${peaks[@]}" | awk '
        { if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2; if (!($1 in hi) || $2 > hi[$1]) hi[$1] = $2; if (!($1 in seen)) order[++n] = $1; seen[$1] = 1 }
        END {
            printf "  peak memory / raw picture:"
            for (i = 1; i <= n; i++) printf "%s %s %s", (i > 1 ? "," : ""), order[i], (lo[order[i]] == hi[order[i]] ? lo[order[i]] : lo[order[i]] "-" hi[order[i]])
            printf " (goal: at most 1.3)\n"
        }'
fi
[ -n "$batch_line" ] && echo "$batch_line"
exit 0
