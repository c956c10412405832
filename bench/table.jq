# Turns bench/results/latest.json into the Markdown table of bench/README.md.
def num(d): if . == null then "n/a" else (. * pow(10; d) | round / pow(10; d) | tostring) end;
def row(name; value; unit; goal; met):
    "| \(name) | \(value) \(unit) | \(goal) | \(if met == null then "" elif met then "yes" else "**no**" end) |";
def check(v; f): if v == null then false else (v | f) end;
. as $r | .runs.side_by_side as $x |
"",
"Measured \(.date) on \(.cores) cores (\(.cpu)); compared: \(.compared).",
"",
"| Figure | Measured | Goal | Met |",
"| --- | --- | --- | --- |",
row("Ingest, lines dispatched and logged per second"; (.ingest_lines_per_s | num(0)); "lines/s"; "≥ 750000"; check(.ingest_lines_per_s; . >= 750000)),
row("Ingest, resident memory per logged line"; (.ingest_bytes_per_logged_line | num(1)); "bytes"; "< 64"; check(.ingest_bytes_per_logged_line; . < 64)),
row("Ingest, 1 ms heartbeat gap p95"; (.ingest_stall_p95_ms | num(2)); "ms"; "< 20"; check(.ingest_stall_p95_ms; . < 20)),
row("Ingest, 1 ms heartbeat gap max"; (.ingest_stall_max_ms | num(2)); "ms"; ""; null),
row("Ingest, _NET_WM_PING round trip p95 / max"; "\(.runs.ingest.ping_p95_ms | num(1)) / \(.runs.ingest.ping_max_ms | num(1))"; "ms"; "< 20 (p95)"; check(.runs.ingest.ping_p95_ms; . < 20)),
row("Ingest, CPU per MB"; (.runs.ingest.cpu_s_per_mb | num(3)); "s/MB"; ""; null),
row("Ingest with the ADC page in view"; (.runs.ingest_adc_page.lines_per_s | num(0)); "lines/s"; ""; null),
row("Line rate (960 lines/s), CPU share of one core"; (.line_rate_cpu_share | num(4)); ""; "< 0.01"; check(.line_rate_cpu_share; . < 0.01)),
row("Polling, CPU share of one core"; (.polling_cpu_share | num(4)); ""; "< 0.01"; check(.polling_cpu_share; . < 0.01)),
row("Polling, requests missed (sent \(.runs.polling.adc_requests_sent + .runs.polling.io_requests_sent | num(0)) of \(.runs.polling.adc_requests_expected + .runs.polling.io_requests_expected | num(0)))"; (.polling_requests_missed | num(0)); ""; "0"; check(.polling_requests_missed; . == 0)),
row("Polling, answers applied (missing)"; "\(.runs.polling.answers_applied | num(0)) (\(.runs.polling.answers_missing | num(0)))"; ""; "none missing"; check(.runs.polling.answers_missing; . == 0)),
row("Timer_ADC at 25 ms, median period error"; (.timer_median_error_ms | num(3)); "ms"; "< 1"; check(.timer_median_error_ms; . < 1)),
row("Timer_ADC at 25 ms, p99 period error"; (.timer_p99_error_ms | num(3)); "ms"; ""; null),
row("Timer_ADC at 25 ms, drift over \(.runs.polling.timer_ticks | num(0)) ticks"; (.timer_drift_ms | num(3)); "ms"; "< 2"; check(.timer_drift_ms; . < 2)),
row("Timer_ADC at 25 ms, last tick against the first, off schedule"; (.runs.polling.timer_end_to_end_ms | num(3)); "ms"; ""; null),
row("Start-up to the end of the activation steps (median)"; (.startup_ms | num(1)); "ms"; "< 200"; check(.startup_ms; . < 200)),
row("CPU per MB at the line rate, Quorlin / \(.peer_name)"; (.peer_cpu_per_mb_ratio | num(3)); ""; "≤ 0.25"; check(.peer_cpu_per_mb_ratio; . <= 0.25)),
row("Memory per 100,000 lines, Quorlin / \(.peer_name)"; (.peer_memory_ratio | num(3)); ""; "≤ 0.15"; check(.peer_memory_ratio; . <= 0.15)),
row("Window ping p95 during the flood, Quorlin / \(.peer_name)"; (.peer_responsiveness_ratio | num(3)); ""; "≤ 0.05"; check(.peer_responsiveness_ratio; . <= 0.05)),
"",
"Side by side, each program as its own process under Xvfb, measured from outside:",
"",
"| Program | Line rate CPU share | CPU s per MB | Flood lines/s | MB per 100,000 lines | Ping idle ms | Flood ping p95 / max ms |",
"| --- | --- | --- | --- | --- | --- | --- |",
(["quorlin", "peer"][] as $p |
    "| \(if $p == "quorlin" then "Quorlin" else $r.peer_name end) | \($x[$p + "_line_rate_cpu_share"] | num(4)) | \($x[$p + "_cpu_s_per_mb"] | num(2)) | \($x[$p + "_flood_lines_per_s"] | num(0)) | \($x[$p + "_rss_mb_per_100k_lines"] | num(2)) | \($x[$p + "_ping_idle_ms"] | num(2)) | \($x[$p + "_flood_ping_p95_ms"] | num(1)) / \($x[$p + "_flood_ping_max_ms"] | num(1)) |"),
"",
"Micro-benchmarks (CPU time per iteration):",
"",
"| Program | Benchmark | ns | MB/s |",
"| --- | --- | --- | --- |",
(.micro | to_entries[] | .key as $prog | .value | to_entries[] |
    "| \($prog) | \(.key) | \(.value.ns | num(1)) | \(if .value.bytes_per_s then (.value.bytes_per_s / 1e6 | num(0)) else "" end) |")
