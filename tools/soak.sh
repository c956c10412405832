#!/usr/bin/env bash
# Soak runs of the main window against the board simulator, from a build with QUORLIN_FUZZ=ON:
#   (a) the cable pulled QUORLIN_SOAK_PULLS times (default 100) while the ADC page polls:
#       crashes, hangs, boxes per pull and CPU in the second after each pull;
#   (b) QUORLIN_SOAK_SECONDS (default 3600) of polling every 25 ms with the logs off:
#       resident memory at start and end (goal: growth under 1 MiB);
#   (c) QUORLIN_SOAK_STALL_SECONDS (default 600) of polling every 25 ms at 9600 baud (the
#       least output queue, 4 KiB) against a simulator that stops reading for 90 s in every
#       120 s, in a real window on a private Xvfb (a run under 150 s holds no stall and the
#       30 s of service after it, and fails):
#       loss boxes (goal 0), how often the queue was full, the answers applied after each
#       stall, resident memory at start and end, and the longest round trip of a
#       _NET_WM_PING (goal under 15 ms).
# Prints the figures as text and then as one JSON line; exits 1 when a goal is missed.
#
#     tools/soak.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tools/soak.sh BUILD_DIR}
build=$(cd "$build" && pwd)
pulls=${QUORLIN_SOAK_PULLS:-100}
seconds=${QUORLIN_SOAK_SECONDS:-3600}
stall_seconds=${QUORLIN_SOAK_STALL_SECONDS:-600}
driver=$build/fuzz/quorlin_soak
board=$build/sim/quorlin-board
for program in "$driver" "$board"; do
    [ -x "$program" ] || { echo "soak: $program is missing (configure with -DQUORLIN_FUZZ=ON)" >&2; exit 2; }
done

# A private runtime folder, so that the simulator's COM link meets nothing of the user's.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/quorlin-soak-XXXXXX")
chmod 700 "$runtime"
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
export QT_QPA_PLATFORM=offscreen
errors=$build/soak-stderr.log
: >"$errors"
pull_log=$runtime/pulls.txt
: >"$pull_log"

# --- (a) pulled cables ----------------------------------------------------------------------
# A driver that crashes or stalls is counted and a fresh one takes the remaining pulls.
crashes=0
stalls=0
done_pulls=0
while [ "$done_pulls" -lt "$pulls" ]; do
    left=$((pulls - done_pulls))
    before=$(wc -l <"$pull_log")
    status=0
    timeout $((left * 20 + 30)) "$driver" pulls "$left" --first $((done_pulls + 1)) --board "$board" \
        2>>"$errors" \
        | tee -a "$pull_log" || status=${PIPESTATUS[0]}
    made=$(($(wc -l <"$pull_log") - before))
    done_pulls=$((done_pulls + made))
    [ "$status" -eq 0 ] && continue
    if [ "$status" -eq 124 ] || [ "$status" -eq 3 ]; then
        stalls=$((stalls + 1))
        echo "pull $((done_pulls + 1)): the driver stalled (exit $status)"
    else
        crashes=$((crashes + 1))
        echo "pull $((done_pulls + 1)): the driver ended with exit $status"
    fi
    # The pull it died in counts as done.
    done_pulls=$((done_pulls + 1))
done

read -r pulled not_opened boxes_min boxes_max not_one not_closed hung cpu_max cpu_mean < <(awk '
    /^pull [0-9]+:/ {
        n++
        for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        b = v["boxes"] + 0; c = v["cpu_s"] + 0
        if (n == 1 || b < bmin) bmin = b
        if (n == 1 || b > bmax) bmax = b
        if (b != 1) notone++
        if (v["opened"] != "yes") notopened++
        if (v["closed"] != "yes") notclosed++
        if (v["hang"] == "yes") hung++
        if (c > cmax) cmax = c
        csum += c
    }
    END { printf "%d %d %d %d %d %d %d %.4f %.4f\n", n, notopened, bmin, bmax, notone,
          notclosed, hung, cmax, n ? csum / n : 0 }' "$pull_log")
hangs=$((stalls + hung))

# --- (b) long polling -----------------------------------------------------------------------
echo "poll: ${seconds} s at 25 ms against the simulator, logs off"
poll_log=$runtime/poll.txt
timeout $((seconds + 120)) "$driver" poll "$seconds" --board "$board" 2>>"$errors" \
    | tee "$poll_log" || echo "poll: the driver ended with exit ${PIPESTATUS[0]}"
poll_line=$(grep '^poll: seconds=' "$poll_log" || true)
# field LINE KEY: the value of KEY=value in a driver's summary line.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }
rss_start=$(field "$poll_line" rss_start_kb)
rss_end=$(field "$poll_line" rss_end_kb)
growth=$(field "$poll_line" growth_kb)
answers=$(field "$poll_line" answers)
poll_cpu=$(field "$poll_line" cpu_s)
poll_ok=$(field "$poll_line" ok)
[ -n "$poll_line" ] || { poll_ok=no; rss_start=0; rss_end=0; growth=0; answers=0; poll_cpu=0; }

# --- (c) a board that stops reading --------------------------------------------------------
echo "stall: ${stall_seconds} s at 25 ms and 9600 bd against a simulator that stops reading 90 s in every 120 s"
stall_log=$runtime/stall.txt
: >"$stall_log"
if command -v Xvfb >/dev/null; then
    # Xvfb picks a free display and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$runtime/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$runtime/display" ] && break; sleep 0.1; done
    DISPLAY=:$(cat "$runtime/display") QT_QPA_PLATFORM=xcb timeout $((stall_seconds + 120)) \
        "$driver" stall "$stall_seconds" --stall-for 90 --stall-every 120 --board "$board" \
        2>>"$errors" | tee "$stall_log" || echo "stall: the driver ended with exit ${PIPESTATUS[0]}"
else
    echo "stall: skipped, Xvfb is not installed (Debian: xvfb)"
fi
stall_line=$(grep '^stall: seconds=' "$stall_log" || true)
stall_boxes=$(field "$stall_line" boxes)
stall_full_ticks=$(field "$stall_line" full_ticks)
stall_full_episodes=$(field "$stall_line" full_episodes)
stall_queue_peak=$(field "$stall_line" queue_peak_bytes)
stall_queue_capacity=$(field "$stall_line" queue_capacity)
stall_after=$(field "$stall_line" answers_after_stalls)
stall_rss_start=$(field "$stall_line" rss_start_kb)
stall_rss_end=$(field "$stall_line" rss_end_kb)
stall_ping_max=$(field "$stall_line" ping_max_ms)
stall_ping_p99=$(field "$stall_line" ping_p99_ms)
stall_ok=$(field "$stall_line" ok)
if [ -z "$stall_line" ]; then
    stall_ok=no; stall_boxes=-1; stall_full_ticks=0; stall_full_episodes=0; stall_queue_peak=0
    stall_queue_capacity=0; stall_after=none; stall_rss_start=0; stall_rss_end=0
    stall_ping_max=-1; stall_ping_p99=-1
fi
stall_goal=no
[ "$stall_ok" = yes ] && [ "$stall_boxes" -eq 0 ] \
    && awk -v p="$stall_ping_max" 'BEGIN { exit !(p >= 0 && p < 15) }' && stall_goal=yes

# --- results --------------------------------------------------------------------------------
growth_goal=no
[ "$poll_ok" = yes ] && [ "$growth" -lt 1024 ] && growth_goal=yes
verdict=pass
if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ] || [ "$not_opened" -ne 0 ] || [ "$not_one" -ne 0 ] \
    || [ "$not_closed" -ne 0 ] \
    || [ "$pulled" -ne "$pulls" ] || [ "$growth_goal" != yes ] || [ "$stall_goal" != yes ]; then
    verdict=fail
fi

echo
echo "Pulled cables: $pulled of $pulls completed"
echo "  crashes: $crashes, hangs: $hangs, port did not open: $not_opened"
echo "  boxes per pull: min $boxes_min, max $boxes_max ($not_one pulls not exactly 1)"
echo "  port left open after a pull: $not_closed"
echo "  CPU in the second after a pull: max $cpu_max s, mean $cpu_mean s"
echo "Polling: $seconds s, $answers answers, CPU $poll_cpu s"
echo "  resident memory: start $rss_start KiB, end $rss_end KiB, growth $growth KiB (goal < 1024)"
echo "Stalling board: $stall_seconds s, loss boxes $stall_boxes (goal 0)"
echo "  ticks that found the queue full: $stall_full_ticks, in $stall_full_episodes stretches"
echo "  queue at most $stall_queue_peak of $stall_queue_capacity bytes"
echo "  answers applied in the 30 s after each stall: $stall_after"
echo "  resident memory: start $stall_rss_start KiB, end $stall_rss_end KiB"
echo "  _NET_WM_PING round trip: max $stall_ping_max ms (goal < 15), p99 $stall_ping_p99 ms"
echo "Result: $verdict (driver messages in $errors)"
printf '{"pulls":%d,"pulls_planned":%d,"crashes":%d,"hangs":%d,"boxes_per_pull_min":%d,' \
    "$pulled" "$pulls" "$crashes" "$hangs" "$boxes_min"
printf '"boxes_per_pull_max":%d,"pulls_not_opened":%d,"pulls_not_one_box":%d,' \
    "$boxes_max" "$not_opened" "$not_one"
printf '"pulls_left_open":%d,' "$not_closed"
printf '"cpu_after_pull_max_s":%s,"cpu_after_pull_mean_s":%s,"poll_seconds":%d,' \
    "$cpu_max" "$cpu_mean" "$seconds"
printf '"poll_answers":%d,"poll_cpu_s":%s,"rss_start_kb":%d,"rss_end_kb":%d,"rss_growth_kb":%d,' \
    "$answers" "$poll_cpu" "$rss_start" "$rss_end" "$growth"
printf '"poll_ok":%s,' "$([ "$poll_ok" = yes ] && echo true || echo false)"
printf '"stall_seconds":%d,"stall_boxes":%d,"stall_full_ticks":%d,"stall_full_episodes":%d,' \
    "$stall_seconds" "$stall_boxes" "$stall_full_ticks" "$stall_full_episodes"
printf '"stall_queue_peak_bytes":%d,"stall_queue_capacity":%d,"stall_answers_after":"%s",' \
    "$stall_queue_peak" "$stall_queue_capacity" "$stall_after"
printf '"stall_rss_start_kb":%d,"stall_rss_end_kb":%d,"stall_ping_max_ms":%s,' \
    "$stall_rss_start" "$stall_rss_end" "$stall_ping_max"
printf '"stall_ping_p99_ms":%s,"result":"%s"}\n' "$stall_ping_p99" "$verdict"
[ "$verdict" = pass ]
