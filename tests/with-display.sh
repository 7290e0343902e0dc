#!/bin/sh
# Runs a test program with an X display to itself, which the editor tests need: they play the
# editor through its window and move the display's pointer. The display is a free one of the pool
# in TVG_DISPLAY_POOL, held with a lock while the program runs; without a pool, the one in DISPLAY
# (a program run alone, watched on one's own screen); else a private Xvfb started for this run. The
# pool wins over DISPLAY: the test programs a run starts in parallel must never share a pointer,
# nor play on the desktop of whoever started the run (or on a display a stale DISPLAY names). A
# test run starts the pool once, one display per test run in parallel, which spares every program
# starting a server of its own:
#   with-display.sh --start-pool DIR COUNT
#   with-display.sh --stop-pool DIR

# Starts an Xvfb that writes its display number to $1.
start_server() {
    Xvfb -displayfd 3 -screen 0 2100x1400x24 -dpi 96 -nolisten tcp 3>"$1" >/dev/null 2>&1 &
    server=$!
}

# Waits up to thirty seconds for the display number in $1 (a server that meets another's fresh
# lock file waits a few seconds before it tries the next number).
wait_for_display() {
    tries=0
    while [ ! -s "$1" ] && [ $tries -lt 600 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    [ -s "$1" ]
}

case "$1" in
--start-pool)
    # One after another: servers started together race for the same display number.
    i=0
    while [ $i -lt "$3" ]; do
        start_server "$2/$i.display"
        echo $server >"$2/$i.pid"
        wait_for_display "$2/$i.display" || { echo "with-display.sh: Xvfb did not start" >&2; exit 1; }
        i=$((i + 1))
    done
    exit 0
    ;;
--stop-pool)
    for pid in "$2"/*.pid; do
        [ -e "$pid" ] && kill "$(cat "$pid")" 2>/dev/null
    done
    rm -rf "$2"
    exit 0
    ;;
esac

if [ -n "$TVG_DISPLAY_POOL" ] && [ -d "$TVG_DISPLAY_POOL" ]; then
    while :; do
        for display in "$TVG_DISPLAY_POOL"/*.display; do
            exec 9>"${display%.display}.lock"
            if flock -n 9; then
                DISPLAY=":$(cat "$display")" "$@" 9>&-
                exit $?
            fi
        done
        sleep 0.05
    done
fi

if [ -n "$DISPLAY" ]; then
    exec "$@"
fi

dir=$(mktemp -d)
start_server "$dir/display"
if ! wait_for_display "$dir/display"; then
    echo "with-display.sh: Xvfb did not start" >&2
    kill $server 2>/dev/null
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$(cat "$dir/display")" "$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir"
exit $status
