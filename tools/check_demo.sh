#!/usr/bin/env bash
# Checks how tools/demo.sh ends, with the real board and a stand-in for Quorlin that waits to
# be ended: a --com among the board's options, --help and --version, no display and no Xvfb,
# a signal to the script alone, and a Ctrl+C with a virtual display (where Xvfb is installed);
# and that what the board says after its first line is shown.
# Usage: tools/check_demo.sh QUORLIN_BOARD
set -euo pipefail
board=$(realpath "${1:?quorlin-board}")
demo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/demo.sh"

work=$(mktemp -d)
demo_pid=
cleanup() {
    if [ -n "$demo_pid" ]; then kill "$demo_pid" 2>/dev/null || true; fi
    if [ -s "$work/quorlin.pid" ]; then kill "$(cat "$work/quorlin.pid")" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/build/sim" "$work/build/ui" "$work/bin"
ln -s "$board" "$work/build/sim/quorlin-board"
# Ended, it takes a while, as closing a port may, and then notes whether the board still
# serves and its display is still there: Quorlin is to end before its board and its display,
# closing its port while both are there.
cat >"$work/build/ui/quorlin" <<EOF
#!/usr/bin/env bash
echo \$\$ >"$work/quorlin.pid"
trap 'sleep 0.5; [ -L "\$XDG_RUNTIME_DIR/quorlin/COM1" ] && echo yes >"$work/board-at-end"
    [ -S "/tmp/.X11-unix/X\${DISPLAY#:}" ] && echo yes >"$work/display-at-end"
    kill \$!; exit 0' TERM
sleep 60 &
wait
EOF
chmod +x "$work/build/ui/quorlin"
# What the demo needs from PATH, without Xvfb.
for tool in bash env mktemp mkdir grep sleep cat rm; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

# Waits up to SECONDS seconds for the stand-in Quorlin to note its process ID.
quorlin_started() {
    local _
    for _ in $(seq $(($1 * 20))); do
        [ -s "$work/quorlin.pid" ] && return 0
        sleep 0.05
    done
    [ -s "$work/quorlin.pid" ]
}

# Waits up to ten seconds for the demo to end; false while it goes on.
demo_ended() {
    local _
    for _ in $(seq 200); do
        kill -0 "$demo_pid" 2>/dev/null || return 0
        sleep 0.05
    done
    ! kill -0 "$demo_pid" 2>/dev/null
}

# The board on another COM than the one Quorlin starts with: the demo ends, saying why.
for option in "--com 2" "--com=12"; do
    status=0
    # shellcheck disable=SC2086 # the option is two words or one on purpose
    said=$(DISPLAY=:none timeout 20 "$demo" "$work/build" $option 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "$option: exit status $status, not 1"
    grep -q 'leave out --com' <<<"$said" || fail "$option: no reason given: $said"
done
[ ! -e "$work/quorlin.pid" ] || fail "Quorlin was started for a board on another COM"

# Options the board answers without serving: the demo shows the answer and ends well.
for option in --help --version; do
    status=0
    said=$(DISPLAY=:none timeout 20 "$demo" "$work/build" $option 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$option: exit status $status, not 0: $said"
    grep -q 'quorlin-board' <<<"$said" || fail "$option: the board's answer not shown: $said"
    grep -q 'did not start' <<<"$said" && fail "$option: taken for a failure: $said"
done
[ ! -e "$work/quorlin.pid" ] || fail "Quorlin was started for --help or --version"

# No display and no Xvfb: the demo says so and what to do, before any board is started.
status=0
said=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin" "$demo" "$work/build" 2>&1) \
    || status=$?
[ "$status" -eq 1 ] || fail "no Xvfb: exit status $status, not 1"
grep -q 'no Xvfb' <<<"$said" || fail "no Xvfb: not said: $said"
grep -q '^quorlin-board: COM' <<<"$said" && fail "no Xvfb: the board was started"

# A signal to the script alone ends the demo at once, Quorlin with it. (A job in the
# background of a script starts with SIGINT ignored; the Ctrl+C below gets past that.)
for signal in TERM HUP; do
    rm -f "$work/quorlin.pid" "$work/board-at-end"
    DISPLAY=:none "$demo" "$work/build" >"$work/demo.log" 2>&1 &
    demo_pid=$!
    if ! quorlin_started 10; then
        fail "SIG$signal: Quorlin did not start: $(cat "$work/demo.log")"
        continue
    fi
    quorlin_pid=$(cat "$work/quorlin.pid")
    kill -s "$signal" "$demo_pid"
    if ! demo_ended; then
        fail "SIG$signal: the demo goes on"
    elif kill -0 "$quorlin_pid" 2>/dev/null; then
        fail "SIG$signal: Quorlin goes on after the demo ended"
    elif [ ! -s "$work/board-at-end" ]; then
        fail "SIG$signal: the board was gone before Quorlin ended"
    fi
    kill "$demo_pid" "$quorlin_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
    demo_pid=
done

# A Ctrl+C in the terminal signals the demo's whole process group. Without a display, the
# virtual one is still there when Quorlin ends.
if command -v Xvfb >/dev/null 2>&1; then
    rm -f "$work/quorlin.pid" "$work/display-at-end"
    # A process group of its own for the demo, which leaves its SIGINT as a terminal does.
    set -m
    env -u DISPLAY -u WAYLAND_DISPLAY "$demo" "$work/build" >"$work/demo.log" 2>&1 &
    demo_pid=$!
    set +m
    if quorlin_started 20; then
        kill -s INT -- "-$demo_pid"
        if ! demo_ended; then
            fail "Ctrl+C: the demo goes on"
        elif [ ! -s "$work/display-at-end" ]; then
            fail "Ctrl+C: the virtual display was gone before Quorlin ended"
        fi
    else
        fail "Ctrl+C: Quorlin did not start: $(cat "$work/demo.log")"
    fi
    kill -- "-$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
    demo_pid=
fi

# What the board says once it serves reaches the terminal: here the line of an unplug.
rm -f "$work/quorlin.pid"
DISPLAY=:none "$demo" "$work/build" --unplug-after 0.5 >"$work/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 200); do
    grep -q '^quorlin-board: unplugged' "$work/demo.log" && break
    sleep 0.05
done
grep -q '^quorlin-board: unplugged' "$work/demo.log" \
    || fail "the board's words after its first line not shown: $(cat "$work/demo.log")"
kill "$demo_pid" 2>/dev/null || true
wait "$demo_pid" 2>/dev/null || true
demo_pid=

echo "demo checks: $failed failed"
[ "$failed" -eq 0 ]
