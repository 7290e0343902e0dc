#!/usr/bin/env bash
# A newcomer's first run of the standalone, in a virtual display with an empty home: the window
# opens, each page button shows its own page, the preset browser and the About page open and close,
# the language chosen on the About page re-labels the editor, and it is still there when the
# program starts again. A screenshot is kept of each step.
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
    for tool in xvfb-run xdotool import convert compare; do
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

# What only one view of the editor shows: design points and their colours. Each page has its page
# button lit (the accent bar on top of it) and something of its own: BASIC the dark band behind its
# cards, STRING the divider beside the envelope plot, PERFORMANCE its divider and its first tab lit
# across, FX & CAB its Drive tab lit and the Mod tab not. The About page has its vertical rule and
# no page buttons, and the button of the language in force lit; the preset browser its category
# column over the dimmed panel.
declare -A views=(
    [basic]="125,631=64D8DF 5,435=1B1F25"
    [string]="375,631=64D8DF 659,400=3B4149"
    [performance]="625,631=64D8DF 622,500=3B4149 260,325=64D8DF"
    [fx]="875,631=64D8DF 100,325=64D8DF 260,325=3B4149"
    [about]="364,200=3B4149 125,631=242831 810,20=343A40"
    [about-japanese]="364,200=3B4149 125,631=242831 890,20=343A40"
    [browser]="110,530=17191E"
)
pages=(basic string performance fx)

# The colours (RRGGBB) at design points "x,y" of screenshot $1.
colours_at()
{
    local file=$1 format=""
    shift
    for point in "$@"; do
        format+="%[hex:p{$((X + editorLeft + ${point%,*})),$((Y + editorTop + ${point#*,}))}] "
    done
    convert "$file" -format "$format" info:
}

# The views screenshot $1 shows, read in one pass over all their points.
views_shown()
{
    local names=() points=() expected=() colours shown=""
    for view in "${!views[@]}"; do
        for probe in ${views[$view]}; do
            names+=("$view")
            points+=("${probe%=*}")
            expected+=("${probe#*=}")
        done
    done
    read -r -a colours <<<"$(colours_at "$1" "${points[@]}")"
    declare -A missed=()
    for i in "${!points[@]}"; do
        [ "${colours[$i]:0:6}" = "${expected[$i]}" ] || missed[${names[$i]}]=1
    done
    for view in "${!views[@]}"; do
        [ -n "${missed[$view]:-}" ] || shown+="$view "
    done
    echo "${shown% }"
}

# Moves the pointer off the window, to a corner of the 1280 x 800 screen that it leaves free, so
# that no control is drawn hovered.
pointer_off()
{
    if [ $((X + WIDTH)) -lt 1279 ] || [ $((Y + HEIGHT)) -lt 799 ]; then
        xdotool mousemove 1279 799
    else
        xdotool mousemove 0 0
    fi
}

# Waits until view $1, and no other, is on screen, then keeps the screenshot as $2.
wait_for_view()
{
    local shown="" deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        import -window root "$shots/current.png"
        shown=$(views_shown "$shots/current.png")
        if [ "$shown" = "$1" ]; then
            mv "$shots/current.png" "$shots/$2.png"
            convert "$shots/$2.png" -crop "1000x30+$((X + editorLeft))+$((Y + editorTop + 630))" +repage "$shots/$2-strip.png"
            return 0
        fi
        sleep 0.1
    done
    fail "$2: expected the $1 view within 20 s, the screen shows: ${shown:-none} (see $shots/current.png)"
}

# Clicks design point (x, y) of the editor, then moves the pointer away.
click()
{
    xdotool mousemove --window "$window" $(($1 + editorLeft)) $(($2 + editorTop)) click 1
    pointer_off
}

# Pixels that differ between the page-button strips of two screenshots.
strip_difference()
{
    compare -metric AE "$shots/$1-strip.png" "$shots/$2-strip.png" null: 2>&1 || true
}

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
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The editor is 1000 x 660 under the title bar, inside the window's border.
    editorLeft=$(((WIDTH - 1000) / 2))
    editorTop=$((HEIGHT - 660 - editorLeft))
    [ "$editorLeft" -ge 0 ] && [ "$editorTop" -ge 0 ] || fail "window is ${WIDTH}x${HEIGHT}"
    pointer_off
    wait_for_view basic "$1"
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

start_app 00-opened
[ ! -e "$settings" ] || fail "a settings file exists before any choice"
step=1
for page in 3 1 2 0; do
    click $((250 * page + 125)) 645
    wait_for_view "${pages[$page]}" "0$step-page-${pages[$page]}"
    step=$((step + 1))
done

# The preset browser opens from the top bar and CANCEL closes it.
click 500 29
wait_for_view browser 05-browser
click 651 515
wait_for_view basic 06-browser-closed

# About, then the Japanese choice of its language selector, then close it.
click 130 29
wait_for_view about 07-about
click 900 29
for _ in $(seq 1 150); do grep -q '"ja"' "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q '"ja"' "$settings" || fail "the language choice was not stored"
wait_for_view about-japanese 08-about-japanese
click 130 29
wait_for_view basic 09-japanese
[ "$(strip_difference 04-page-basic 09-japanese)" != "0" ] || fail "the page buttons were not re-labelled"

stop_app
start_app 10-restarted
[ "$(strip_difference 09-japanese 10-restarted)" = "0" ] || fail "the language was not kept over a restart"
stop_app
echo "first run: OK (screenshots in $shots)"
