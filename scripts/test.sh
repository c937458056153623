#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite twice: in the release build and
# with AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="${PXB_JOBS:-$(nproc)}"

echo "== release build"
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DPXB_BUILD_TESTS=ON -DPXB_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== sanitizer build"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPXB_SANITIZE=ON -DPXB_BUILD_TESTS=ON -DPXB_BUILD_BENCH=OFF
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
echo "== all tests passed"
