#!/usr/bin/env bash
# Times pixbrook-batch against ImageMagick and libvips on the same work, paired in one run, and
# checks the speed goals. Every round runs each contender once, in turn, so a change of load on
# the machine touches all of them alike; the note gives the median and the spread (min..max) of
# the rounds.
#
#   task A: fit to 800 pixels wide, save JPEG quality 85
#   task B: grayscale, 50 %, text watermark, rotate 90 degrees, save JPEG quality 85
#
# Goals checked (two workers unless said otherwise):
#   A on WIDTH x HEIGHT (6000 x 4000): >= 1.5 x vipsthumbnail's throughput, <= 2 x its peak memory
#   A, two workers >= 1.8 x one worker's throughput
#   A on 3000 x 2000: >= 5 x mogrify
#   B: >= 2 x vips, >= 3 x ImageMagick
#   A's CPU time <= 1.5 x the codec-bound limit: djpeg decoding each photo at the scale shrink on
#     load picks, plus cjpeg encoding the 800-wide results
# and the quality of shrink on load: PSNR of its task A output against the full-size path.
#
# Usage: bench/batch_vs_tools.sh [BUILD_DIR] [IMAGES] [WIDTH] [HEIGHT] [ROUNDS]
# Wall times are only meaningful on a quiet machine: the load average is printed with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-6}"
width="${3:-6000}"
height="${4:-4000}"
rounds="${5:-3}"
batch="$build/pixbrook/pixbrook-batch"
work="${PXB_BENCH_DIR:-/tmp/pixbrook-bench}"
[ -x "$batch" ] || { echo "build pixbrook first (missing $batch)"; exit 1; }
for tool in convert mogrify compare vipsthumbnail vips djpeg cjpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)"; exit 1; }
done
mkdir -p "$work"

# ---- pictures

draw_corpus() {  # width height -> prints the folder
  local w="$1" h="$2" dir="$work/corpus-${count}-$1x$2"
  if [ ! -f "$dir/done" ]; then
    mkdir -p "$dir"
    [ -f "$work/base.png" ] ||
      convert -size 1500x1000 -seed 5 plasma:'#3a6073'-'#f5af19' "$work/base.png"
    for i in $(seq 1 "$count"); do
      # Fine noise on the plasma, so the pictures hold detail a photograph would.
      convert "$work/base.png" -resize "${w}x${h}!" -modulate 100,100,$((i * 7 % 200)) \
        -attenuate 0.4 +noise Gaussian -quality 92 "$dir/img$(printf %03d "$i").jpg"
    done
    touch "$dir/done"
  fi
  echo "$dir"
}
echo "drawing the pictures (once)..."
big=$(draw_corpus "$width" "$height")
small=$(draw_corpus 3000 2000)

# ---- pixbrook formats

formats="$work/formats"
mkdir -p "$formats"
write_format_a() {  # name output-folder shrink-on-load(1/0)
  printf '[FormatData]\r\nOutputDirectory=%s\r\nOperationCount=2\r\nOperation 0 Name=Process - Resize\r\nOperation 0 Parameter 1=65010\r\nOperation 1 Name=Save - Save JPEG\r\nOperation 1 Parameter 1=65102\r\n' "$2" > "$formats/$1.pbf"
  printf '[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\n[Process - Resize]\r\nShrink Algorithm=2\r\nShrink On Load=%s\r\n' "$3" > "$formats/$1.ext.0.pbfex"
  printf '[Save - JPEG]\r\nQuality=85\r\n' > "$formats/$1.ext.1.pbfex"
}
write_format_b() {  # name output-folder shrink-on-load(1/0)
  printf '[FormatData]\r\nOutputDirectory=%s\r\nOperationCount=5\r\nOperation 0 Name=Process - Grayscale\r\nOperation 0 Parameter 1=1040\r\nOperation 1 Name=Process - Resize\r\nOperation 1 Parameter 1=65010\r\nOperation 2 Name=Process - Overimpose\r\nOperation 2 Parameter 1=65015\r\nOperation 3 Name=Process - Rotate\r\nOperation 3 Parameter 1=65020\r\nOperation 4 Name=Save - Save JPEG\r\nOperation 4 Parameter 1=65102\r\n' "$2" > "$formats/$1.pbf"
  printf '[Process - Grayscale]\r\nAlgorithm=0\r\n' > "$formats/$1.ext.0.pbfex"
  printf '[Prepare - Process - Resize]\r\nWidth=50\r\nHeight=50\r\nPercentage=1\r\n[Process - Resize]\r\nShrink Algorithm=1\r\nShrink On Load=%s\r\n' "$3" > "$formats/$1.ext.1.pbfex"
  printf '[Process - Overimpose]\r\nWatermark Text=Pixbrook\r\nFont Name=DejaVu Sans\r\nFont Size=48\r\nFont Color=16777215\r\nArea Top=20\r\nArea Left=20\r\nTransparency=0.6\r\n' > "$formats/$1.ext.2.pbfex"
  printf '[Process - Rotate]\r\nDirection=6\r\n' > "$formats/$1.ext.3.pbfex"
  printf '[Save - JPEG]\r\nQuality=85\r\n' > "$formats/$1.ext.4.pbfex"
}
write_format_a a "$work/out/a" 1
write_format_a a-full "$work/out/a-full" 0
write_format_a a-small "$work/out/a-small" 1
write_format_b b "$work/out/b" 1
write_format_b b-full "$work/out/b-full" 0

# ---- contenders: each writes into $OUT and reads the pictures of $IN

pixbrook() {  # format workers
  local single=""
  [ "$2" = 1 ] && single="--single-processor"
  env PIXBROOK_HOME="$work/home" "$batch" --quiet $single --format "$formats/$1.pbf" "$IN"
}
im_a() { MAGICK_THREAD_LIMIT=1 mogrify -path "$OUT" -resize 800x -quality 85 "$1"; }
im_b() {
  MAGICK_THREAD_LIMIT=1 convert "$1" -colorspace gray -resize 50% -fill 'rgba(255,255,255,0.6)' \
    -font DejaVu-Sans -pointsize 48 -gravity northwest -annotate +20+20 Pixbrook -rotate 90 \
    -quality 85 "$OUT/$(basename "$1")"
}
vips_a() { VIPS_CONCURRENCY=1 vipsthumbnail "$1" --size 800x -o "$OUT/%s.jpg[Q=85]"; }
vips_b() {
  local t="$OUT/$(basename "$1" .jpg)"
  VIPS_CONCURRENCY=1 vips colourspace "$1" "$t.1.v" b-w &&
    VIPS_CONCURRENCY=1 vips resize "$t.1.v" "$t.2.v" 0.5 &&
    VIPS_CONCURRENCY=1 vips text "$t.t.v" Pixbrook --font "DejaVu Sans 48" &&
    VIPS_CONCURRENCY=1 vips linear "$t.t.v" "$t.u.v" 0.6 0 &&
    VIPS_CONCURRENCY=1 vips insert "$t.2.v" "$t.u.v" "$t.3.v" 20 20 &&
    VIPS_CONCURRENCY=1 vips rot "$t.3.v" "$t.jpg[Q=85]" d90 && rm -f "$t".*.v
}
each() {  # function workers: runs function on every picture of $IN, workers at a time
  ls "$IN"/*.jpg | xargs -P "$2" -I{} bash -c "$1 \"\$1\"" _ {}
}
export -f pixbrook im_a im_b vips_a vips_b each
export batch work formats

# ---- measuring

declare -A wall cpu peak
samples="$work/samples.txt"
: > "$samples"
# Runs one case: prints nothing, records "case round wall cpu peak-kB" in the samples.
run_case() {  # case round input output command-line
  local name="$1" round="$2"
  export IN="$3" OUT="$4"
  rm -rf "$OUT" && mkdir -p "$OUT"
  local log="$work/time.log"
  if ! /usr/bin/time -f "%e %U %S %M" -o "$log" bash -c "$5" >/dev/null 2>"$work/stderr.log"; then
    echo "failed: $name ($(tail -n 2 "$work/stderr.log" | tr '\n' ' '))" >&2
  fi
  read -r s u y m < <(tail -n 1 "$log")
  echo "$name $round $s $(awk -v u="$u" -v y="$y" 'BEGIN{print u+y}') $m" >> "$samples"
}

# The codec-bound limit of task A: djpeg at the scale shrink on load picks for an 800-wide
# target (the smallest eighth at least 800 wide), and cjpeg of the 800-wide results.
eighths_for_800() {  # picture width -> the eighths shrink on load picks for 800 wide
  local eighths=1
  while [ $(( ($1 * eighths + 7) / 8 )) -lt 800 ] && [ "$eighths" -lt 8 ]; do
    eighths=$((eighths + 1))
  done
  echo "$eighths"
}
codec_limit() {  # round
  local eighths small_eighths
  eighths=$(eighths_for_800 "$width")
  small_eighths=$(eighths_for_800 3000)
  mkdir -p "$work/ppm"
  for f in "$work/out/a"/*.jpg; do
    [ -f "$work/ppm/$(basename "$f" .jpg).ppm" ] || djpeg -outfile "$work/ppm/$(basename "$f" .jpg).ppm" "$f"
  done
  export eighths
  run_case djpeg "$1" "$big" "$work/out/djpeg" \
    'for f in "$IN"/*.jpg; do djpeg -scale '"$eighths"'/8 -outfile /dev/null "$f"; done'
  run_case cjpeg "$1" "$work/ppm" "$work/out/cjpeg" \
    'for f in "$IN"/*.ppm; do cjpeg -quality 85 -outfile "$OUT/$(basename "$f").jpg" "$f"; done'
  # The same decoding alone for the 3000 x 2000 pictures, whose bound the mogrify goal meets.
  run_case djpeg-small "$1" "$small" "$work/out/djpeg-small" \
    'for f in "$IN"/*.jpg; do djpeg -scale '"$small_eighths"'/8 -outfile /dev/null "$f"; done'
}

rm -rf "$work/ppm"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds..."
  for workers in 1 2; do
    run_case "pixbrook-A-big-$workers" "$round" "$big" "$work/out/a" "pixbrook a $workers"
    run_case "vipsthumbnail-A-big-$workers" "$round" "$big" "$work/out/vips-a" "each vips_a $workers"
  done
  # The 800-wide results of the two workers are what cjpeg encodes.
  codec_limit "$round"
  run_case "pixbrook-fullsize-A-big-2" "$round" "$big" "$work/out/a-full" "pixbrook a-full 2"
  run_case "pixbrook-A-small-2" "$round" "$small" "$work/out/a-small" "pixbrook a-small 2"
  run_case "mogrify-A-small-2" "$round" "$small" "$work/out/im-a" "each im_a 2"
  run_case "pixbrook-B-big-2" "$round" "$big" "$work/out/b" "pixbrook b 2"
  run_case "vips-B-big-2" "$round" "$big" "$work/out/vips-b" "each vips_b 2"
  run_case "imagemagick-B-big-2" "$round" "$big" "$work/out/im-b" "each im_b 2"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the note

# Sorts v[0..n-1] into v[1..n] (plain awk has no sort).
sort_awk='function sortv(  i, j, t, w) { for (i = 0; i < n; i++) w[i + 1] = v[i]
  for (i = 2; i <= n; i++) { t = w[i]; for (j = i - 1; j >= 1 && w[j] > t; j--) w[j + 1] = w[j]; w[j + 1] = t }
  for (i = 1; i <= n; i++) v[i] = w[i] }'
# median and spread of a column (3 wall, 4 cpu, 5 peak kB) of a case
summary() {  # case column
  awk -v c="$1" -v k="$2" '$1 == c { v[n++] = $k }
    END { if (n == 0) { print "nan nan nan"; exit }
          sortv(); printf "%s %s %s\n", (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[1], v[n] }
    '"$sort_awk" \
    "$samples"
}
# median, min and max over the rounds of the ratio a / b of one column, paired by round
ratio() {  # case-a case-b column
  awk -v a="$1" -v b="$2" -v k="$3" '$1 == a { x[$2] = $k } $1 == b { y[$2] = $k }
    END { for (r in x) if (r in y && y[r] > 0) v[n++] = x[r] / y[r]
          if (n == 0) { print "nan nan nan"; exit }
          sortv(); printf "%.2f %.2f %.2f\n", (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[1], v[n] }
    '"$sort_awk" \
    "$samples"
}

echo
echo "Per case over $rounds round(s), $count pictures: wall s, CPU s, peak MB (median, min..max of wall)"
for c in $(awk '{print $1}' "$samples" | awk '!seen[$0]++'); do
  read -r w wl wh < <(summary "$c" 3)
  read -r u _ _ < <(summary "$c" 4)
  read -r m _ _ < <(summary "$c" 5)
  printf '  %-28s %6.2f s (%.2f..%.2f)  cpu %6.2f s  peak %6.0f MB\n' "$c" "$w" "$wl" "$wh" "$u" \
    "$(awk -v m="$m" 'BEGIN{print m/1024}')"
done

verdict() {  # text value goal (value >= goal passes)
  local ok
  ok=$(awk -v v="$2" -v g="$3" 'BEGIN{print (v >= g) ? "met" : "NOT met"}')
  printf '  %-62s %s (goal %s)\n' "$1" "$ok" "$3"
}
verdict_at_most() {  # text value goal (value <= goal passes)
  local ok
  ok=$(awk -v v="$2" -v g="$3" 'BEGIN{print (v <= g) ? "met" : "NOT met"}')
  printf '  %-62s %s (goal at most %s)\n' "$1" "$ok" "$3"
}
echo
echo "Goals (throughput ratio = the other's wall time / pixbrook's; median, min..max of the rounds):"
# The most any program built on this libjpeg-turbo could reach: the other's wall time over half
# the CPU time djpeg alone takes to decode the same pictures at the same scale (two cores, no
# resize, no encoding, no start).
ceiling() {  # other-case djpeg-case
  read -r o _ _ < <(summary "$1" 3)
  read -r d _ _ < <(summary "$2" 4)
  awk -v o="$o" -v d="$d" 'BEGIN{ if (d > 0) printf "%.2f", o / (d / 2); else print "nan" }'
}
read -r r lo hi < <(ratio "vipsthumbnail-A-big-2" "pixbrook-A-big-2" 3)
verdict "A ${width}x${height}, 2 workers: ${r} x vipsthumbnail (${lo}..${hi})" "$r" 1.5
echo "    (decoding alone would reach $(ceiling vipsthumbnail-A-big-2 djpeg) x)"
read -r r lo hi < <(ratio "pixbrook-A-big-2" "vipsthumbnail-A-big-2" 5)
verdict_at_most "A peak memory: ${r} x vipsthumbnail's (${lo}..${hi})" "$r" 2
read -r r lo hi < <(ratio "pixbrook-A-big-1" "pixbrook-A-big-2" 3)
verdict "A: two workers ${r} x one worker's throughput (${lo}..${hi})" "$r" 1.8
read -r r lo hi < <(ratio "mogrify-A-small-2" "pixbrook-A-small-2" 3)
verdict "A 3000x2000: ${r} x mogrify (${lo}..${hi})" "$r" 5
echo "    (decoding alone would reach $(ceiling mogrify-A-small-2 djpeg-small) x)"
read -r r lo hi < <(ratio "vips-B-big-2" "pixbrook-B-big-2" 3)
verdict "B: ${r} x vips (${lo}..${hi})" "$r" 2
read -r r lo hi < <(ratio "imagemagick-B-big-2" "pixbrook-B-big-2" 3)
verdict "B: ${r} x ImageMagick (${lo}..${hi})" "$r" 3
read -r dj _ _ < <(summary djpeg 4)
read -r cj _ _ < <(summary cjpeg 4)
read -r pc _ _ < <(summary "pixbrook-A-big-2" 4)
limit=$(awk -v a="$dj" -v b="$cj" 'BEGIN{print a + b}')
printf '  codec-bound limit of A: djpeg %.2f s + cjpeg %.2f s = %.2f s CPU; pixbrook %.2f s CPU\n' \
  "$dj" "$cj" "$limit" "$pc"
verdict_at_most "A's CPU: $(awk -v l="$limit" -v p="$pc" 'BEGIN{printf "%.2f", p / l}') x the codec-bound limit" \
  "$(awk -v l="$limit" -v p="$pc" 'BEGIN{print p / l}')" 1.5

psnr_report() {  # task shrunk-folder full-size-folder
  echo
  echo "Quality of shrink on load (PSNR of task $1 against the full-size path, dB):"
  local worst="" f p
  for f in "$2"/*.jpg; do
    # compare exits 1 when the pictures differ at all, which they do.
    p=$( (compare -metric PSNR "$f" "$3/$(basename "$f")" null: 2>&1 || true) | awk '{print $1}')
    printf '  %s %s\n' "$(basename "$f")" "$p"
    worst=$(awk -v w="$worst" -v p="$p" 'BEGIN{ if (w == "" || p + 0 < w + 0) print p; else print w }')
  done
  echo "  lowest: $worst dB"
}
psnr_report A "$work/out/a" "$work/out/a-full"
# Task B grays before its resize; the gray is a weighted sum of the channels, so the loader
# shrinks ahead of it. Its full-size path runs once, for the comparison only.
export IN="$big" OUT="$work/out/b-full"
rm -rf "$OUT" && mkdir -p "$OUT"
pixbrook b-full 2 >/dev/null
psnr_report B "$work/out/b" "$work/out/b-full"

# Where task A's time goes, by library, when perf can sample here.
if command -v perf >/dev/null && perf record -q -o "$work/perf.data" -- true >/dev/null 2>&1; then
  export IN="$big" OUT="$work/out/a"
  rm -rf "$OUT" && mkdir -p "$OUT"
  perf record -q -o "$work/perf.data" -- bash -c 'pixbrook a 2' >/dev/null 2>&1 || true
  echo
  echo "Profile of task A, two workers (share of samples by library):"
  perf report -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ && $1 + 0 >= 1 { printf "  %s\n", $0 }' | head -12
  export OUT="$work/out/b"
  rm -rf "$OUT" && mkdir -p "$OUT"
  perf record -q -o "$work/perf.data" -- bash -c 'pixbrook b 2' >/dev/null 2>&1 || true
  echo
  echo "Profile of task B, two workers (share of samples by library, then the top functions):"
  perf report -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ && $1 + 0 >= 1 { printf "  %s\n", $0 }' | head -12
  perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ && $1 + 0 >= 2 { printf "  %s\n", $0 }' | head -12
fi
