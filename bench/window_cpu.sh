#!/usr/bin/env bash
# Processor use of the real player while it plays a local file with its
# window shown: quira under Xvfb on a fresh data folder, playing a 60 s tone
# into a PulseAudio null sink; utime + stime from /proc/PID/stat over a
# measured span (20 s by default), as a percentage of one core. Target: at
# most 3 %. Repeats the measurement RUNS times and prints each and the median.
#   bench/window_cpu.sh [BIN_DIR] [SECONDS] [RUNS]
# Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
span=${2:-20}
runs=${3:-3}
[ -x "$bin/quira" ] || { echo "no $bin/quira" >&2; exit 1; }
work=$(mktemp -d /tmp/quira-cpu.XXXXXX)
quira_pid=
. "$root/scripts/services.sh"
export QUIRA_TEST_TMP=$work
cleanup() {
    [ -n "$quira_pid" ] && kill "$quira_pid" 2>/dev/null || true
    quira_stop_services
    rm -rf "$work"
}
trap cleanup EXIT

quira_start_pulse
quira_start_xvfb
export DBUS_SESSION_BUS_ADDRESS=disabled: QUIRA_AUDIO_DEVICE=pulse
export QUIRA_PROBE_URL=http://127.0.0.1:1/

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$((span + 30))" \
    -ac 2 -c:a libmp3lame -b:a 192k -metadata title="Bench Tone" -metadata artist="Quira" "$work/tone.mp3"
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

results=()
for run in $(seq 1 "$runs"); do
    data=$work/data$run
    mkdir -p "$data"
    printf '#EXTM3U\r\n#EXTINF:%d,Quira - Bench Tone\r\n%s\r\n' "$((span + 30))" "$work/tone.mp3" > "$data/List.m3u"
    cp "$bin/templates/settings.ini" "$data/settings.ini"
    printf 'PL=0\r\n' >> "$data/settings.ini"
    QUIRA_DATA_DIR=$data "$bin/quira" > "$work/out$run.txt" 2>&1 &
    quira_pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quira$' | head -n1)
    sleep 1
    xdotool windowfocus --sync "$wid"
    xdotool key Insert
    sleep 3  # past the start and the first title
    state=$(pactl list short sink-inputs | wc -l)
    [ "$state" -ge 1 ] || { echo "nothing plays" >&2; cat "$work/out$run.txt" >&2; exit 1; }
    t0=$(ticks "$quira_pid")
    sleep "$span"
    t1=$(ticks "$quira_pid")
    kill -TERM "$quira_pid"; wait "$quira_pid" || true; quira_pid=
    pct=$(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$span" 'BEGIN {printf "%.2f", 100 * d / hz / s}')
    echo "run $run: $((t1 - t0)) ticks in ${span} s = ${pct} % of one core"
    results+=("$pct")
done
median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
echo "median: ${median} % of one core while playing with the window shown (target <= 3 %)"
