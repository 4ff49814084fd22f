#!/usr/bin/env bash
# The real player's playlist and the desktop, on a real X server with the
# real xclip: Ctrl+C puts the selected entry's file on the clipboard as a
# file manager's list, Ctrl+V adds three files xclip offers as text/uri-list
# in their order, and Shift+Delete (answering its question) moves the file
# into the freedesktop Trash and removes the entry.
#   playlist_desktop_xvfb.sh BIN_DIR
set -euo pipefail
BIN=$1
WORK=$(mktemp -d)
. "$(dirname "$0")/../../scripts/services.sh"
export QUIRA_TEST_TMP=$WORK
QUIRA_PID=
XCLIP_PID=
cleanup() {
    [ -n "$QUIRA_PID" ] && kill "$QUIRA_PID" 2>/dev/null || true
    [ -n "$XCLIP_PID" ] && kill "$XCLIP_PID" 2>/dev/null || true
    quira_stop_services
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/out.txt" ] && cat "$WORK/out.txt" >&2; exit 1; }
# Waits up to five seconds for a command to succeed.
waitfor() { for _ in $(seq 1 50); do "$@" && return 0; sleep 0.1; done; return 1; }

quira_start_xvfb || fail "Xvfb did not start"
export DBUS_SESSION_BUS_ADDRESS=disabled:
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share XDG_CONFIG_HOME=$WORK/home/.config
export QUIRA_DATA_DIR=$WORK/Quira QUIRA_PROBE_URL=http://127.0.0.1:1/
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$QUIRA_DATA_DIR"

# Short tones; the names of the pasted three run against their order.
MUSIC=$WORK/music
mkdir -p "$MUSIC"
for name in keep gone c a b; do
    sox -q -n -r 44100 -c 2 "$MUSIC/$name.wav" synth 0.3 sine 440
done
printf '#EXTM3U\r\n#EXTINF:1,gone\r\n%s\r\n#EXTINF:1,keep\r\n%s\r\n' \
    "$MUSIC/gone.wav" "$MUSIC/keep.wav" > "$QUIRA_DATA_DIR/List.m3u"

"$BIN/quira" > "$WORK/out.txt" 2>&1 &
QUIRA_PID=$!
WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quira$' | head -n1) || fail "no window"
sleep 1.5
xdotool windowfocus --sync "$WID"
# The playlist has the keyboard. Its first line is current but not selected
# yet: Down, then Home, selects the first entry.
xdotool key --clearmodifiers Down Home

# Ctrl+C: a file manager's copy of the first entry's file.
xdotool key --clearmodifiers ctrl+c
uri=$(python3 -c 'import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$MUSIC/gone.wav")
got_clip() {
    xclip -selection clipboard -o -t x-special/gnome-copied-files > "$WORK/clip.txt" 2>/dev/null &&
        [ "$(head -n1 "$WORK/clip.txt")" = "copy" ] && grep -qxF "$uri" "$WORK/clip.txt"
}
waitfor got_clip || fail "clipboard after Ctrl+C: $(cat "$WORK/clip.txt" 2>/dev/null)"
xclip -selection clipboard -o -t text/uri-list | tr -d '\r' | grep -qxF "$uri" ||
    fail "no text/uri-list with $uri"

# Ctrl+V: xclip offers three files as text/uri-list (and stays to serve them).
list=""
for name in c a b; do
    list+="$(python3 -c 'import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$MUSIC/$name.wav")"$'\r\n'
done
printf '%s' "$list" | xclip -selection clipboard -t text/uri-list -i -quiet > /dev/null 2>&1 &
XCLIP_PID=$!
offered() { xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx text/uri-list &&
    ! xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx x-special/gnome-copied-files; }
waitfor offered || fail "xclip does not offer the list"
xdotool windowfocus --sync "$WID"
xdotool key --clearmodifiers ctrl+v
# The tags are read in the background: the paste is over once the last
# entry, copied with Ctrl+C, is the last of the three.
last_uri=$(python3 -c 'import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$MUSIC/b.wav")
pasted() {
    xdotool key --clearmodifiers End ctrl+c
    xclip -selection clipboard -o -t x-special/gnome-copied-files 2>/dev/null | grep -qxF "$last_uri"
}
waitfor pasted || fail "Ctrl+V did not add the three files"

# Shift+Delete on the first entry: the question is answered Yes.
xdotool windowfocus --sync "$WID"
xdotool key --clearmodifiers Home
xdotool key --clearmodifiers shift+Delete
box=
for _ in $(seq 1 50); do
    box=$(xdotool search --onlyvisible --name '^Quira$' | grep -vx "$WID" | head -n1 || true)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no question before the Trash"
sleep 0.3
xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
trashed() { [ -f "$XDG_DATA_HOME/Trash/files/gone.wav" ] && [ -f "$XDG_DATA_HOME/Trash/info/gone.wav.trashinfo" ]; }
waitfor trashed || fail "gone.wav is not in the Trash: $(find "$XDG_DATA_HOME" 2>/dev/null)"
[ ! -e "$MUSIC/gone.wav" ] || fail "gone.wav is still in its folder"
grep -q "^Path=" "$XDG_DATA_HOME/Trash/info/gone.wav.trashinfo" || fail "no Path= in the .trashinfo"

kill -TERM "$QUIRA_PID"
rc=0
wait "$QUIRA_PID" || rc=$?
QUIRA_PID=
[ "$rc" -eq 0 ] || fail "quira exited with $rc after SIGTERM"
# The playlist as saved: the trashed entry gone, the pasted three in order.
iconv -f UTF-16 -t UTF-8 "$QUIRA_DATA_DIR/List.m3u" | tr -d '\r' | grep -v '^#' | grep -v '^$' > "$WORK/paths.txt"
expected=$(printf '%s\n' keep.wav c.wav a.wav b.wav)
actual=$(xargs -n1 basename < "$WORK/paths.txt")
[ "$actual" = "$expected" ] || fail "List.m3u holds: $(tr '\n' ' ' < "$WORK/paths.txt")"
echo "playlist desktop: Ctrl+C, Ctrl+V of three and Shift+Delete to the Trash all worked"
