#!/usr/bin/env bash
# Whole-process comparison: loading a 100,000-entry playlist saved by the
# player (every entry with "#EXTINF:", every path an existing file) with
# `quira-cli playlist count` and with mpv (which parses the list, then tries
# its last entry, an empty file, and quits). A one-entry list measures each
# program's start-up, which is subtracted to leave the cost of the load.
# Prints medians of CPU (user+sys) and wall seconds and their ratios.
#   bench/playlist_vs_mpv.sh [BIN_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
runs=${2:-5}
cli=$bin/quira-cli
[ -x "$cli" ] || { echo "no $cli: build the release preset first" >&2; exit 1; }
have_mpv=1
command -v mpv > /dev/null || { have_mpv=0; echo "mpv not installed: peer skipped"; }

work=$(mktemp -d /tmp/quira-plbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data"
echo "making 100,000 files..."
for f in $(seq 0 99); do
    mkdir -p "$data/Artist $f"
    (cd "$data/Artist $f" && seq $((f * 1000)) $((f * 1000 + 999)) | sed 's/$/ - Track.mp3/' |
        tr '\n' '\0' | xargs -0 touch)
done
make_list() {  # make_list COUNT FILE: UTF-8 text; the player re-saves it
    awk -v n="$1" 'BEGIN { print "#EXTM3U";
        for (i = 0; i < n; i++) { a = int(i / 1000);
            printf "#EXTINF:%d,Artist %d - Title %d\nArtist %d/%d - Track.mp3\n", i % 600, a, i, a, i } }' > "$2"
}
make_list 100000 "$data/raw.m3u"
make_list 1 "$data/raw1.m3u"
"$cli" playlist sort --by file "$data/raw.m3u" "$data/List.m3u"
"$cli" playlist sort --by file "$data/raw1.m3u" "$data/One.m3u"
[ "$("$cli" playlist count "$data/List.m3u")" = 100000 ] || { echo "fixture broken" >&2; exit 1; }

# measure NAME CMD...: prints "cpu wall" medians over $runs runs
measure() {
    local name=$1; shift
    local cpus=() walls=() line TIMEFORMAT='%U %S %R'
    for _ in $(seq "$runs"); do
        line=$( { time "$@" > /dev/null 2> /dev/null || true; } 2>&1 | tail -1)
        cpus+=("$(echo "$line" | awk '{ printf "%.3f", $1 + $2 }')")
        walls+=("$(echo "$line" | awk '{ print $3 }')")
    done
    local cpu wall
    cpu=$(printf '%s\n' "${cpus[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    wall=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    printf '%-28s cpu %6.3f s  wall %6.3f s\n' "$name" "$cpu" "$wall" >&2
    echo "$cpu $wall"
}

mpv_args=(--no-config --really-quiet --ao=null --vo=null --idle=no)
read -r q_cpu q_wall < <(measure "quira-cli 100k" "$cli" playlist count "$data/List.m3u")
read -r q1_cpu q1_wall < <(measure "quira-cli 1" "$cli" playlist count "$data/One.m3u")
if [ "$have_mpv" = 1 ]; then
    read -r m_cpu m_wall < <(measure "mpv 100k" mpv "${mpv_args[@]}" --playlist="$data/List.m3u" --playlist-start=99999)
    read -r m1_cpu m1_wall < <(measure "mpv 1" mpv "${mpv_args[@]}" --playlist="$data/One.m3u")
fi
awk -v q="$q_cpu" -v q1="$q1_cpu" -v qw="$q_wall" -v qw1="$q1_wall" \
    -v m="${m_cpu:-0}" -v m1="${m1_cpu:-0}" -v mw="${m_wall:-0}" -v mw1="${m1_wall:-0}" -v peer="$have_mpv" '
    BEGIN {
        printf "load alone (100k minus 1 entry): quira-cli cpu %.3f s wall %.3f s\n", q - q1, qw - qw1;
        if (peer) {
            printf "load alone (100k minus 1 entry): mpv       cpu %.3f s wall %.3f s\n", m - m1, mw - mw1;
            if (m - m1 > 0) printf "ratio quira/mpv, load alone: cpu %.2f\n", (q - q1) / (m - m1);
            if (mw - mw1 > 0) printf "ratio quira/mpv, load alone: wall %.2f\n", (qw - qw1) / (mw - mw1);
            printf "ratio quira/mpv, whole process: cpu %.2f wall %.2f\n", q / m, qw / mw;
        }
    }'
