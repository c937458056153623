#!/usr/bin/env bash
# Times the processing functions of the standard plugin (bench/stdfx_bench, one call on one thread)
# against ImageMagick's nearest equivalent of each operation on the same 6000 x 4000 picture, and
# prints megapixels per second and the ratio stdfx / ImageMagick (above 1: stdfx is faster).
#
# ImageMagick runs with its default threads (OpenMP, all processors) and with one thread, reading
# its own memory-mapped pixel cache (.mpc) and writing to null:, with the time of a bare read
# subtracted, so that neither side pays for file formats.
#
# Usage: bench/run_stdfx_vs_imagemagick.sh [BUILD_DIR]   (needs the stdfx_bench target built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/stdfx_bench"
work="${PXB_BENCH_DIR:-/tmp/pixbrook-stdfx-bench}"
[ -x "$bench" ] || { echo "build the stdfx_bench target first (missing $bench)"; exit 1; }
for tool in convert python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)"; exit 1; }
done
mkdir -p "$work"

# Debian's policy caps ImageMagick at 256 MiB, which sends a 6000 x 4000 picture to a disk cache;
# a policy of our own gives it the room it would have on a desktop.
mkdir -p "$work/policy"
cat > "$work/policy/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH="$work/policy"

# The same pictures for both: a photo-like 6000 x 4000 and its 800 x 533 version.
if [ ! -f "$work/source.bmp" ]; then
  echo "drawing the 6000 x 4000 picture..."
  convert -size 1500x1000 -seed 5 plasma:'#3a6073'-'#f5af19' -resize '6000x4000!' \
    -attenuate 0.3 +noise Gaussian "$work/source.png"
  convert "$work/source.png" -type TrueColor BMP3:"$work/source.bmp"
  convert "$work/source.png" -resize '800x533!' -type TrueColor BMP3:"$work/small.bmp"
  convert "$work/source.png" "$work/source.mpc"
  convert "$work/small.bmp" "$work/small.mpc"
  # The text watermark as ImageMagick draws it: 36 points at 96 pixels per inch are 48 pixels,
  # with 20 pixels on each side for the 40-pixel spacing of the tiles.
  convert -background white -fill black -font DejaVu-Sans -pointsize 48 label:Pixbrook \
    -bordercolor white -border 20 "$work/watermark.png"
fi

echo "running stdfx_bench..."
PXB_BENCH_SOURCE="$work/source.bmp" PXB_BENCH_SMALL_SOURCE="$work/small.bmp" \
  "$bench" --benchmark_out="$work/stdfx.json" --benchmark_out_format=json >/dev/null

# Best of three runs, in seconds.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    best=$(awk -v b="$best" -v s="$start" -v e="$end" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  echo "$best"
}

# name megapixels input arguments...: ImageMagick's MP/s with default threads and with one.
declare -A im_all im_one
time_magick() {
  local name="$1" megapixels="$2" input="$3"
  shift 3
  local threads
  for threads in all one; do
    local limit=()
    [ "$threads" = one ] && limit=(env MAGICK_THREAD_LIMIT=1)
    local bare op
    bare=$(best_of_three "${limit[@]}" convert "$input" null:)
    op=$(best_of_three "${limit[@]}" convert "$input" "$@" null:)
    local rate
    rate=$(awk -v mp="$megapixels" -v op="$op" -v bare="$bare" \
      'BEGIN { t = op - bare; if (t < 0.001) t = 0.001; printf "%.1f", mp / t }')
    if [ "$threads" = all ]; then im_all[$name]=$rate; else im_one[$name]=$rate; fi
  done
}

echo "running ImageMagick..."
big="$work/source.mpc"
small="$work/small.mpc"
time_magick Shrink/Nearest 24 "$big" -sample '800x533!'
time_magick Shrink/Average 24 "$big" -scale '800x533!'
time_magick Shrink/Cubic 24 "$big" -filter Cubic -resize '800x533!'
time_magick Shrink/Minimum 24 "$big" -scale '800x533!'   # no block minimum; the box average
time_magick Shrink/Maximum 24 "$big" -scale '800x533!'
time_magick Enlarge/Nearest 1.7072 "$small" -sample '1600x1067!'
time_magick Enlarge/Linear 1.7072 "$small" -filter Triangle -resize '1600x1067!'
time_magick Enlarge/Cubic 1.7072 "$small" -filter Catrom -resize '1600x1067!'
time_magick Rotate90 24 "$big" -rotate 90
time_magick Grayscale 24 "$big" -grayscale Rec601Luma
time_magick Brightness 24 "$big" -function Polynomial 1.2,0.12
time_magick Frame/Overimpose 24 "$big" -shave 40x40 -bordercolor red -border 40x40
time_magick Frame/Add 24 "$big" -bordercolor red -border 40x40
time_magick TextWatermark/Tiled 24 "$big" \( -size 6000x4000 tile:"$work/watermark.png" \
  -transparent white \) -compose Dissolve -define compose:args=50 -composite

echo
printf '%-22s %12s %16s %8s %16s %8s\n' operation "stdfx MP/s" "IM (threads) MP/s" ratio \
  "IM (1 thread)" ratio
python3 - "$work/stdfx.json" <<'EOF' | while read -r name ours; do
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    print(b["run_name"].split("/min_time")[0], "%.1f" % b["MP/s"])
EOF
  all=${im_all[$name]:-0}
  one=${im_one[$name]:-0}
  printf '%-22s %12s %16s %8s %16s %8s\n' "$name" "$ours" "$all" \
    "$(awk -v a="$ours" -v b="$all" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$one" \
    "$(awk -v a="$ours" -v b="$one" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
