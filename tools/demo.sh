#!/usr/bin/env bash
# Starts the simulated board on COM1 and Quorlin beside it; stops the board when Quorlin ends.
# Usage: tools/demo.sh BUILD_DIR [quorlin-board options, e.g. --noise --latency 20]
set -euo pipefail
build=${1:?build directory}
shift
board_bin="$build/sim/quorlin-board"
quorlin_bin="$build/ui/quorlin"

work=$(mktemp -d)
# Beside this script; found without dirname, which a bare PATH may lack.
tools=${BASH_SOURCE[0]%/*}
[ "$tools" != "${BASH_SOURCE[0]}" ] || tools=.
source "$tools/children.sh"
cleanup() {
    end_children
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "demo: $*" >&2
    exit 1
}

virtual=
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    virtual=yes
    command -v Xvfb >/dev/null 2>&1 \
        || fail "no display (DISPLAY and WAYLAND_DISPLAY are unset) and no Xvfb to make a" \
            "virtual one: start the demo in a desktop session, or install Xvfb (Debian xvfb;" \
            "./run demo installs it)"
fi

# Both programs find COM1 through a runtime folder of their own, so the demo leaves any COM
# links of yours alone. A Wayland display named within the usual folder is kept by its path.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] \
    && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

board_log="$work/board.log"
"$board_bin" --com 1 "$@" >"$board_log" 2>&1 &
board_pid=$!
pids+=("$board_pid")
until grep -q '^quorlin-board: COM[0-9]* -> ' "$board_log"; do
    if ! kill -0 "$board_pid" 2>/dev/null; then
        status=0
        wait "$board_pid" || status=$?
        # --help and --version: the board said what was asked and ended, and so does the demo.
        if [ "$status" -eq 0 ]; then
            cat "$board_log"
            exit 0
        fi
        cat "$board_log" >&2
        fail "the simulated board did not start"
    fi
    sleep 0.05
done
shown=$(wc -c <"$board_log")
head -c "$shown" "$board_log"
# A --com among the options wins over the demo's own.
grep -q '^quorlin-board: COM1 -> ' "$board_log" \
    || fail "the demo offers the board as COM1, the port Quorlin starts with: leave out --com"
# What the board says from then on, its dialogue with --log or an unplug, is shown as it comes.
tail -c +$((shown + 1)) -f --pid="$board_pid" "$board_log" &
pids+=($!)

if [ -n "$virtual" ]; then
    # Xvfb picks a free display and writes its number to descriptor 3 once it is ready. It
    # runs in a session of its own: a Ctrl+C in the terminal reaches every program of the
    # terminal's process group, and Xvfb, unlike the programs started here, ends on it at once,
    # which would take Quorlin's display away before Quorlin had closed its port and ended as
    # a closed window does. The clean-up ends it after Quorlin.
    xvfb_log="$work/xvfb.log"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        >"$xvfb_log" 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    until [ -s "$work/display" ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            cat "$xvfb_log" >&2
            fail "no display, and Xvfb did not start"
        fi
        sleep 0.05
    done
    export DISPLAY=":$(cat "$work/display")"
    echo "demo: no display found; Quorlin runs on the virtual display $DISPLAY."
    echo "demo: look at it with: DISPLAY=$DISPLAY import -window root /tmp/quorlin.png"
fi

echo "demo: Quorlin is starting; click \"Open\" to talk to the simulated board on COM1."
# Waited for rather than run in the foreground, so that a signal to the demo ends it at once,
# Quorlin included, instead of only once Quorlin has ended by itself.
"$quorlin_bin" &
quorlin_pid=$!
pids+=("$quorlin_pid")
wait "$quorlin_pid"
