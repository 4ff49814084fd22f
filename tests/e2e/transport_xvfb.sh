#!/usr/bin/env bash
# The real player on a real X server, playing into a PulseAudio null sink of
# its own: started with a List.m3u of three generated tones (different
# frequencies, 3 s each), the Insert key plays the first entry and F2 steps
# to the next; the sink's monitor must carry the second tone after the
# first, and the information panel must show for the second title and not
# for the first (the player reports both under QUIRA_TRACE_NOW_PLAYING).
#   transport_xvfb.sh BIN_DIR
set -euo pipefail
BIN=$1
if [ -z "${PULSE_SERVER:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "SKIP: no PulseAudio server (test.sh starts one)"
    exit 0
fi
WORK=$(mktemp -d)
. "$(dirname "$0")/../../scripts/services.sh"
export QUIRA_TEST_TMP=$WORK
QUIRA_PID=
PAREC_PID=
MODULE=
cleanup() {
    [ -n "$QUIRA_PID" ] && kill "$QUIRA_PID" 2>/dev/null || true
    [ -n "$PAREC_PID" ] && kill "$PAREC_PID" 2>/dev/null || true
    quira_stop_services
    [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/out.txt" ] && cat "$WORK/out.txt" >&2; exit 1; }

# A sink of our own, so other tests' sound never reaches our recording.
SINK=quira_transport_$$
MODULE=$(pactl load-module module-null-sink sink_name="$SINK" norewinds=1)
export PULSE_SINK=$SINK

# Three tones the analysis can tell apart, tagged with their names.
DATA=$WORK/Quira
mkdir -p "$DATA"
FREQS=(523 1187 1733)
NAMES=("Tone A" "Tone B" "Tone C")
printf '#EXTM3U\r\n' > "$DATA/List.m3u"
for i in 0 1 2; do
    f=$WORK/tone$i.wav
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=${FREQS[$i]}:sample_rate=44100:duration=3" \
        -ac 2 -metadata title="${NAMES[$i]}" -metadata artist="Quira Test" "$f"
    printf '#EXTINF:3,Quira Test - %s\r\n%s\r\n' "${NAMES[$i]}" "$f" >> "$DATA/List.m3u"
done
# The first entry selected, the panel on, everything else as shipped.
cp "$BIN/templates/settings.ini" "$DATA/settings.ini"
printf 'PL=0\r\nShowBar=1\r\nOllTimeShowBar=0\r\n' >> "$DATA/settings.ini"

quira_start_xvfb || fail "Xvfb did not start"
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QUIRA_DATA_DIR=$DATA QUIRA_PROBE_URL=http://127.0.0.1:1/ QUIRA_AUDIO_DEVICE=pulse
export QUIRA_TRACE_NOW_PLAYING=1

parec -d "$SINK.monitor" --latency-msec=20 --format=s16le --rate=44100 --channels=2 > "$WORK/cap.raw" &
PAREC_PID=$!

"$BIN/quira" > "$WORK/out.txt" 2>&1 &
QUIRA_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quira$' | head -n1) || fail "no window"
sleep 1  # the fade-in
xdotool windowfocus --sync "$WID"
xdotool key Insert
for _ in $(seq 1 100); do grep -q '^quira: title: ' "$WORK/out.txt" && break; sleep 0.1; done
grep -q '^quira: title: ' "$WORK/out.txt" || fail "Insert played nothing"
sleep 1.2
# No panel for the first title after start.
if xdotool search --onlyvisible --name 'Информация о композиции' >/dev/null 2>&1; then
    fail "the panel showed for the first title"
fi
xdotool key F2
for _ in $(seq 1 100); do [ "$(grep -c '^quira: title: ' "$WORK/out.txt")" -ge 2 ] && break; sleep 0.1; done
# The panel's own window comes up on the screen for the second.
PANEL=$(timeout 5 xdotool search --sync --onlyvisible --name 'Информация о композиции' | head -n1) \
    || fail "no panel window for the second title"
sleep 2
kill "$PAREC_PID"
wait "$PAREC_PID" 2>/dev/null || true
PAREC_PID=

kill -TERM "$QUIRA_PID"
rc=0
wait "$QUIRA_PID" || rc=$?
QUIRA_PID=
[ "$rc" -eq 0 ] || fail "quira exited with $rc after SIGTERM"

# The titles: the first and the second tone, the panel for the second only.
mapfile -t titles < <(sed -n 's/^quira: title: //p' "$WORK/out.txt")
mapfile -t panels < <(sed -n 's/^quira: information panel: //p' "$WORK/out.txt")
[ "${#titles[@]}" -eq 2 ] || fail "titles shown: ${titles[*]:-none}"
[ "${titles[0]}" = "Tone A" ] && [ "${titles[1]}" = "Tone B" ] || fail "titles: ${titles[*]}"
[ "${#panels[@]}" -eq 1 ] && [ "${panels[0]}" = "Tone B" ] || fail "panel shown for: ${panels[*]:-nothing}"

# "History" is on in the shipped settings: each title left a journal line
# "[date - time] title" with the engine's title (a file's name), saved on
# the way out.
journal=$(/usr/bin/python3 -c 'import sys; b = open(sys.argv[1], "rb").read()
print(b.decode("utf-16") if b[:2] in (b"\xff\xfe", b"\xfe\xff") else b.decode("utf-8-sig"))' \
    "$DATA/journal.txt" | tr -d '\r')
[ "$(grep -c '^\[.* - .*\] tone[0-9]\.wav$' <<<"$journal")" -eq 2 ] || fail "journal: $journal"
grep -q '\] tone0\.wav$' <<<"$journal" && grep -q '\] tone1\.wav$' <<<"$journal" || fail "journal: $journal"

# The recording, in 100 ms windows: which of the three tones leads in each.
/usr/bin/python3 - "$WORK/cap.raw" "${FREQS[@]}" <<'PY' || fail "the second tone did not follow the first"
import array, math, sys
raw = open(sys.argv[1], 'rb').read()
freqs = [float(f) for f in sys.argv[2:]]
pcm = array.array('h'); pcm.frombytes(raw[:len(raw) // 4 * 4])
left = pcm[0::2]
rate, win = 44100, 4410
def power(block, f):
    k = 2 * math.cos(2 * math.pi * f / rate); s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2
leaders = []
for start in range(0, len(left) - win, win):
    block = left[start:start + win]
    loud = max(abs(x) for x in block)
    if loud < 1000:
        leaders.append('-'); continue
    p = [power(block, f) for f in freqs]
    best = max(range(3), key=lambda i: p[i])
    others = sorted(p)[-2]
    leaders.append('ABC'[best] if p[best] > 20 * max(others, 1.0) else '?')
trace = ''.join(leaders)
print('tones in 100 ms windows:', trace)
first_a, first_b = trace.find('A'), trace.find('B')
ok = first_a >= 0 and first_b > first_a and trace.count('B') >= 10 and 'C' not in trace[:first_b]
sys.exit(0 if ok else 1)
PY
echo "transport: titles ${titles[*]}, panel window $PANEL for ${panels[0]}"
