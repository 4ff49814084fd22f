#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build/fuzz) and fuzzes one
# of them, starting from its seed corpus:
#   scripts/fuzz.sh icy|playlist [libFuzzer options, e.g. -max_total_time=60]
# Needs clang; the regular test build replays the same targets without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh icy|playlist [libFuzzer options]}
shift
command -v clang++ >/dev/null || { echo "clang++ is needed for libFuzzer" >&2; exit 1; }
cmake -S "$root/tests/fuzz" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUIRA_FUZZ=ON >/dev/null
cmake --build "$root/build/fuzz" --target "quira_fuzz_$target"
work="$root/build/fuzz/corpus-$target"
mkdir -p "$work"
exec "$root/build/fuzz/quira_fuzz_$target" "$work" "$root/tests/fuzz/corpus/$target" "$@"
