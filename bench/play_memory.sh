#!/usr/bin/env bash
# Peak resident memory of `quira-cli play --device null --seconds 3 FILE` per
# format (MP3, Ogg Vorbis, FLAC, WAV), and the decoder libraries each run
# mapped. Given two program folders (say main's build and a branch's), the
# two are measured side by side and the ratio second / first is printed.
# Medians of RUNS runs (default 5).
#   bench/play_memory.sh [BIN_DIR [BIN_DIR2]]   (default: build/release/bin)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bins=("${@:-$root/build/release/bin}")
runs=${RUNS:-5}
work=$(mktemp -d /tmp/quira-playmem.XXXXXX)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 pinknoise vol 0.08 : synth 4 sine 440 vol 0.3 \
    remix - - 2>/dev/null || sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 sine 440 vol 0.3
lame --quiet -b 320 "$work/tone.wav" "$work/tone.mp3"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a libvorbis -q:a 6 "$work/tone.ogg"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a flac "$work/tone.flac"

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# peak_kb BIN FILE: median peak RSS in kB.
peak_kb() {
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%M" -o "$work/time.txt" "$1/quira-cli" play --device null --seconds 3 "$2" \
            >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
        cat "$work/time.txt"
    done | median
}

# mapped BIN FILE: the decoder libraries the run loaded, by the loader's own account.
mapped() {
    LD_DEBUG=files "$1/quira-cli" play --device null --seconds 0.2 "$2" 2>&1 >/dev/null |
        sed -n 's/.*file=\(lib\(sndfile\|openmpt\|mpg123\|vorbisfile\|FLAC\|opus\|mp3lame\|pulse\)[^ ]*\) .*generating link map.*/\1/p' |
        sort -u | tr '\n' ' '
}

for kind in mp3 ogg flac wav; do
    file=$work/tone.$kind
    first=""
    for bin in "${bins[@]}"; do
        kb=$(peak_kb "$bin" "$file")
        line=$(printf '%-4s %-40s peak %6.1f MB' "$kind" "$bin" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')")
        if [ -n "$first" ]; then
            line+=$(printf '   ratio %.3f' "$(awk -v a="$kb" -v b="$first" 'BEGIN {print a / b}')")
        else
            first=$kb
        fi
        echo "$line"
        echo "     libraries: $(mapped "$bin" "$file")"
    done
done
