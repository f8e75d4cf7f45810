#!/usr/bin/env bash
# Runs corvane_soak on a display of its own: Xvfb and openbox are started for
# it and stopped afterwards. The arguments go to corvane_soak, e.g.
#
#   bench/soak/run-soak.sh --cycles 500
#
# BUILD names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
. bench/programs.sh
bench_needs Xvfb openbox xclip
[ -x "$build/bench/soak/corvane_soak" ] || { echo "run-soak: build $build/bench/soak/corvane_soak first" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes its display number to the descriptor that -displayfd names
# once it accepts connections.
mkfifo "$work/display"
Xvfb -noreset -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3> "$work/display" 2> "$work/xvfb.log" &
server_pid=$!
read -r -t 30 number < "$work/display" || { echo "run-soak: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"
openbox > "$work/openbox.log" 2>&1 &
wm_pid=$!
"$build/bench/soak/corvane_soak" "$@"
