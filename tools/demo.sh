#!/usr/bin/env bash
# Starts the simulated board on COM1 and Quorlin beside it; stops the board when Quorlin ends.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
board_bin="$build/sim/quorlin-board"
quorlin_bin="$build/ui/quorlin"

# Both programs find COM1 through the same runtime directory.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
fi

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

board_log=$(mktemp)
"$board_bin" --com 1 --force >"$board_log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q 'COM1' "$board_log" 2>/dev/null && break
    sleep 0.05
done
cat "$board_log"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=:57
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    echo "demo: no display found; Quorlin runs on the virtual display $display."
    echo "demo: look at it with: DISPLAY=$display import -window root /tmp/quorlin.png"
    sleep 0.5
fi

echo "demo: Quorlin is starting; click \"Open\" to talk to the simulated board on COM1."
"$quorlin_bin"
