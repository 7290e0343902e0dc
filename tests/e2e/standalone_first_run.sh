#!/usr/bin/env bash
# A newcomer's first run of the standalone, in a virtual display with an empty home: the window
# opens, each page button and the language choice respond (a screenshot after each), and the
# language chosen is still there when the program starts again.
#   tests/e2e/standalone_first_run.sh [standalone-binary] [screenshot-folder]
# Without a display server of its own it re-runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/../.."

app=${1:-"build/TorvaleGuitar_artefacts/Release/Standalone/Torvale Guitar"}
shots=${2:-"build/e2e-shots"}
app=$(realpath "$app")
mkdir -p "$shots"
shots=$(realpath "$shots")

if [ -z "${TVG_E2E_IN_XVFB:-}" ]; then
    for tool in xvfb-run xdotool import compare; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
    done
    TVG_E2E_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$app" "$shots"
fi

home=$(mktemp -d)
pid=""
cleanup()
{
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home/home" XDG_CONFIG_HOME="$home/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/KORVEX Tonemarch/Torvale Guitar/ui-settings.json"

fail() { echo "FAIL: $*" >&2; exit 1; }

start_app()
{
    "$app" >"$home/app.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 150); do
        window=$(xdotool search --onlyvisible --name '^Torvale Guitar$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the standalone exited at start: $(cat "$home/app.log")"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window within 30 s"
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The editor fills the bottom 1000 x 660 of the window, under the title bar.
    editorTop=$((HEIGHT - 660))
    [ "$WIDTH" -ge 1000 ] && [ "$editorTop" -ge 0 ] || fail "window is ${WIDTH}x${HEIGHT}"
}

# Clicks design point (x, y) of the editor.
click()
{
    xdotool mousemove --window "$window" "$1" $(($2 + editorTop)) click 1
    sleep 0.6
}

# A screenshot of the screen, and of the editor's page-button strip alone (the window may open
# elsewhere on a second start).
shot()
{
    import -window root "$shots/$1.png"
    convert "$shots/$1.png" -crop "1000x30+$X+$((Y + editorTop + 630))" +repage "$shots/$1-strip.png"
}

# Pixels that differ between the page-button strips of two screenshots.
strip_difference()
{
    compare -metric AE "$shots/$1-strip.png" "$shots/$2-strip.png" null: 2>&1 || true
}

# Closes the window with its title-bar close button, as a user would.
stop_app()
{
    xdotool mousemove --window "$window" $((WIDTH - 18)) 15 click 1
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the window did not close"
    wait "$pid" 2>/dev/null || true
    pid=""
}

start_app
[ ! -e "$settings" ] || fail "a settings file exists before any choice"
shot 00-opened
for page in 0 1 2 3; do
    click $((250 * page + 125)) 645
    shot "0$((page + 1))-page-$page"
done
[ "$(strip_difference 01-page-0 04-page-3)" != "0" ] || fail "page buttons did not respond"
click 125 645

# About, then the Japanese choice of its language selector, then close it.
click 130 29
shot 05-about
click 900 29
shot 06-about-japanese
click 130 29
shot 07-japanese
grep -q '"ja"' "$settings" || fail "the language choice was not stored"
[ "$(strip_difference 01-page-0 07-japanese)" != "0" ] || fail "the page buttons were not re-labelled"

stop_app
start_app
shot 08-restarted
[ "$(strip_difference 07-japanese 08-restarted)" = "0" ] || fail "the language was not kept over a restart"
stop_app
echo "first run: OK (screenshots in $shots)"
