#!/usr/bin/env bash
# Adding a folder of 10,000 tagged MP3 files: MediaAdder against a plain
# TagLib scan and against the blocking ScanFolder + AddFiles, side by side
# with repetitions. Prints the medians, their ratios (target: MediaAdder at
# most 1.2 x the plain scan) and the UI thread's longest gap (target: under
# 100 ms).   bench/add_media.sh [repetitions]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
REPS=${1:-5}
cd "$ROOT"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target bench_add_media_bench >/dev/null
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
build/release/bin/bench_add_media_bench --benchmark_filter=Plain >/dev/null  # make files, warm cache
build/release/bin/bench_add_media_bench --benchmark_repetitions="$REPS" \
    --benchmark_enable_random_interleaving=true --benchmark_format=json \
    --benchmark_out="$OUT" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$OUT" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
med, gap = {}, {}
for b in data["benchmarks"]:
    name = b["run_name"].split("/")[0]
    if b.get("aggregate_name") == "median":
        med[name] = b["real_time"]
    if b.get("run_type") == "iteration":
        gap[name] = max(gap.get(name, 0), b.get("ui_gap_ms", 0))
plain = med["BM_PlainTagLibScan"]
print("10,000 tagged files       median ms   x plain   longest UI gap ms")
for name in ("BM_PlainTagLibScan", "BM_BlockingAddFiles", "BM_MediaAdderFolder"):
    print(f"{name:24} {med[name]:10.1f} {med[name] / plain:9.3f} {gap[name]:12.1f}")
PY
