#!/usr/bin/env bash
# The real player on a real X server: started on a fresh data folder, its
# window appears with the size of the skin's background and shows a face
# (not a blank rectangle); ended by SIGTERM, it leaves its files behind.
#   main_window_xvfb.sh BIN_DIR
set -euo pipefail
BIN=$1
WORK=$(mktemp -d)
. "$(dirname "$0")/../../scripts/services.sh"
export QUIRA_TEST_TMP=$WORK
QUIRA_PID=
cleanup() {
    [ -n "$QUIRA_PID" ] && kill "$QUIRA_PID" 2>/dev/null || true
    quira_stop_services
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/out.txt" ] && cat "$WORK/out.txt" >&2; exit 1; }

quira_start_xvfb || fail "Xvfb did not start"
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QUIRA_DATA_DIR=$WORK/Quira QUIRA_PROBE_URL=http://127.0.0.1:1/

"$BIN/quira" > "$WORK/out.txt" 2>&1 &
QUIRA_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quira$' | head -n1) || fail "no window"
# Let the fade-in finish and the first frames be drawn.
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$WID")"
# The first skin in the list gives the window its width and its open height.
SKN=$(LC_ALL=C ls "$BIN/skins" | grep -i '\.skn$' | sort -f | head -n1)
folder=$(grep -i '^Name=' "$BIN/skins/$SKN" | head -n1 | cut -d= -f2 | tr -d '\r')
fon=$(find "$BIN/skins/$folder/normal" -maxdepth 1 -iname 'fon.png' | head -n1)
read -r FW FH < <(identify -format '%w %h\n' "$fon")
open=$(awk -F= 'tolower($0) ~ /^\[plbtn\]/ {s=1; next} /^\[/ {s=0} s && tolower($1)=="open" {print $2}' "$BIN/skins/$SKN" | tr -d '\r')
[ "$WIDTH" = "$FW" ] || fail "window width $WIDTH, background $FW"
[ "$HEIGHT" = "${open:-$FH}" ] || fail "window height $HEIGHT, expected ${open:-$FH}"

import -window root "$WORK/shot.png"
convert "$WORK/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$WORK/window.png"
colours=$(identify -format '%k' "$WORK/window.png")
[ "$colours" -gt 200 ] || fail "the window looks blank ($colours colours)"
# The desktop around it stays black: the window is where X says it is.
outside=$(convert "$WORK/shot.png" -crop 4x4+0+0 +repage -format '%[fx:maxima.r]' info:)
[ "$outside" = "0" ] || fail "something drawn outside the window"
[ -n "${QUIRA_SHOT:-}" ] && cp "$WORK/shot.png" "$QUIRA_SHOT"
# Shown and past its connectivity probe, the player maps no network library:
# the probe speaks HTTP itself, and libcurl waits for the first stream.
netlibs=$(grep -Eo '/[^ ]*lib(Qt6Network|gssapi_krb5|krb5|curl)\.so[^ ]*' "/proc/$QUIRA_PID/maps" | sort -u || true)
[ -z "$netlibs" ] || fail "network libraries mapped at idle: $netlibs"
# Nor TagLib (the saved list carries its titles, no file is read), nor
# libpulse and the codec libraries it and the decoder add-ons would bring:
# the sound server is looked for when the first stream opens.
idle_libs='tag|pulse|pulse-simple|pulsecommon-[0-9.]+|sndfile|FLAC|opus|opusfile|wavpack|vorbisenc'
audiolibs=$(grep -Eo "/[^ ]*lib($idle_libs)\.so[^ ]*" "/proc/$QUIRA_PID/maps" | sort -u || true)
[ -z "$audiolibs" ] || fail "audio or tag libraries mapped at idle: $audiolibs"

kill -TERM "$QUIRA_PID"
rc=0
wait "$QUIRA_PID" || rc=$?
QUIRA_PID=
[ "$rc" -eq 0 ] || fail "quira exited with $rc after SIGTERM"
for f in settings.ini List.m3u favor.txt journal.txt; do
    [ -f "$QUIRA_DATA_DIR/$f" ] || fail "no $f in the data folder"
done
grep -q "^Skin=0"$'\r' "$QUIRA_DATA_DIR/settings.ini" || fail "the selected skin was not saved"
echo "main window: ${WIDTH}x${HEIGHT}, $colours colours"
