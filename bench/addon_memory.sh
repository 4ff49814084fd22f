#!/usr/bin/env bash
# Peak memory of a process that loads every add-on without decoding, against
# one that also decodes an AAC file (the FFmpeg add-on then maps FFmpeg), one
# that maps FFmpeg without decoding (an add-on linked straight to it), and
# the floor: the same program loading nothing. Release build; run it while
# nobody else is building.
#   bench/addon_memory.sh
set -euo pipefail
. "$(dirname "$0")/../scripts/common.sh"
cd "$QUIRA_ROOT"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target bench_tool_addon_probe \
    bassflac bassopus basswv bassffmpeg quira_ffmpeg_backend >/dev/null
bin="$QUIRA_ROOT/build/release/bin"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -f lavfi -i "sine=f=1000:r=44100:d=30" -ac 2 -c:a aac -b:a 128k "$tmp/tone.m4a"

peak() { "$bin/bench_tool_addon_probe" "$@" | awk '/^peak_kb/ { print $2 }'; }
best() {  # the lowest of three runs: the least disturbed by the machine
    local a b c
    a=$(peak "$@"); b=$(peak "$@"); c=$(peak "$@")
    printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -n | head -1
}
none=$(best)
loaded=$(best --load "$bin")
mapped=$(best --load "$bin" --map "$bin/quira_ffmpeg_backend.so")
decoded=$(best --load "$bin" --decode "$tmp/tone.m4a")

mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
echo "add-ons in $bin: $("$bin/bench_tool_addon_probe" --load "$bin" | sed -n 's/^masks //p')"
printf '%-40s %10s\n' "process" "peak RSS"
printf '%-40s %10s\n' "no add-ons (floor)" "$(mb "$none")"
printf '%-40s %10s\n' "all add-ons loaded, nothing decoded" "$(mb "$loaded")"
printf '%-40s %10s\n' "  + FFmpeg mapped, nothing decoded" "$(mb "$mapped")"
printf '%-40s %10s\n' "all add-ons loaded, AAC decoded" "$(mb "$decoded")"
awk -v n="$none" -v l="$loaded" -v m="$mapped" -v d="$decoded" 'BEGIN {
    printf "loading the add-ons costs %.1f MB; decoding AAC (FFmpeg mapped) %.1f MB more\n",
        (l - n) / 1024, (d - l) / 1024
    printf "an FFmpeg add-on without the lazy stub would hold %.1f MB more from the start\n",
        (m - l) / 1024
    printf "ratio decoded / loaded: %.2f\n", d / l
}'
