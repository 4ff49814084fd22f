#!/usr/bin/env bash
# TBassTag::LoadFile against a plain TagLib loop over 10,000 small tagged MP3
# files: builds the release preset's benchmark, runs both side by side with
# repetitions and prints the medians and their ratio (target: at most 1.15).
#   bench/tags_load.sh [repetitions]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
REPS=${1:-7}
cd "$ROOT"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target bench_tags_load >/dev/null
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
# Warm the page cache and make the files on the first run.
build/release/bin/bench_tags_load --benchmark_filter=Plain >/dev/null
build/release/bin/bench_tags_load --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true \
    --benchmark_format=json --benchmark_out="$OUT" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$OUT" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        med[b["run_name"].split("/")[0]] = (b["real_time"], b["cpu_time"])
plain, ours = med["BM_TagLib_Plain"], med["BM_TBassTag_LoadFile"]
print("medians per 10,000 files     wall ms    cpu ms")
print(f"plain TagLib loop:         {plain[0]:9.1f} {plain[1]:9.1f}")
print(f"TBassTag::LoadFile:        {ours[0]:9.1f} {ours[1]:9.1f}")
print(f"ratio:                     {ours[0] / plain[0]:9.3f} {ours[1] / plain[1]:9.3f}")
PY
