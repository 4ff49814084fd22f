#!/usr/bin/env bash
# Builds the M3U playlist fuzz target with clang's libFuzzer (ASan + UBSan)
# and runs it. Not part of ./test.sh, which replays generated inputs instead.
#   tests/fuzz/playlist_m3u_libfuzzer.sh [SECONDS] [CORPUS_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
corpus=${2:-$root/build/fuzz/playlist_m3u_corpus}
out=$root/build/fuzz
mkdir -p "$out" "$corpus"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -DQT_NO_CAST_FROM_ASCII
       -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui taglib))
sources=("$root/tests/fuzz/playlist_m3u_target.cpp"
         "$root"/src/core/playlist/m3u_codec.cpp "$root"/src/core/playlist/m3uLite.cpp
         "$root"/src/core/common/text_codec.cpp "$root"/src/core/common/paths.cpp
         "$root"/src/core/common/atomic_file.cpp "$root"/src/core/tags/*.cpp)
clang++ "${flags[@]}" "${sources[@]}" -o "$out/playlist_m3u_libfuzzer" \
    $(pkg-config --libs Qt6Core Qt6Gui taglib)
# Generated seeds make a better start than an empty corpus.
if [ -z "$(ls -A "$corpus")" ]; then
    printf '#EXTM3U\r\n#EXTINF:187,Artist - Song\r\n/tmp/a.mp3\r\n#EXTINF:-1,R\r\nhttp://r/x\r\n' \
        > "$corpus/seed1.m3u"
fi
cd "$out"
exec ./playlist_m3u_libfuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 "$corpus"
