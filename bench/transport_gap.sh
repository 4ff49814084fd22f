#!/usr/bin/env bash
# From the end of one local track to the first sample of the next at the sink:
# eight tones of 0.6 s played through the transport's end-of-track step into a
# PulseAudio null sink, whose monitor is recorded and searched for the silent
# gaps between the tones. Also prints the time the step itself takes on the
# UI thread. Usage: bench/transport_gap.sh [BIN_DIR]
# Build first: cmake --preset release && cmake --build --preset release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
tool=$(find "$bin/.." "$root/build/release" -name bench_tool_transport_gap -type f 2>/dev/null | head -1)
[ -x "$tool" ] || { echo "bench_tool_transport_gap not built" >&2; exit 1; }
work=$(mktemp -d /tmp/quira-gap.XXXXXX)
pulse_pid=""
parec_pid=""
cleanup() {
    [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null || true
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

parec -d bench.monitor --latency-msec=20 --format=s16le --rate=44100 --channels=2 >"$work/cap.raw" &
parec_pid=$!
sleep 0.3
QUIRA_AUDIO_DEVICE=pulse "$tool" play "$work" 8
sleep 0.5
kill "$parec_pid"
wait "$parec_pid" 2>/dev/null || true
parec_pid=""
"$tool" analyse "$work/cap.raw"
