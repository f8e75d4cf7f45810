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

# bench_grainy_photo WIDTHxHEIGHT FILE.bmp: a shaded, grainy picture, saved
# as a plain 24-bit BMP with a 40-byte header. ImageMagick's policy on
# Debian keeps its pixel cache under 1 GiB, which a picture much above 24
# megapixels outgrows: one wider or taller than PHOTO_TILE (6000x4000) is
# tiled from one of that size at most, which costs the effect the same as a
# picture of its own.
bench_grainy_photo() {
    local size=$1 file=$2 width height tile_size=${PHOTO_TILE:-6000x4000}
    bench_megapixels "$size" > /dev/null
    bench_megapixels "$tile_size" > /dev/null
    width=${size%x*}
    height=${size#*x}
    local tile_width=${tile_size%x*} tile_height=${tile_size#*x}
    if [ "$width" -le "$tile_width" ] && [ "$height" -le "$tile_height" ]; then
        "$convert" -size "$size" -seed 7 gradient:'#f4c8a8-#6a4632' \
            -attenuate 0.4 +noise Gaussian -alpha off -type TrueColor "BMP3:$file"
        return
    fi
    bench_needs perl
    local tile="$file.tile.bmp"
    bench_grainy_photo "$((width < tile_width ? width : tile_width))x$((height < tile_height ? height : tile_height))" \
        "$tile"
    # Each row of the picture repeats one of the tile, cut to the width;
    # rows are stored bottom-up in both, each padded to four bytes.
    perl -e '
        my ($in, $w, $h, $out) = @ARGV;
        open(my $f, "<:raw", $in) or die "$in: $!\n";
        my $d = do { local $/; <$f> };
        my $off = unpack("V", substr($d, 10, 4));
        my ($tw, $th, $planes, $bpp) = unpack("l< l< v v", substr($d, 18, 12));
        die "$in: not a bottom-up 24-bit BMP\n" unless $bpp == 24 && $tw > 0 && $th > 0;
        my $ts = ($tw * 3 + 3) & ~3;
        my $s = ($w * 3 + 3) & ~3;
        my @rows;
        for my $y (0 .. $th - 1) {
            my $line = substr($d, $off + $y * $ts, $tw * 3) x (int($w / $tw) + 1);
            push @rows, substr($line, 0, $w * 3) . ("\0" x ($s - $w * 3));
        }
        open(my $o, ">:raw", $out) or die "$out: $!\n";
        print $o "BM", pack("V v v V", 54 + $s * $h, 0, 0, 54),
            pack("V l< l< v v V V l< l< V V", 40, $w, $h, 1, 24, 0, $s * $h, 2835, 2835, 0, 0);
        print $o $rows[$_ % $th] for 0 .. $h - 1;
        close($o) or die "$out: $!\n";
    ' "$tile" "$width" "$height" "$file"
    rm -f "$tile"
    # The program would take a file cut short; the benchmark must not.
    local bytes=$((54 + (width * 3 + 3) / 4 * 4 * height))
    if [ "$(stat -c %s "$file")" -ne "$bytes" ]; then
        echo "$(basename "$0"): the tiled $file is not $bytes bytes long" >&2
        exit 1
    fi
}
