#!/usr/bin/env bash
# The audio engine side by side with its peers, whole processes, in one run:
#   1. render of a 3-minute 320 kbps MP3 with ten non-zero equalizer bands vs
#      ffmpeg with the same ten filters (-filter_threads 1) and vs plain
#      decoding (ffmpeg -f null), CPU seconds;
#   2. real-time play of a 320 kbps MP3 (and Ogg, FLAC) with the equalizer into a
#      PulseAudio null sink: CPU and peak memory of quira-cli play, Audacious
#      (equalizer on) and mpv (same filters);
#   3. start-up: from exec of quira-cli play to the first audio handed to the
#      sound server, for MP3, FLAC and Opus (the last two through add-ons that
#      load their codec library on that first open).
# Medians of RUNS runs (default 3). SECTIONS picks parts (default
# "render play startup"). Usage: bench/engine_compare.sh [BIN_DIR]
# Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
runs=${RUNS:-3}
play_seconds=${PLAY_SECONDS:-20}
sections=" ${SECTIONS:-render play startup} "
work=$(mktemp -d /tmp/quira-bench.XXXXXX)
pulse_pid=""
cleanup() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export PULSE_RUNTIME_PATH=$work/pulse
mkdir -p -m700 "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit --enable-memfd=no \
    --log-target=file:"$work/pa.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
    -L "module-null-sink sink_name=bench norewinds=1"
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pulse_pid=$(cat "$PULSE_RUNTIME_PATH/pid")
pactl set-default-sink bench

# Fixtures: music-like material (chords over pink noise) so the encoder works
# as on real music.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 pinknoise vol 0.08 : \
    synth 180 sine 220 sine 277 sine 330 vol 0.25 remix - - 2>/dev/null ||
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 pinknoise sine 440 vol 0.3
lame --quiet -b 320 "$work/long.wav" "$work/long.mp3"
sox "$work/long.wav" "$work/short.wav" trim 0 "$play_seconds"
lame --quiet -b 320 "$work/short.wav" "$work/short.mp3"
ffmpeg -loglevel error -y -i "$work/short.wav" -c:a libvorbis -q:a 6 "$work/short.ogg"
ffmpeg -loglevel error -y -i "$work/short.wav" -c:a flac "$work/short.flac"
ffmpeg -loglevel error -y -i "$work/short.wav" -c:a libopus -b:a 128k "$work/short.opus"

gains=(3 -2 4 1 -3 2 -1 3 -2 2)
hz=(32 64 125 250 500 1000 2000 4000 8000 16000)
bands=$(IFS=,; echo "${gains[*]}")
filters=""
for i in "${!hz[@]}"; do
    filters+="${filters:+,}equalizer=f=${hz[$i]}:t=o:w=0.7:g=${gains[$i]}"
done

# cpu_and_rss CMD...: prints "cpu_seconds max_rss_kb"
cpu_and_rss() {
    /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || true
    awk '{printf "%.3f %d\n", $1 + $2, $3}' "$work/time.txt"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
measure() {  # measure NAME CMD...: median CPU and RSS over $runs runs
    local name=$1; shift
    : >"$work/cpu.txt"; : >"$work/rss.txt"
    for _ in $(seq "$runs"); do
        read -r cpu rss < <(cpu_and_rss "$@")
        echo "$cpu" >>"$work/cpu.txt"; echo "$rss" >>"$work/rss.txt"
    done
    local cpu rss
    cpu=$(median <"$work/cpu.txt"); rss=$(median <"$work/rss.txt")
    printf '%-34s cpu %7.3f s   peak rss %6.1f MB\n' "$name" "$cpu" "$(awk -v r="$rss" 'BEGIN {print r / 1024}')"
    eval "cpu_$(echo "$name" | tr -c 'a-zA-Z0-9\n' _)=$cpu"
    eval "rss_$(echo "$name" | tr -c 'a-zA-Z0-9\n' _)=$rss"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

if [[ $sections == *" render "* ]]; then
echo "== render: 3-minute 320 kbps MP3, ten bands"
measure quira_render "$bin/quira-cli" render --bands "$bands" "$work/long.mp3" -
measure ffmpeg_eq ffmpeg -nostdin -filter_threads 1 -i "$work/long.mp3" -af "$filters" -f null -
measure ffmpeg_decode ffmpeg -nostdin -i "$work/long.mp3" -f null -
echo "render / ffmpeg with equalizer: $(ratio "$cpu_quira_render" "$cpu_ffmpeg_eq")  (target <= 0.8)"
echo "render / plain decoding:        $(ratio "$cpu_quira_render" "$cpu_ffmpeg_decode")  (target <= 1.6)"
fi

if [[ $sections == *" play "* ]]; then
echo "== real-time play, ${play_seconds} s, equalizer on, PulseAudio null sink"
measure quira_play_mp3 "$bin/quira-cli" play --bands "$bands" "$work/short.mp3"
measure quira_play_ogg "$bin/quira-cli" play --bands "$bands" "$work/short.ogg"
measure quira_play_flac "$bin/quira-cli" play --bands "$bands" "$work/short.flac"
if command -v audacious >/dev/null; then
    aud_home=$work/audacious-home
    mkdir -p "$aud_home/.config/audacious"
    cat >"$aud_home/.config/audacious/config" <<CONF
[audacious]
equalizer_active=TRUE
equalizer_bands=$(IFS=,; echo "${gains[*]}")
CONF
    measure audacious_play_mp3 env HOME="$aud_home" XDG_CONFIG_HOME="$aud_home/.config" \
        audacious -H -q "$work/short.mp3"
fi
if command -v mpv >/dev/null; then
    measure mpv_play_mp3 mpv --no-config --no-video --ao=pulse --af="lavfi=[$filters]" "$work/short.mp3"
fi
for kind in mp3 ogg flac; do
    eval "rss=\$rss_quira_play_$kind"
    printf 'quira play %-4s peak memory: %.1f MB (target <= 25)\n' "$kind" "$(awk -v r="$rss" 'BEGIN {print r / 1024}')"
done
echo "quira play CPU: $(awk -v c="$cpu_quira_play_mp3" -v s="$play_seconds" 'BEGIN {printf "%.2f", 100 * c / s}') % of one core (target <= 1.5)"
[ -n "${cpu_audacious_play_mp3:-}" ] && echo "quira / audacious CPU: $(ratio "$cpu_quira_play_mp3" "$cpu_audacious_play_mp3")"
[ -n "${cpu_mpv_play_mp3:-}" ] && echo "quira / mpv CPU:       $(ratio "$cpu_quira_play_mp3" "$cpu_mpv_play_mp3")"

fi

if [[ $sections == *" startup "* ]]; then
echo "== start-up: exec to first audio handed to the server (local files)"
for kind in mp3 flac opus; do
    : >"$work/startup.txt"
    for _ in $(seq $((runs * 3))); do
        start=$(date +%s%N)
        QUIRA_TRACE_FIRST_AUDIO=1 "$bin/quira-cli" play --seconds 0.3 "$work/short.$kind" >/dev/null 2>"$work/trace.txt"
        first=$(awk '/^first-audio/ {print $2}' "$work/trace.txt")
        echo "$(( (first - start) / 1000 ))" >>"$work/startup.txt"
    done
    printf 'quira-cli play %-4s: %.1f ms (median of %d; target <= 40)\n' "$kind" "$(awk -v m="$(median <"$work/startup.txt")" 'BEGIN {print m / 1000}')" $((runs * 3))
done
fi
