# Sourced by the benchmark scripts, which run under bash: the programs they
# time, found in a build, the tools they need, and ImageMagick's convert,
# which makes their photographs.

# bench_program VARIABLE PATH: sets VARIABLE to PATH made absolute, or tells
# what to build and exits.
bench_program() {
    if [ ! -x "$2" ]; then
        echo "$(basename "$0"): no $2; build first" >&2
        exit 1
    fi
    printf -v "$1" '%s' "$(realpath "$2")"
}

# bench_needs TOOL...: each tool is on the PATH, or the script says which is
# missing and exits with status 77, which ctest counts as skipped: the
# benchmark could not run, and nothing was measured.
bench_needs() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null; then
            echo "SKIPPED: $(basename "$0") needs $tool (scripts/install-deps test installs it)"
            exit 77
        fi
    done
}

# bench_megapixels WIDTHxHEIGHT: the picture's pixels in millions, or a
# complaint and an exit for anything else.
bench_megapixels() {
    if [[ ! $1 =~ ^([1-9][0-9]{0,5})x([1-9][0-9]{0,5})$ ]]; then
        echo "$(basename "$0"): $1 is no size WIDTHxHEIGHT" >&2
        exit 1
    fi
    awk -v w="${BASH_REMATCH[1]}" -v h="${BASH_REMATCH[2]}" 'BEGIN { printf "%.3g\n", w * h / 1e6 }'
}

# The one in /usr/bin before any other on the PATH: other builds of it
# differ in their limits and their noise. Empty where there is none; the
# scripts that make pictures ask for it with bench_needs convert first.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)
