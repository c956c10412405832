#!/usr/bin/env bash
# Runs every benchmark and writes bench/results/latest.json and the table in bench/README.md.
# Usage: tools/bench.sh BUILD_DIR [--quick | --table]
#   --quick  shorter runs (a few seconds each) for trying the drivers out; nothing is written
#            to bench/ then, the figures go to BUILD_DIR/bench-results/ only.
#   --table  only writes the table of bench/README.md anew from bench/results/latest.json.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
shift
quick=0
table_only=0
[ "${1:-}" = "--quick" ] && quick=1
[ "${1:-}" = "--table" ] && table_only=1

# write_table: the fixed text of bench/README.md up to its marker, then the table.
write_table() {
    local readme=$top/bench/README.md
    local marker='<!-- figures: written by tools/bench.sh -->'
    local line
    line=$(grep -nF "$marker" "$readme" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -n "$line" ]; then
        head -n "$line" "$readme" >"$readme.new"
    else
        printf '# Benchmarks\n\n%s\n' "$marker" >"$readme.new"
    fi
    jq -r -f "$top/bench/table.jq" "$top/bench/results/latest.json" >>"$readme.new"
    mv "$readme.new" "$readme"
    echo "bench: table in $readme" >&2
}
if [ $table_only -eq 1 ]; then
    write_table
    exit 0
fi

if [ $quick -eq 1 ]; then
    ingest_s=4; line_s=4; polling_s=8; peer_s=4; startup_runs=3; min_time=0.05
    results=$build/bench-results
else
    ingest_s=20; line_s=20; polling_s=60; peer_s=20; startup_runs=9; min_time=0.5
    results=$top/bench/results
fi
mkdir -p "$results"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display of our own: the window is shown as a user sees it, and the other terminal runs
# on the same one.
for n in $(seq 71 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
display=:$n
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
done
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# run_driver NAME COMMAND...: its text line to the terminal, its JSON line to NAME.json.
run_driver() {
    local name=$1; shift
    echo "bench: $name" >&2
    if "$@" >"$work/$name.out" 2>"$work/$name.err"; then
        grep -v '^{' "$work/$name.out" | tail -n 1
        grep '^{' "$work/$name.out" | tail -n 1 >"$work/$name.json"
    else
        echo "bench: $name failed:" >&2
        cat "$work/$name.err" >&2
        echo '{}' >"$work/$name.json"
    fi
}

# 1. Micro-benchmarks (Google Benchmark): each program's figures as one text and one JSON line.
micro_files=()
for program in "$build"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "bench: $name" >&2
    if QT_QPA_PLATFORM=offscreen "$program" --benchmark_min_time="$min_time" \
        --benchmark_out="$work/$name.gb.json" --benchmark_out_format=json >"$work/$name.out" 2>&1; then
        jq -c --arg name "$name" '{bench: $name} + ([.benchmarks[]
            | select(.run_type != "aggregate")
            | {(.name): ({ns: (.cpu_time * (if .time_unit == "us" then 1000 elif .time_unit == "ms" then 1000000 else 1 end))}
                + (if .bytes_per_second then {bytes_per_s: .bytes_per_second} else {} end)
                + (if .items_per_second then {items_per_s: .items_per_second} else {} end))}] | add // {})' \
            "$work/$name.gb.json" >"$work/$name.json"
        jq -r '.bench + ":" + ([to_entries[] | select(.key != "bench")
            | " \(.key)=\(.value.ns | . * 10 | round / 10) ns"
              + (if .value.bytes_per_s then " (\(.value.bytes_per_s / 1e6 | round) MB/s)" else "" end)] | join(","))' \
            "$work/$name.json"
        cat "$work/$name.json"
        micro_files+=("$work/$name.json")
    else
        echo "bench: $name failed:" >&2
        tail -n 20 "$work/$name.out" >&2
    fi
done

driver=$build/bench/quorlin_bench_driver
side=$build/bench/quorlin_side_by_side
# 2. to 6.: the window in-process.
run_driver ingest "$driver" ingest --seconds "$ingest_s"
cat "$work/ingest.json"
run_driver ingest_adc_page "$driver" ingest --seconds "$((ingest_s / 2))" --page adc
cat "$work/ingest_adc_page.json"
run_driver line_rate "$driver" linerate --seconds "$line_s"
cat "$work/line_rate.json"
run_driver polling "$driver" polling --seconds "$polling_s"
cat "$work/polling.json"
run_driver startup "$driver" startup --runs "$startup_runs"
cat "$work/startup.json"
# 7. Side by side with CuteCom, both as their own processes.
if [ -x "$side" ] && command -v cutecom >/dev/null; then
    run_driver side_by_side "$side" --seconds "$peer_s" --peer cutecom
else
    echo "bench: side_by_side skipped (no cutecom or no X11 client library at build time)" >&2
    echo '{}' >"$work/side_by_side.json"
fi
cat "$work/side_by_side.json"

cores=$(nproc)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
peer_version=$(dpkg-query -W -f='${Version}' cutecom 2>/dev/null || echo none)
compared="Quorlin $(sed -n 's/^project(Quorlin VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt") \
against CuteCom $peer_version (Debian), both under Xvfb on one pseudo-terminal path"

jq -n --arg date "$date" --argjson cores "$cores" --arg cpu "$cpu" --arg compared "$compared" \
    --slurpfile ingest "$work/ingest.json" --slurpfile adc "$work/ingest_adc_page.json" \
    --slurpfile line "$work/line_rate.json" --slurpfile polling "$work/polling.json" \
    --slurpfile startup "$work/startup.json" --slurpfile side "$work/side_by_side.json" \
    --argjson micro "$(jq -s 'map({(.bench): (del(.bench))}) | add // {}' "${micro_files[@]}" </dev/null)" '
    ($ingest[0]) as $i | ($line[0]) as $l | ($polling[0]) as $p | ($startup[0]) as $s | ($side[0]) as $x |
    {
        date: $date, cores: $cores, cpu: $cpu, compared: $compared,
        ingest_lines_per_s: $i.lines_per_s,
        ingest_bytes_per_logged_line: $i.bytes_per_logged_line,
        ingest_stall_p95_ms: $i.stall_p95_ms,
        ingest_stall_max_ms: $i.stall_max_ms,
        line_rate_cpu_share: $l.cpu_share,
        polling_cpu_share: $p.cpu_share,
        polling_requests_missed: $p.requests_missed,
        timer_median_error_ms: $p.timer_median_error_ms,
        timer_p99_error_ms: $p.timer_p99_error_ms,
        timer_drift_ms: $p.timer_drift_ms,
        startup_ms: $s.startup_ms,
        peer_name: ($x.peer_name // "cutecom"),
        peer_cpu_per_mb_ratio: $x.peer_cpu_per_mb_ratio,
        peer_memory_ratio: $x.peer_memory_ratio,
        peer_responsiveness_ratio: $x.peer_responsiveness_ratio,
        runs: {ingest: $i, ingest_adc_page: $adc[0], line_rate: $l, polling: $p, startup: $s,
               side_by_side: $x},
        micro: $micro
    }' >"$results/latest.json"
echo "bench: figures in $results/latest.json" >&2
[ $quick -eq 1 ] && exit 0

write_table
