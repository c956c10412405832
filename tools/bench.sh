#!/usr/bin/env bash
# Runs every benchmark and writes bench/results/latest.json and the table in bench/README.md.
# Usage: tools/bench.sh BUILD_DIR [--quick | --table]
#   --quick  shorter runs (seconds, one run each) for trying the drivers out; nothing is written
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

# everyday_s and everyday_runs: each CPU figure of a program in its own process is its CPU
# time over everyday_s seconds, the median of everyday_runs runs.
if [ $quick -eq 1 ]; then
    ingest_s=4; polling_s=8; latency_s=4; peer_s=4; startup_runs=3; min_time=0.05
    everyday_s=10; everyday_runs=1
    results=$build/bench-results
else
    ingest_s=20; polling_s=60; latency_s=20; peer_s=20; startup_runs=9; min_time=0.5
    everyday_s=60; everyday_runs=3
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

# A display of our own, without a window manager: the window is shown as a user sees it, and
# the other terminal runs on the same one; wide enough for "ADC-Verlauf" beside the window.
for n in $(seq 71 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
display=:$n
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
done
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# run_driver NAME COMMAND...: its text line to the terminal, its JSON line to NAME.json, and
# the notes it left on standard error ("note: ...").
run_driver() {
    local name=$1; shift
    echo "bench: $name" >&2
    if "$@" >"$work/$name.out" 2>"$work/$name.err"; then
        grep '^note: ' "$work/$name.err" | sed "s/^note: /bench: $name: /" >&2 || true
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
            | (if .time_unit == "us" then 1000 elif .time_unit == "ms" then 1000000 else 1 end) as $unit
            | {(.name): ({ns: (.cpu_time * $unit), real_ns: (.real_time * $unit)}
                + (if .ms_per_million_lines then {ms_per_million_lines: .ms_per_million_lines} else {} end)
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
everyday=$build/bench/quorlin_everyday
# 2. to 6.: the window in-process.
run_driver ingest "$driver" ingest --seconds "$ingest_s"
cat "$work/ingest.json"
run_driver ingest_adc_page "$driver" ingest --seconds "$((ingest_s / 2))" --page adc
cat "$work/ingest_adc_page.json"
run_driver polling "$driver" polling --seconds "$polling_s"
cat "$work/polling.json"
run_driver display_latency "$driver" latency --seconds "$latency_s"
cat "$work/display_latency.json"
run_driver startup "$driver" startup --runs "$startup_runs"
cat "$work/startup.json"
# The least any display changing at the frame rate costs on this display, without our window.
run_driver paint_floor "$build/bench/quorlin_paint_floor" --seconds "$latency_s" --hz 30
cat "$work/paint_floor.json"
# 7. Side by side with CuteCom, both as their own processes; 8. the everyday cost of each
# program as its own process, set up by clicks.
everyday_cases=(line-rate-chunked line-rate polling-adc polling-io polling-plot idle)
if [ -x "$side" ] && [ -x "$everyday" ] && command -v cutecom >/dev/null; then
    run_driver side_by_side "$side" --seconds "$peer_s" --peer cutecom
    for case in "${everyday_cases[@]}"; do
        run_driver "$case" "$everyday" "$case" --seconds "$everyday_s" --runs "$everyday_runs" \
            --peer cutecom
        cat "$work/$case.json"
    done
else
    echo "bench: side_by_side and everyday skipped (no cutecom or no X11 client library at build time)" >&2
    echo '{}' >"$work/side_by_side.json"
    for case in "${everyday_cases[@]}"; do echo '{}' >"$work/$case.json"; done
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
    --slurpfile polling "$work/polling.json" --slurpfile latency "$work/display_latency.json" \
    --slurpfile startup "$work/startup.json" --slurpfile side "$work/side_by_side.json" \
    --slurpfile chunked "$work/line-rate-chunked.json" --slurpfile line "$work/line-rate.json" \
    --slurpfile padc "$work/polling-adc.json" --slurpfile pio "$work/polling-io.json" \
    --slurpfile pplot "$work/polling-plot.json" --slurpfile idle "$work/idle.json" \
    --slurpfile floor "$work/paint_floor.json" \
    --argjson micro "$(jq -s 'map({(.bench): (del(.bench))}) | add // {}' "${micro_files[@]}" </dev/null)" '
    ($ingest[0]) as $i | ($polling[0]) as $p | ($latency[0]) as $d | ($startup[0]) as $s |
    ($side[0]) as $x | ($chunked[0]) as $c | ($line[0]) as $l | ($padc[0]) as $pa |
    ($pio[0]) as $pi | ($pplot[0]) as $pp | ($idle[0]) as $id | ($floor[0]) as $f |
    ($micro.bench_log_pane // {} | to_entries | map(select(.key | startswith("BM_SaveMillionLines")))
        | .[0].value) as $save |
    {
        date: $date, cores: $cores, cpu: $cpu, compared: $compared,
        ingest_lines_per_s: $i.lines_per_s,
        ingest_bytes_per_logged_line: $i.bytes_per_logged_line,
        ingest_stall_p95_ms: $i.stall_p95_ms,
        ingest_stall_max_ms: $i.stall_max_ms,
        line_rate_chunked_cpu_share: $c.cpu_share,
        peer_line_rate_chunked_cpu_share: $c.peer_cpu_share,
        peer_line_rate_cpu_ratio: $c.peer_cpu_ratio,
        line_rate_cpu_share: $l.cpu_share,
        polling_adc_cpu_share: $pa.cpu_share,
        polling_io_cpu_share: $pi.cpu_share,
        polling_plot_cpu_share: $pp.cpu_share,
        polling_cpu_share: ([$pa.cpu_share, $pi.cpu_share] | map(select(. != null)) | max),
        idle_cpu_share: $id.cpu_share,
        peer_idle_cpu_share: $id.peer_cpu_share,
        peer_idle_cpu_ratio: $id.peer_cpu_ratio,
        display_latency_p99_ms: $d.p99_ms,
        display_latency_max_ms: $d.max_ms,
        log_save_ms_per_million_lines: (if $save == null then null
            else ($save.ms_per_million_lines // ($save.real_ns / 1e6)) | . * 10 | round / 10 end),
        polling_requests_missed: $p.requests_missed,
        timer_median_error_ms: $p.timer_median_error_ms,
        timer_p99_error_ms: $p.timer_p99_error_ms,
        timer_drift_ms: $p.timer_drift_ms,
        startup_ms: $s.startup_ms,
        paint_floor_box_cpu_share: $f.box_cpu_share,
        paint_floor_field_cpu_share: $f.field_cpu_share,
        paint_floor_wake_cpu_share: $f.wake_cpu_share,
        peer_name: ($x.peer_name // "cutecom"),
        peer_cpu_per_mb_ratio: $x.peer_cpu_per_mb_ratio,
        peer_memory_ratio: $x.peer_memory_ratio,
        peer_responsiveness_ratio: $x.peer_responsiveness_ratio,
        runs: {ingest: $i, ingest_adc_page: $adc[0], polling: $p, display_latency: $d,
               startup: $s, side_by_side: $x, line_rate_chunked: $c, line_rate: $l,
               polling_adc: $pa, polling_io: $pi, polling_plot: $pp, idle: $id,
               paint_floor: $f},
        micro: $micro
    }' >"$results/latest.json"
echo "bench: figures in $results/latest.json" >&2
[ $quick -eq 1 ] && exit 0

write_table
