#!/usr/bin/env bash
# Times pixbrook-batch against ImageMagick and libvips on the same work, with one and with two
# workers, and prints throughput, peak memory and the ratios to pixbrook.
#
#   task A: fit to 800 pixels wide, save JPEG quality 85
#   task B: grayscale, 50 %, text watermark, rotate 90 degrees, save JPEG quality 85
#
# Usage: bench/batch_vs_tools.sh [BUILD_DIR] [IMAGES] [WIDTH] [HEIGHT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-40}"
width="${3:-6000}"
height="${4:-4000}"
batch="$build/pixbrook/pixbrook-batch"
work="${PXB_BENCH_DIR:-/tmp/pixbrook-bench}"
[ -x "$batch" ] || { echo "build pixbrook first (missing $batch)"; exit 1; }
for tool in convert mogrify vipsthumbnail vips /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)"; exit 1; }
done

corpus="$work/corpus-${count}-${width}x${height}"
if [ ! -f "$corpus/done" ]; then
  echo "drawing $count images of ${width}x${height}..."
  mkdir -p "$corpus"
  convert -size 1500x1000 -seed 5 plasma:'#3a6073'-'#f5af19' "$work/base.png"
  for i in $(seq 1 "$count"); do
    convert "$work/base.png" -resize "${width}x${height}!" -modulate 100,100,$((i * 7 % 200)) \
      -quality 92 "$corpus/img$(printf %03d "$i").jpg"
  done
  touch "$corpus/done"
fi
megapixels=$(awk -v n="$count" -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", n * w * h / 1e6 }')

formats="$work/formats"
mkdir -p "$formats"
write_formats() {
  local out="$1"
  # Task A
  printf '[FormatData]\r\nOutputDirectory=%s/a\r\nOperationCount=2\r\nOperation 0 Name=Process - Resize\r\nOperation 0 Parameter 1=65010\r\nOperation 1 Name=Save - Save JPEG\r\nOperation 1 Parameter 1=65102\r\n' "$out" > "$formats/a.pbf"
  printf '[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\n[Process - Resize]\r\nShrink Algorithm=2\r\n' > "$formats/a.ext.0.pbfex"
  printf '[Save - JPEG]\r\nQuality=85\r\n' > "$formats/a.ext.1.pbfex"
  # Task B
  printf '[FormatData]\r\nOutputDirectory=%s/b\r\nOperationCount=5\r\nOperation 0 Name=Process - Grayscale\r\nOperation 0 Parameter 1=1040\r\nOperation 1 Name=Process - Resize\r\nOperation 1 Parameter 1=65010\r\nOperation 2 Name=Process - Overimpose\r\nOperation 2 Parameter 1=65015\r\nOperation 3 Name=Process - Rotate\r\nOperation 3 Parameter 1=65020\r\nOperation 4 Name=Save - Save JPEG\r\nOperation 4 Parameter 1=65102\r\n' "$out" > "$formats/b.pbf"
  printf '[Process - Grayscale]\r\nAlgorithm=0\r\n' > "$formats/b.ext.0.pbfex"
  printf '[Prepare - Process - Resize]\r\nWidth=50\r\nHeight=50\r\nPercentage=1\r\n[Process - Resize]\r\nShrink Algorithm=1\r\n' > "$formats/b.ext.1.pbfex"
  printf '[Process - Overimpose]\r\nWatermark Text=Pixbrook\r\nFont Name=DejaVu Sans\r\nFont Size=48\r\nFont Color=16777215\r\nArea Top=20\r\nArea Left=20\r\nTransparency=0.6\r\n' > "$formats/b.ext.2.pbfex"
  printf '[Process - Rotate]\r\nDirection=6\r\n' > "$formats/b.ext.3.pbfex"
  printf '[Save - JPEG]\r\nQuality=85\r\n' > "$formats/b.ext.4.pbfex"
}

# Runs a command, prints "seconds peak-kB".
measure() {
  local log="$work/time.log"
  /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; }
  tail -n 1 "$log"
}

declare -A seconds memory
run_case() {  # name task workers command...
  local name="$1" task="$2" workers="$3"
  shift 3
  local out="$work/out-$name-$task-$workers"
  rm -rf "$out" && mkdir -p "$out/a" "$out/b"
  export OUT="$out"
  read -r s m < <(measure "$@")
  seconds["$name,$task,$workers"]=$s
  memory["$name,$task,$workers"]=$m
  printf '  %-12s task %s, %s worker(s): %7.2f s  %8.1f MP/s  %6.2f images/s  peak %7.0f MB\n' \
    "$name" "$task" "$workers" "$s" "$(awk -v mp="$megapixels" -v s="$s" 'BEGIN{print mp/s}')" \
    "$(awk -v n="$count" -v s="$s" 'BEGIN{print n/s}')" "$(awk -v m="$m" 'BEGIN{print m/1024}')"
}

im_a() { MAGICK_THREAD_LIMIT=1 mogrify -path "$OUT/a" -resize 800x -quality 85 "$1"; }
im_b() {
  MAGICK_THREAD_LIMIT=1 convert "$1" -colorspace gray -resize 50% -fill 'rgba(255,255,255,0.6)' \
    -font DejaVu-Sans -pointsize 48 -gravity northwest -annotate +20+20 Pixbrook -rotate 90 \
    -quality 85 "$OUT/b/$(basename "$1")"
}
vips_a() { VIPS_CONCURRENCY=1 vipsthumbnail "$1" --size 800x -o "$OUT/a/%s.jpg[Q=85]"; }
vips_b() {
  local t="$OUT/b/$(basename "$1" .jpg)"
  VIPS_CONCURRENCY=1 vips colourspace "$1" "$t.1.v" b-w &&
    VIPS_CONCURRENCY=1 vips resize "$t.1.v" "$t.2.v" 0.5 &&
    VIPS_CONCURRENCY=1 vips text "$t.t.v" Pixbrook --font "DejaVu Sans 48" &&
    VIPS_CONCURRENCY=1 vips linear "$t.t.v" "$t.u.v" 0.6 0 &&
    VIPS_CONCURRENCY=1 vips insert "$t.2.v" "$t.u.v" "$t.3.v" 20 20 &&
    VIPS_CONCURRENCY=1 vips rot "$t.3.v" "$t.jpg[Q=85]" d90 && rm -f "$t".*.v
}
export -f im_a im_b vips_a vips_b

for workers in 1 2; do
  for task in A B; do
    t=$(echo "$task" | tr AB ab)
    write_formats "$work/out-pixbrook-$task-$workers"
    single=""; [ "$workers" = 1 ] && single="--single-processor"
    run_case pixbrook "$task" "$workers" env PIXBROOK_HOME="$work/home" "$batch" --quiet $single \
      --format "$formats/$t.pbf" "$corpus"
    run_case imagemagick "$task" "$workers" bash -c \
      "ls '$corpus'/*.jpg | xargs -P $workers -I{} bash -c 'im_$t \"\$1\"' _ {}"
    run_case vips "$task" "$workers" bash -c \
      "ls '$corpus'/*.jpg | xargs -P $workers -I{} bash -c 'vips_$t \"\$1\"' _ {}"
  done
done

echo
echo "Throughput of pixbrook relative to the other tools (higher is better for pixbrook):"
for workers in 1 2; do
  for task in A B; do
    p=${seconds["pixbrook,$task,$workers"]}
    printf '  task %s, %s worker(s): %5.2f x ImageMagick, %5.2f x libvips\n' "$task" "$workers" \
      "$(awk -v a="${seconds["imagemagick,$task,$workers"]}" -v p="$p" 'BEGIN{print a/p}')" \
      "$(awk -v a="${seconds["vips,$task,$workers"]}" -v p="$p" 'BEGIN{print a/p}')"
  done
done
