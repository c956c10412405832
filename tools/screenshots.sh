#!/usr/bin/env bash
# Takes the README's pictures of the four pages and of the window "ADC-Verlauf": Quorlin on a
# private virtual display,
# talking to the simulated board on COM1, driven with real mouse clicks from xdotool.
# Usage: tools/screenshots.sh BUILD_DIR [OUT_DIR]     (OUT_DIR defaults to docs/)
# With QT_SCALE_FACTOR set (say 1.5) the window is taken at that scale; the clicks follow it.
# Needs: xvfb xdotool imagemagick, and BUILD_DIR built with its tests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
out=$(mkdir -p "${2:-$top/docs}" && cd "${2:-$top/docs}" && pwd)

work=$(mktemp -d)
source "$top/tools/children.sh"
cleanup() {
    end_children
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    [ -f "$work/board.log" ] && tail -n 20 "$work/board.log" >&2
    exit 1
}

# wait_for SECONDS COMMAND...: runs the command until it succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: $*"
        sleep 0.05
    done
}

# Where the controls lie in the window, from the layout code the program itself runs, in
# the display's pixels.
scale=${QT_SCALE_FACTOR:-1}
declare -A at
while read -r name x y w h; do
    at[$name]=$(awk -v s="$scale" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
        'BEGIN { printf "%d %d", (x + w / 2) * s, (y + h / 2) * s }')
done < <(QT_SCALE_FACTOR=1 "$build/tests/tst_e2e_real_window" --places 2>/dev/null)
[ -n "${at[Btn_ComOpen]:-}" ] || fail "no places from $build/tests/tst_e2e_real_window"

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 20 test -s "$work/display"
display=$(cat "$work/display")
export DISPLAY=:$display
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

"$build/sim/quorlin-board" --com 1 --log >"$work/board.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q '^quorlin-board: COM1' "$work/board.log"

"$build/ui/quorlin" >"$work/quorlin.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorlin  \|' | head -n 1)
[ -n "$window" ] || fail "no window of Quorlin appeared"
# The window is activated when it gets the focus; only then are its start values set.
wait_for 20 test "$(xdotool getwindowfocus)" = "$window"

click() {
    [ -n "${at[$1]:-}" ] || fail "no place for $1"
    # shellcheck disable=SC2086 # the place is "x y"
    xdotool mousemove --window "$window" ${at[$1]} click 1
}
# logged PATTERN: how many lines of the board's log match; "< " received, "> " sent.
logged() { grep -c -E -- "^ *[0-9.]+ $1" "$work/board.log" || true; }
at_least() { [ "$(logged "$1")" -ge "$2" ]; }
pixels() { convert "$1" rgb:- | md5sum; }
# snap NAME [moving [WINDOW]]: keeps a picture of the window (the main window unless named),
# once it looks the same in two pictures in a row (a page whose bars keep moving is taken as
# it is).
snap() {
    local file=$work/$1.png previous=""
    local deadline=$((SECONDS + 10))
    [ "${2:-}" = moving ] && deadline=0
    while :; do
        import -window "${3:-$window}" "$file"
        local now
        now=$(pixels "$file")
        [ "$now" = "$previous" ] && break
        [ "$SECONDS" -lt "$deadline" ] || break
        previous=$now
    done
    convert "$file" -strip "$out/screenshot-$1.png"
    echo "screenshots: $out/screenshot-$1.png"
}

click Btn_ComOpen
click PC_Main:1
wait_for 10 at_least "< RD_PORTA$" 1
for box in 7 6 5 4; do click "DDR_A:$box"; done
wait_for 10 at_least "< WR_DDRA=F0$" 1
for box in 7 5; do click "IO_A:$box"; done
wait_for 10 at_least "< WR_PORTA=" 2
click CB_IO_Start
wait_for 10 at_least "< RD_PORTA$" 4
snap digital-io

click PC_Main:2
for channel in 0 1 2 3 4 5 6 7; do click "CB_A$channel"; done
wait_for 10 at_least "> RD_ADC7=" 3
# The square wave of channel 3 is taken in its high half, so that no bar stands empty.
square_high() { grep -E -- '^ *[0-9.]+ > RD_ADC3=' "$work/board.log" | tail -n 1 | grep -q '=3FF$'; }
wait_for 10 square_high
snap adc moving

click PC_Main:3
click CB_TX_en
click CB_RX_en
click Btn_Send
wait_for 10 at_least "< HELP$" 1
wait_for 10 at_least ">   HELP " 1
snap debug

click PC_Main:0
snap com-settings

# The window "ADC-Verlauf" last, from the context menu of a bar, over 10 s of all eight
# channels polled every 25 ms.
click PC_Main:2
click CB_ADC_Speed
xdotool key ctrl+a
xdotool type 25ms
# shellcheck disable=SC2086 # the place is "x y"
xdotool mousemove --window "$window" ${at[PB0]} click 3
sleep 0.5
xdotool key Down Return
history=$(timeout 20 xdotool search --sync --onlyvisible --name '^ADC-Verlauf$' | head -n 1)
[ -n "$history" ] || fail "no window ADC-Verlauf appeared"
wait_for 20 test "$(xdotool getwindowfocus)" = "$history"
# shellcheck disable=SC2046 # the size is "width height"
xdotool windowsize --sync "$history" $(awk -v s="$scale" 'BEGIN { printf "%d %d", 800 * s, 440 * s }')
# "Pause" has the focus, after the span list and the voltage: "10 s" typed into the list
# selects that entry, and the focus goes back to "Pause".
xdotool key shift+Tab shift+Tab ctrl+a
xdotool type "10 s"
xdotool key Tab Tab
sleep 11
snap adc-history moving "$history"
