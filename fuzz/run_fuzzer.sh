#!/bin/sh
# Builds a fuzz target with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# straight from the sources, seeds its corpus and runs it for the given number of seconds.
#   fuzz/run_fuzzer.sh bitmap 600
# Corpus: <repository>/fuzz-corpus-<target>/ (not in git). Findings: <build dir>/artifacts-<target>/.
set -eu

target=${1:-bitmap}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PXB_FUZZ_BUILD_DIR:-/tmp/pxb-fuzz}
cxx=${CXX_FUZZ:-clang++}
corpus="$root/fuzz-corpus-$target"
artifacts="$build/artifacts-$target"

case "$target" in
  bitmap)
    sources="$root/fuzz/bitmap_fuzzer.cpp $root/plugins/stdfx/bitmapreader.cpp $root/core/*.cpp"
    dictionary="$root/fuzz/bitmap.dict"
    seeder="python3 $root/fuzz/make_seeds.py"
    ;;
  *)
    echo "unknown fuzz target: $target (known: bitmap)" >&2
    exit 2
    ;;
esac

mkdir -p "$build" "$artifacts" "$corpus"
binary="$build/${target}_fuzzer"
# shellcheck disable=SC2086 # the source list is split on purpose
$cxx -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" $sources -o "$binary" -lpthread
$seeder "$corpus"

log="$build/$target.log"
status=0
"$binary" -max_total_time="$seconds" -print_final_stats=1 -dict="$dictionary" \
  -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
tail -n 30 "$log"
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "executions: ${executions:-unknown}, exit status $status, corpus $corpus, findings $artifacts"
exit "$status"
