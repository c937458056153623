#!/usr/bin/env bash
# Sets up the machine, builds Pixbrook and runs the main job: the batch converter turns a folder
# of sample photographs into 800-pixel-wide JPEG files on all processors.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DPXB_BUILD_TESTS=OFF -DPXB_BUILD_BENCH=OFF

app="$root/build/pixbrook"
samples="$root/build/samples"
output="$root/build/sample-output"
./scripts/make-samples.sh "$samples/images"
mkdir -p "$samples/formats" "$output"
sed "s|@OUTPUT@|$output|g" samples/web-800.pbf.in > "$samples/formats/web-800.pbf"
cp samples/web-800.ext.*.pbfex "$samples/formats/"

echo
PIXBROOK_HOME="$samples/home" "$app/pixbrook-batch" --format "$samples/formats/web-800.pbf" \
  "$samples/images"
echo
echo "Converted images: $output"
echo "Application tree: $app (programs, plugins/, language files)"
