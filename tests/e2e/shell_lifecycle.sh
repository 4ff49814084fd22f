#!/usr/bin/env bash
# The player program started on a fresh data folder with a hand-over item,
# then ended by SIGTERM as a desktop session would end it: the data folder is
# prepared from the templates, the item is taken once, and every file is
# saved on the way out.
#   shell_lifecycle.sh BIN_DIR
set -euo pipefail
BIN=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DATA=$WORK/Quira
export QUIRA_DATA_DIR=$DATA QT_QPA_PLATFORM=offscreen
# No network here: a refused local address answers the probe at once.
export QUIRA_PROBE_URL=http://127.0.0.1:1/

fail() { echo "FAIL: $*" >&2; exit 1; }

# The launcher's hand-over file exists before the first start.
mkdir -p "$DATA"
printf '[File]\r\nAdress=/nowhere/song.mp3\r\n' > "$DATA/as.ini"
cp "$BIN/templates/settings.ini" "$DATA/settings.ini"

run_and_terminate() {
    "$BIN/quira" > "$WORK/out.txt" 2>&1 &
    local pid=$!
    # Start-up is over once the hand-over item has been taken (the signal
    # handlers are in place before that).
    for _ in $(seq 1 300); do
        grep -q $'^Adress=\r$' "$DATA/as.ini" 2>/dev/null && [ -e "$DATA/List.m3u" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid"
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || { cat "$WORK/out.txt" >&2; fail "quira exited with $rc after SIGTERM"; }
}

run_and_terminate
grep -q $'^Adress=\r$' "$DATA/as.ini" || fail "as.ini still names the item"
[ -d "$DATA/eqprofiles" ] || fail "no eqprofiles folder"
# The lists were created: UTF-16 LE with a mark.
[ "$(head -c 2 "$DATA/List.m3u" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "List.m3u not UTF-16"
[ -e "$DATA/favor.txt" ] || fail "no favor.txt"
[ -e "$DATA/journal.txt" ] || fail "no journal.txt"
# The settings were written in full on the way out, CR LF after each line.
for key in Top Left SFX Volume EQ10 PL Fav SpectrumWidth; do
    grep -q "^$key=.*"$'\r'"\$" "$DATA/settings.ini" || fail "settings.ini lacks $key"
done
grep -q "^Volume=100"$'\r' "$DATA/settings.ini" || fail "Volume not kept"
# Nothing else was left behind, no temporary file either.
found=$(LC_ALL=C ls -A "$DATA" | tr '\n' ' ')
[ "$found" = "List.m3u as.ini eqprofiles favor.txt journal.txt settings.ini " ] \
    || fail "unexpected files: $found"

# A second start reads the user's options and writes them back. (A new item
# tells when it has started.)
sed -i 's/^Volume=100/Volume=37/' "$DATA/settings.ini"
printf '[File]\r\nAdress=/nowhere/other.mp3\r\n' > "$DATA/as.ini"
run_and_terminate
grep -q "^Volume=37"$'\r' "$DATA/settings.ini" || fail "Volume lost on the second run"
echo "ok"
