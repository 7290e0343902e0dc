#!/bin/sh
# Runs a test program with an X display: the one in DISPLAY, else a private Xvfb for this run.
# The editor tests play the editor through its window and need one.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 2100x1400x24 -dpi 96 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
server=$!
tries=0
while [ ! -s "$dir/display" ] && [ $tries -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
if [ ! -s "$dir/display" ]; then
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
