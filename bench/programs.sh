# Sourced by the benchmark scripts: the programs they time, found in a build,
# and ImageMagick's convert, which makes their photographs.

# bench_program VARIABLE PATH: sets VARIABLE to PATH made absolute, or tells
# what to build and exits.
bench_program() {
    if [ ! -x "$2" ]; then
        echo "$(basename "$0"): no $2; build first" >&2
        exit 1
    fi
    printf -v "$1" '%s' "$(realpath "$2")"
}

# The one in /usr/bin before any other on the PATH: other builds of it
# differ in their limits and their noise.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert)
