#!/bin/sh
# Runs the README's GNU parallel line on this machine alone (its --sshlogin
# list replaced by ':') over three photographs, and checks that every result
# is what a single call gives. Exits 77, which ctest reports as skipped, when
# GNU parallel is not installed.
#
# usage: readme_parallel_line.sh README CORVANE_APPLY SAMPLE.bmp
set -eu
readme=$1
apply=$2
sample=$3
if ! command -v parallel > /dev/null 2>&1; then
    echo "GNU parallel is missing; scripts/install-deps installs it"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The line and its continuation, as the README shows it.
line=$(awk '/^    parallel --sshlogin/ { taking = 1 }
            taking { sub(/^    /, ""); printf "%s\n", $0; if ($0 !~ /\\$/) exit }' "$readme")
[ -n "$line" ] || { echo "no GNU parallel line in $readme"; exit 1; }
local_line=$(printf '%s\n' "$line" | sed 's/--sshlogin [^ ]*/--sshlogin :/')

mkdir -p "$work/photos" "$work/home/.parallel" "$work/bin" "$work/expected"
# A home of its own, where the citation notice has been seen.
touch "$work/home/.parallel/will-cite"
ln -s "$(cd "$(dirname "$apply")" && pwd)/$(basename "$apply")" "$work/bin/corvane-apply"
# Three different photographs.
"$apply" --runs 0 "$sample" "$work/photos/first.jpg"
"$apply" --runs 1 "$sample" "$work/photos/second.jpg"
"$apply" --runs 1 --seed 9 "$sample" "$work/photos/third.jpg"

cd "$work"
HOME="$work/home" PATH="$work/bin:$PATH" sh -c "$local_line"

options=$(printf '%s\n' "$line" | sed -n 's/.*corvane-apply \(.*\) {} results.*/\1/p')
for name in first second third; do
    # shellcheck disable=SC2086  # the README's options, word by word
    "$apply" $options "photos/$name.jpg" "expected/$name.jpg"
    cmp "expected/$name.jpg" "results/$name.jpg"
done
echo "the README's GNU parallel line gave every result a single call gives"
