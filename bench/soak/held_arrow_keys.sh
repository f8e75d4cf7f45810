#!/usr/bin/env bash
# Holds arrow keys in the Controls dialog's fields, with the preview on, on a
# 12000 x 8000 picture in the real program under Xvfb and openbox, and
# watches whether the program goes away. Each try is one key held down for a
# random time (X's own key repeat stepping the value) and let go; the
# program is started again every few tries. Core dumps are on
# (ulimit -c unlimited; they land where the kernel's core_pattern puts them,
# the run's folder when it names a plain file). Prints one line per try and
# a summary; keeps the program's stderr, its peak memory and any core in
# the run's folder.
#
# usage: bench/soak/held_arrow_keys.sh [BUILD_DIR] [TRIES] [CPUS]
#        (defaults: build, 100, 12-14)
# HELD_KEYS_MEMORY_KB, when set, is the program's address space limit
# (ulimit -v), so that its memory runs short while the preview works.
set -u

build=$(cd "${1:-build}" && pwd)
tries=${2:-100}
cpus=${3:-12-14}
program="$build/app/corvane"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
for tool in Xvfb openbox xdotool xset; do
  command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/held-keys.XXXXXX)
echo "run folder: $work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
ulimit -c unlimited

picture="$work/picture.bmp"
taskset -c "$cpus" /usr/bin/convert -size 12000x8000 gradient:'#f4c8a8-#6a4632' -alpha off -type TrueColor \
  "BMP3:$picture" || exit 2

exec 3< <(taskset -c "$cpus" Xvfb -displayfd 1 -nolisten tcp -screen 0 1600x1000x24 2> "$work/xvfb.log")
read -r -t 30 display <&3 || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$display"
openbox > "$work/openbox.log" 2>&1 &
wm=$!
xvfb_pid=$(pgrep -n -x Xvfb -P $$ 2> /dev/null || true)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null
  kill "$wm" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
}
trap cleanup EXIT
for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break; sleep 0.1; done
# Repeat sooner and faster than X's default (660 ms, 25 a second), so that a
# short hold steps the value many times.
xset r on
xset r rate 250 40

active_name() { xdotool getactivewindow getwindowname 2> /dev/null; }
wait_active() { # NAME SECONDS
  local i
  for i in $(seq $(($2 * 20))); do
    [ "$(active_name)" = "$1" ] && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.05
  done
  return 1
}

start_program() {
  (
    cd "$work/cores" || exit 1
    [ -n "${HELD_KEYS_MEMORY_KB:-}" ] && ulimit -v "$HELD_KEYS_MEMORY_KB"
    exec taskset -c "$cpus" "$program" "$picture" 2>> "$work/stderr.log"
  ) &
  pid=$!
  local i window=
  for i in $(seq 1200); do
    window=$(xdotool search --onlyvisible --name "^Corvane -- Skin Effects$" 2> /dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.05
  done
  [ -n "$window" ] || return 1
  xdotool windowactivate --sync "$window" > /dev/null 2>&1
  wait_active "Corvane -- Skin Effects" 30 || return 1
  xdotool key --clearmodifiers ctrl+t
  wait_active "Corvane Controls" 30 || return 1
  # Apply has the focus first; two Tabs reach the detail field.
  xdotool key Tab Tab
  field=0
}

mkdir -p "$work/cores"
vanished=0
done_tries=0
starts=0
pid=
for try in $(seq "$tries"); do
  if [ -z "$pid" ] || [ $(((try - 1) % 10)) -eq 0 ]; then
    if [ -n "$pid" ]; then
      kill "$pid" 2> /dev/null
      wait "$pid" 2> /dev/null
    fi
    starts=$((starts + 1))
    if ! start_program; then
      wait "$pid" 2> /dev/null
      echo "start $starts: the program did not come up (status $?)"
      pid=
      continue
    fi
  fi
  # A field at random. The tab stops from the detail field on are the
  # detail field, its up-down, the smoothness field and the centre weight;
  # only the smoothness field steps with the arrow keys (the detail up-down
  # has no arrow keys of its own), so it takes most tries, and every fifth
  # one holds the mouse on an arrow of the detail up-down, which repeats as
  # a key does. The others show that a held key that changes nothing does
  # no harm.
  choices=(2 2 2 0 1 3)
  want=${choices[$((RANDOM % ${#choices[@]}))]}
  delta=$((want - field))
  while [ $delta -gt 0 ]; do xdotool key Tab; delta=$((delta - 1)); done
  while [ $delta -lt 0 ]; do xdotool key shift+Tab; delta=$((delta + 1)); done
  field=$want
  key=Up
  [ $((RANDOM % 2)) -eq 0 ] && key=Down
  mouse=0
  [ $((try % 5)) -eq 0 ] && mouse=1
  hold_ms=$((300 + RANDOM % 3700))
  hold=$(printf '%d.%03d' $((hold_ms / 1000)) $((hold_ms % 1000)))
  if [ $mouse -eq 1 ]; then
    # The up-down's arrows, in pixels of the dialog at its font.
    dialog=$(xdotool getactivewindow)
    if [ "$key" = Up ]; then xdotool mousemove --window "$dialog" 113 70; else xdotool mousemove --window "$dialog" 113 81; fi
    xdotool mousedown 1
    sleep "$hold"
    xdotool mouseup 1
    key="mouse-$key"
    # The click may have moved the focus: it goes back to the smoothness
    # field, clicked.
    xdotool mousemove --window "$dialog" 268 75 click 1
    field=2
  else
    xdotool keydown "$key"
    sleep "$hold"
    xdotool keyup "$key"
  fi
  # The program must still answer after the key is let go: the dialog is
  # still the active window and the process is there.
  sleep 0.5
  peak=$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status" 2> /dev/null)
  done_tries=$((done_tries + 1))
  if ! kill -0 "$pid" 2> /dev/null; then
    wait "$pid"
    status=$?
    vanished=$((vanished + 1))
    echo "try $try: stop $want $key ${hold_ms} ms: THE PROGRAM WENT AWAY (status $status)"
    ls -l "$work/cores"
    pid=
    continue
  fi
  # The dialog as the key left it, at the first try of each start: its
  # values show whether the repeat stepped them.
  if [ $(((try - 1) % 10)) -eq 0 ] && command -v import > /dev/null; then
    import -window "$(xdotool getactivewindow)" "$work/dialog-$try.png" 2> /dev/null
  fi
  echo "try $try: stop $want $key ${hold_ms} ms: alive, peak $peak, active '$(active_name)'"
done
[ -n "$pid" ] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
pid=
echo "summary: $done_tries tries, $starts starts, $vanished vanished; stderr lines: $(wc -l < "$work/stderr.log" 2> /dev/null || echo 0); cores: $(ls "$work/cores" | wc -l)"
