#!/usr/bin/env bash
# Soak runs of the main window against the board simulator, from a build with QUORLIN_FUZZ=ON:
#   (a) the cable pulled QUORLIN_SOAK_PULLS times (default 100) while the ADC page polls:
#       crashes, hangs, boxes per pull and CPU in the second after each pull;
#   (b) QUORLIN_SOAK_SECONDS (default 3600) of polling every 25 ms with the logs off:
#       resident memory at start and end (goal: growth under 1 MiB).
# Prints the figures as text and then as one JSON line; exits 1 when a goal is missed.
#
#     tools/soak.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tools/soak.sh BUILD_DIR}
build=$(cd "$build" && pwd)
pulls=${QUORLIN_SOAK_PULLS:-100}
seconds=${QUORLIN_SOAK_SECONDS:-3600}
driver=$build/fuzz/quorlin_soak
board=$build/sim/quorlin-board
for program in "$driver" "$board"; do
    [ -x "$program" ] || { echo "soak: $program is missing (configure with -DQUORLIN_FUZZ=ON)" >&2; exit 2; }
done

# A private runtime folder, so that the simulator's COM link meets nothing of the user's.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/quorlin-soak-XXXXXX")
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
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
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $poll_line"; }
rss_start=$(field rss_start_kb)
rss_end=$(field rss_end_kb)
growth=$(field growth_kb)
answers=$(field answers)
poll_cpu=$(field cpu_s)
poll_ok=$(field ok)
[ -n "$poll_line" ] || { poll_ok=no; rss_start=0; rss_end=0; growth=0; answers=0; poll_cpu=0; }

# --- results --------------------------------------------------------------------------------
growth_goal=no
[ "$poll_ok" = yes ] && [ "$growth" -lt 1024 ] && growth_goal=yes
verdict=pass
if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ] || [ "$not_opened" -ne 0 ] || [ "$not_one" -ne 0 ] \
    || [ "$not_closed" -ne 0 ] \
    || [ "$pulled" -ne "$pulls" ] || [ "$growth_goal" != yes ]; then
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
printf '"poll_ok":%s,"result":"%s"}\n' "$([ "$poll_ok" = yes ] && echo true || echo false)" "$verdict"
[ "$verdict" = pass ]
