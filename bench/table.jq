# Turns bench/results/latest.json into the Markdown table of bench/README.md.
def num(d): if . == null then "n/a" else (. * pow(10; d) | round / pow(10; d) | tostring) end;
def row(name; value; unit; goal; met):
    "| \(name) | \(value) \(unit) | \(goal) | \(if met == null then "" elif met then "yes" else "**no**" end) |";
def check(v; f): if v == null then false else (v | f) end;
def runs(d): if . == null or length == 0 then "" else map(num(d)) | join(" / ") end;
. as $r | .runs.side_by_side as $x | .runs.display_latency as $d |
(.runs.line_rate_chunked.seconds // 60) as $secs | (.runs.line_rate_chunked.runs // 3) as $n |
"",
"Measured \(.date) on \(.cores) cores (\(.cpu)); compared: \(.compared).",
"",
"| Figure | Measured | Goal | Met |",
"| --- | --- | --- | --- |",
row("Line rate (960 lines/s) in 10 ms chunks, CPU share, Quorlin / \(.peer_name)"; "\(.line_rate_chunked_cpu_share | num(4)) / \(.peer_line_rate_chunked_cpu_share | num(4)) = \(.peer_line_rate_cpu_ratio | num(3))"; ""; "≤ 0.25"; check(.peer_line_rate_cpu_ratio; . <= 0.25)),
row("Line rate (960 lines/s), one line a write, CPU share"; (.line_rate_cpu_share | num(4)); ""; "< 0.01"; check(.line_rate_cpu_share; . < 0.01)),
row("Polling ADC (8 channels, 25ms, both logs on), CPU share"; (.polling_adc_cpu_share | num(4)); ""; "< 0.01"; check(.polling_adc_cpu_share; . < 0.01)),
row("Polling registers (25ms, both logs on), CPU share"; (.polling_io_cpu_share | num(4)); ""; "< 0.01"; check(.polling_io_cpu_share; . < 0.01)),
row("Polling, the worse of the two"; (.polling_cpu_share | num(4)); ""; "< 0.01"; check(.polling_cpu_share; . < 0.01)),
(if .polling_plot_cpu_share == null and .runs.polling_plot.skipped != null then
    row("Polling ADC with ADC-Verlauf open (600 × 300, 60 s), CPU share"; "not measured: \(.runs.polling_plot.skipped)"; ""; "< 0.015"; null)
else
    row("Polling ADC with ADC-Verlauf open (600 × 300, 60 s), CPU share"; (.polling_plot_cpu_share | num(4)); ""; "< 0.015"; check(.polling_plot_cpu_share; . < 0.015))
end),
row("Idle, port open, CPU share, Quorlin / \(.peer_name)"; "\(.idle_cpu_share | num(5)) / \(.peer_idle_cpu_share | num(5))"; ""; "< 0.001"; check(.idle_cpu_share; . < 0.001)),
row("Answer to paint, p99 over the line-rate and polling runs"; (.display_latency_p99_ms | num(1)); "ms"; "≤ 50"; check(.display_latency_p99_ms; . <= 50)),
(["line_rate", "line_rate_chunked", "polling_adc", "polling_io"][] as $c |
    row("Answer to paint, \($c | gsub("_"; " ")), p99 / max"; "\($d[$c + "_p99_ms"] | num(1)) / \($d[$c + "_max_ms"] | num(1))"; "ms"; ""; null)),
row("Ingest, lines dispatched and logged per second"; (.ingest_lines_per_s | num(0)); "lines/s"; "≥ 1000000"; check(.ingest_lines_per_s; . >= 1000000)),
row("Ingest, resident memory per logged line"; (.ingest_bytes_per_logged_line | num(1)); "bytes"; "≤ 24"; check(.ingest_bytes_per_logged_line; . <= 24)),
row("Ingest, 1 ms heartbeat gap p95"; (.ingest_stall_p95_ms | num(2)); "ms"; "< 20"; check(.ingest_stall_p95_ms; . < 20)),
row("Ingest, 1 ms heartbeat gap max"; (.ingest_stall_max_ms | num(2)); "ms"; ""; null),
row("Ingest, _NET_WM_PING round trip p95 / max"; "\(.runs.ingest.ping_p95_ms | num(1)) / \(.runs.ingest.ping_max_ms | num(1))"; "ms"; "≤ 15 (p95)"; check(.runs.ingest.ping_p95_ms; . <= 15)),
row("Ingest, CPU per MB"; (.runs.ingest.cpu_s_per_mb | num(3)); "s/MB"; ""; null),
row("Ingest with the ADC page in view"; (.runs.ingest_adc_page.lines_per_s | num(0)); "lines/s"; ""; null),
row("Flood as its own process, lines taken per second"; ($x.quorlin_flood_lines_per_s | num(0)); "lines/s"; "≥ 1000000"; check($x.quorlin_flood_lines_per_s; . >= 1000000)),
row("Flood as its own process, _NET_WM_PING round trip p95"; ($x.quorlin_flood_ping_p95_ms | num(1)); "ms"; "≤ 15"; check($x.quorlin_flood_ping_p95_ms; . <= 15)),
row("Saving a log of a million lines"; (.log_save_ms_per_million_lines | num(1)); "ms"; "< 1000"; check(.log_save_ms_per_million_lines; . < 1000)),
row("Polling in-process, requests missed (sent \(.runs.polling.adc_requests_sent + .runs.polling.io_requests_sent | num(0)) of \(.runs.polling.adc_requests_expected + .runs.polling.io_requests_expected | num(0)))"; (.polling_requests_missed | num(0)); ""; "0"; check(.polling_requests_missed; . == 0)),
row("Polling in-process, answers applied (missing)"; "\(.runs.polling.answers_applied | num(0)) (\(.runs.polling.answers_missing | num(0)))"; ""; "none missing"; check(.runs.polling.answers_missing; . == 0)),
row("Timer_ADC at 25 ms, median period error"; (.timer_median_error_ms | num(3)); "ms"; "< 1"; check(.timer_median_error_ms; . < 1)),
row("Timer_ADC at 25 ms, p99 period error"; (.timer_p99_error_ms | num(3)); "ms"; ""; null),
row("Timer_ADC at 25 ms, drift over \(.runs.polling.timer_ticks | num(0)) ticks"; (.timer_drift_ms | num(3)); "ms"; "< 2"; check(.timer_drift_ms; . < 2)),
row("Timer_ADC at 25 ms, last tick against the first, off schedule"; (.runs.polling.timer_end_to_end_ms | num(3)); "ms"; ""; null),
row("Floor: a bare window repainting one 60 × 20 box 30 times a second, CPU share"; (.paint_floor_box_cpu_share | num(4)); ""; ""; null),
row("Floor: a bare window giving a read-only line edit a new number 30 times a second, CPU share"; (.paint_floor_field_cpu_share | num(4)); ""; ""; null),
row("Floor: the same 30 wake-ups a second without a paint, CPU share"; (.paint_floor_wake_cpu_share | num(4)); ""; ""; null),
row("Start-up to the end of the activation steps (median)"; (.startup_ms | num(1)); "ms"; "< 200"; check(.startup_ms; . < 200)),
row("CPU per MB at the line rate (20 s), Quorlin / \(.peer_name)"; (.peer_cpu_per_mb_ratio | num(3)); ""; ""; null),
row("Memory per 100,000 lines, Quorlin / \(.peer_name)"; (.peer_memory_ratio | num(3)); ""; "≤ 0.15"; check(.peer_memory_ratio; . <= 0.15)),
row("Window ping p95 during the flood, Quorlin / \(.peer_name)"; (.peer_responsiveness_ratio | num(3)); ""; "≤ 0.05"; check(.peer_responsiveness_ratio; . <= 0.05)),
"",
"Everyday cost, each program as its own process set up by clicks, CPU share of one core over \($secs | num(0)) s from `/proc/<pid>/stat`, to the clock tick, and to the nanosecond from the schedstat of its threads, each counted from the start of the run or from its own start, a thread that ended meanwhile not at all (\(if $n == 1 then "one run" else "median of \($n | num(0)) runs; the runs in the order taken, the programs in turn" end)):",
"",
"| Case | Quorlin | Runs | schedstat | \($r.peer_name) | Runs | schedstat | Check |",
"| --- | --- | --- | --- | --- | --- | --- | --- |",
([["line_rate_chunked", "Line rate, 10 ms chunks"], ["line_rate", "Line rate, one line a write"],
  ["polling_adc", "Polling ADC"], ["polling_io", "Polling registers"],
  ["polling_plot", "Polling ADC with ADC-Verlauf"], ["idle", "Idle, port open"]][] as [$k, $name] |
    $r.runs[$k] as $c |
    "| \($name) | \($c.cpu_share | num(5)) | \($c.cpu_shares | runs(5)) | \($c.fine_cpu_share | num(6)) | \(if $c.peer_cpu_share == null then "" else ($c.peer_cpu_share | num(5)) end) | \($c.peer_cpu_shares | runs(5)) | \(if $c.peer_fine_cpu_share == null then "" else ($c.peer_fine_cpu_share | num(6)) end) | \(if $c.answers_per_s != null then "\($c.answers_per_s | num(1)) answers/s" elif $c.lines_not_taken != null then "\($c.lines_not_taken | num(0)) lines not taken" elif $c.skipped != null then $c.skipped else "" end) |"),
"",
"Side by side, each program as its own process under Xvfb, measured from outside:",
"",
"| Program | Line rate CPU share | CPU s per MB | Flood lines/s | MB per 100,000 lines | Ping idle ms | Flood ping p95 / max ms |",
"| --- | --- | --- | --- | --- | --- | --- |",
(["quorlin", "peer"][] as $p |
    "| \(if $p == "quorlin" then "Quorlin" else $r.peer_name end) | \($x[$p + "_line_rate_cpu_share"] | num(4)) | \($x[$p + "_cpu_s_per_mb"] | num(2)) | \($x[$p + "_flood_lines_per_s"] | num(0)) | \($x[$p + "_rss_mb_per_100k_lines"] | num(2)) | \($x[$p + "_ping_idle_ms"] | num(2)) | \($x[$p + "_flood_ping_p95_ms"] | num(1)) / \($x[$p + "_flood_ping_max_ms"] | num(1)) |"),
"",
"Micro-benchmarks (CPU time of the calling thread and wall time per iteration):",
"",
"| Program | Benchmark | CPU ns | Wall ns | MB/s |",
"| --- | --- | --- | --- | --- |",
(.micro | to_entries[] | .key as $prog | .value | to_entries[] |
    "| \($prog) | \(.key) | \(.value.ns | num(1)) | \(.value.real_ns | num(1)) | \(if .value.bytes_per_s then (.value.bytes_per_s / 1e6 | num(0)) else "" end) |")
