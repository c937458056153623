#!/bin/sh
# Builds the GIF loader's libFuzzer target from the sources and runs it on the corpus.
# Usage: fuzz/giffx/run.sh [seconds]   (default 600; corpus in fuzz-corpus-gif/, git-ignored)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${PXB_FUZZ_BUILD:-/tmp/build-gif-fuzz}
corpus=${PXB_FUZZ_CORPUS:-$root/fuzz-corpus-gif}
seconds=${1:-600}
mkdir -p "$out" "$corpus"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$here/fuzz_load.cpp" "$root/plugins/giffx/gif_reader.cpp" "$root"/core/*.cpp \
  -lgif -lpthread -o "$out/giffx_load_fuzzer"
clang++ -std=c++20 -O1 "$here/make_seeds.cpp" -lgif -o "$out/make_seeds"
"$out/make_seeds" "$corpus"
# Every fixture of the tests, the fuzz findings among them, seeds the corpus too.
for fixture in "$root"/tests/giffx/fixtures/*.gif; do
  [ -e "$fixture" ] && cp "$fixture" "$corpus/"
done

exec "$out/giffx_load_fuzzer" -max_total_time="$seconds" -max_len=2048 -rss_limit_mb=2560 \
  -timeout=20 -print_final_stats=1 -artifact_prefix="$out/" "$corpus"
