# Sourced by the benchmark scripts that run the window program: a work folder
# and the programs started beside the run, all gone when it ends, a wait on a
# condition, and a private X display under openbox.

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

now() { echo $(($(date +%s%N) / 1000000)); }

# Polls until the command succeeds, for at most $1 seconds.
wait_until() {
    local limit=$(($(now) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now)" -lt "$limit" ] || { echo "$(basename "$0"): timed out waiting for: $*" >&2; exit 1; }
        sleep 0.002
    done
}

# Xvfb on a display number of its own, and openbox on it once the server
# answers; DISPLAY names it from then on. openbox names its check window on
# the root before it has read its settings, and a window mapped in between
# is never managed: the command it runs once started is the sign to wait for.
start_private_display() {
    exec 3> "$work/display"
    Xvfb -noreset -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 2> /dev/null &
    pids+=($!)
    wait_until 20 test -s "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    openbox --startup "touch $(printf %q "$work/openbox-started")" > /dev/null 2>&1 &
    pids+=($!)
    wait_until 60 test -e "$work/openbox-started"
}
