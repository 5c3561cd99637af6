#!/usr/bin/env bash
# xvfb.sh start DIR | stop DIR | run DIR PROGRAM [ARGS...]: an X server without a screen for the
# Windows tests' windows (Wine makes no window without a display). start runs Xvfb on a display
# it picks itself and notes the display and the PID in DIR; stop ends that Xvfb; run runs
# tools/wine-run PROGRAM ARGS on that display.
set -euo pipefail
action=$1 dir=$2
shift 2
wine_run=$(dirname "$0")/../../tools/wine-run

# Our Xvfb, if it still runs: its PID names an Xvfb.
running() {
    local pid
    pid=$(cat "$dir/pid" 2>/dev/null) || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && echo "$pid"
}

case $action in
start)
    running >/dev/null && [ -s "$dir/display" ] && exit 0
    mkdir -p "$dir"
    rm -f "$dir/display"
    # Its own session, and none of ctest's output held: ctest would wait for it.
    setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && exit 0
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    exit 1
    ;;
stop)
    if pid=$(running); then kill "$pid"; fi
    rm -f "$dir/pid" "$dir/display"
    ;;
run)
    exec "$wine_run" --display ":$(tr -d '\n' <"$dir/display")" "$@"
    ;;
*)
    echo "usage: xvfb.sh start|stop|run DIR [PROGRAM ARGS...]" >&2
    exit 2
    ;;
esac
