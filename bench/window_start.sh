#!/usr/bin/env bash
# The player's start with a 10,000-entry List.m3u (as the program saves it,
# so no audio file is opened): time from launch to the first painted window,
# CPU while idle with the window shown (nothing playing), and resident
# memory at idle; once with a sound server as on a desktop, once without.
# Runs the release build under its own Xvfb; run it while nobody else is
# building.
#   bench/window_start.sh [BIN_DIR]   (default: build/release/bin, built here)
set -euo pipefail
. "$(dirname "$0")/../scripts/common.sh"
cd "$QUIRA_ROOT"
if [ $# -ge 1 ]; then
    bin=$1
else
    [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
    cmake --build --preset release --target quira >/dev/null
    bin="$QUIRA_ROOT/build/release/bin"
fi
work=$(mktemp -d)
pid=
. "$QUIRA_ROOT/scripts/services.sh"
export QUIRA_TEST_TMP=$work
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    quira_stop_services
    rm -rf "$work"
}
trap cleanup EXIT

quira_start_xvfb 1280x1024x24
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QUIRA_PROBE_URL=http://127.0.0.1:1/ QUIRA_TRACE_FIRST_PAINT=1

# The data folder of a user with a long playlist. The entries' files exist
# (a list keeps no entry whose file is gone) but are never opened: each
# entry carries its title and length.
data=$work/Quira
mkdir -p "$data"
python3 - "$data/List.m3u" "$work/Музыка" <<'PY'
import os, sys
lines = ["#EXTM3U"]
for i in range(10000):
    folder = os.path.join(sys.argv[2], f"Альбом {i // 12}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{i % 12 + 1:02d} Композиция {i}.mp3")
    open(path, "wb").close()
    lines.append(f"#EXTINF:{120 + i % 300},Исполнитель {i % 97} - Композиция номер {i}")
    lines.append(path)
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
PY
# Not a first run: the settings exist (from the templates).
cp "$bin/templates/settings.ini" "$bin/templates/favor.txt" "$bin/templates/journal.txt" "$data/"
export QUIRA_DATA_DIR=$data

ticks=$(getconf CLK_TCK)

# One measurement: three starts (time to the first paint), then the third
# process left idle: 10 s of CPU, the resident set and where it lies.
# Prints its figures; $1 names the situation.
measure() {
    local label=$1 run launched painted
    local starts=()
    for run in 1 2 3; do
        launched=$(date +%s%3N)
        "$bin/quira" 2> "$work/err.txt" &
        pid=$!
        for _ in $(seq 1 300); do grep -q 'first paint at' "$work/err.txt" && break; sleep 0.05; done
        painted=$(sed -n 's/.*first paint at \([0-9]*\) ms.*/\1/p' "$work/err.txt" | head -n1)
        [ -n "$painted" ] || { cat "$work/err.txt" >&2; echo "no paint" >&2; exit 1; }
        starts+=($((painted - launched)))
        if [ "$run" -lt 3 ]; then
            kill -TERM "$pid"; wait "$pid" || true; pid=
        fi
    done
    # Idle: the fade is over, nothing plays; measure 10 s of CPU.
    sleep 2
    cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    local c0 c1 rss anon best
    c0=$(cpu); sleep 10; c1=$(cpu)
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    # Most of the resident set is library pages (Qt, ICU, fonts) shared with
    # every other Qt program; the anonymous part is the player's own.
    anon=$(awk '/^RssAnon/ { print $2 }' "/proc/$pid/status")
    # Where the resident set lies: the heap and other private memory, the X
    # server's shared image of the window, and the mapped libraries by group.
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anon]"; next }
        /^Rss:/ {
            if (name ~ /^\[(heap|anon|stack)/) group = "heap and private memory"
            else if (name ~ /memfd:|SYSV/) group = "window image shared with X"
            else if (name ~ /libQt6/) group = "Qt libraries"
            else if (name ~ /lib(curl|ssl|crypto|gnutls|p11-kit|nettle|hogweed|gmp|tasn1|unistring|idn2|psl|ldap|lber|sasl2|ssh2|nghttp2|rtmp|ffi)\./) group = "libcurl and its TLS/LDAP/SSH libraries"
            else if (name ~ /lib(tag|openmpt|sndfile|mpg123|vorbis|vorbisenc|vorbisfile|FLAC|opus|opusfile|ogg|mp3lame|wavpack|pulse|pulsecommon|pulse-simple|asyncns)[-.]|bass[a-z]*\.so|quira_[a-z_]*backend\.so/) group = "audio and tag libraries"
            else if (name ~ /\.so/) group = "other libraries (X, fonts, ICU, C/C++)"
            else group = "the program, fonts and other files"
            kb[group] += $2
        }
        END { for (g in kb) printf "  %6.1f MB  %s\n", kb[g] / 1024, g }
    ' "/proc/$pid/smaps" | sort -rn > "$work/breakdown.txt"
    kill -TERM "$pid"; wait "$pid" || true; pid=
    quira_rss=$rss  # the last run: no sound server, as the peer runs

    best=$(printf '%s\n' "${starts[@]}" | sort -n | head -n1)
    echo "== $label"
    echo "start to first paint: ${starts[*]} ms (best $best ms; target 500 ms)"
    awk -v d=$((c1 - c0)) -v t="$ticks" 'BEGIN { printf "idle CPU: %.2f %% of a core (target 0.5 %%)\n", 100 * d / t / 10 }'
    awk -v k="$rss" -v a="$anon" 'BEGIN { printf "memory at idle: %.1f MB resident, %.1f MB of it anonymous (target 40 MB)\n", k / 1024, a / 1024 }'
    cat "$work/breakdown.txt"
}

# A desktop has a sound server: a private PulseAudio (a null sink) stands in
# for it. The player finds it by its socket and connects at the first play.
if command -v pulseaudio >/dev/null; then
    quira_start_pulse
    measure "with a sound server (a desktop)"
    kill "$(cat "$PULSE_RUNTIME_PATH/pid")"
    unset PULSE_SERVER PULSE_RUNTIME_PATH
fi
# Without one (a headless box): the player looks for a server only when the
# first stream opens, so the idle figure should not differ.
export PULSE_RUNTIME_PATH=$work/no-server XDG_RUNTIME_DIR=$work/no-server
measure "without a sound server"
entries=$(iconv -f UTF-16 -t UTF-8 "$data/List.m3u" | grep -c '^#EXTINF' || true)
echo "entries kept: $entries"

# The peer, side by side: Qmmp with its skinned window and an empty list,
# under the same X server and without a sound server, as the last run of
# ours, idle as long. Its first start builds a plug-in
# cache, so the second is measured.
if command -v qmmp >/dev/null; then
    peer_home=$work/qmmp-home
    mkdir -p "$peer_home/.config/qmmp"
    printf '[General]\nUi%%2Fcurrent_plugin=skinned\n' > "$peer_home/.config/qmmp/qmmprc"
    peer_run() {
        HOME=$peer_home XDG_CONFIG_HOME=$peer_home/.config qmmp > "$work/qmmp.log" 2>&1 &
        pid=$!
        for _ in $(seq 1 200); do
            grep -q libskinned "/proc/$pid/maps" 2>/dev/null && break
            sleep 0.05
        done
    }
    peer_run
    sleep 5
    kill -TERM "$pid"; wait "$pid" || true; pid=
    peer_run
    sleep 12
    c0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat"); sleep 10; c1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    peer_rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"; wait "$pid" || true; pid=
    echo "== Qmmp, skinned window, empty list"
    awk -v d=$((c1 - c0)) -v t="$ticks" 'BEGIN { printf "idle CPU: %.2f %% of a core\n", 100 * d / t / 10 }'
    awk -v k="$peer_rss" -v q="$quira_rss" 'BEGIN { printf "memory at idle: %.1f MB resident; Quira with 10,000 entries / Qmmp empty: %.2f\n", k / 1024, q / k }'
fi
