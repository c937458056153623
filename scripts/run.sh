#!/usr/bin/env bash
# Sets up the machine, builds Pixbrook and shows the application tree it produced.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DPXB_BUILD_TESTS=OFF -DPXB_BUILD_BENCH=OFF

app="$root/build/pixbrook"
echo
echo "Pixbrook application tree: $app"
find "$app" -maxdepth 2 -mindepth 1 | sed "s|$app/|  |" | sort
